/*
 * Builds a tool bar from one fixed table of buttons plus a mode switch and spaces, and lets the
 * user rearrange it. Buttons and switch are made once in the constructor; arranging the bar only
 * takes their actions out and adds them again in the order of a list of identifiers. That list
 * lives in the user defaults, and each tool bar listens for changes to it, so one customised bar
 * brings the others along. A button click goes out as an action name through the command router, a
 * mode change goes to the action delegate. Whether a button is enabled depends on both the
 * window's activation and the router's command.
 */
#include "app/shell/ZLDToolbar.h"

#include "app/shell/ZLDApplicationKeys.h"
#include "app/shell/ZLDKeyEquivalents.h"

#include "app/shell/ZLDCommandRouter.h"
#include "app/shell/ZLDToolbarButtonItem.h"
#include "app/shell/ZLDToolbarCustomizationDialog.h"
#include "app/ui/controls/ZLDHighlightButton.h"
#include "app/ui/controls/ZLDSegmentedControl.h"
#include "app/ui/theme/ZLDThemeManager.h"
#include "platform/foundation/UserDefaults.h"

#include <QContextMenuEvent>
#include <QEvent>
#include <QMenu>
#include <QPixmap>
#include <QWidgetAction>

namespace {

// Named here because three places must agree on them: the table, the choice of checkable buttons,
// and setCurrentCursor, which maps cursor numbers to them.
const QString kSelectIdentifier = QStringLiteral("kSelectIdentifier");
const QString kDirectIdentifier = QStringLiteral("kDirectIdentifier");
const QString kHandIdentifier = QStringLiteral("kHandIdentifier");

// A theme without the image gives a null QIcon, so the button shows its text alone.
QIcon currentThemeImage(const QString& accessor)
{
    const QImage image = ZLDThemeManager::currentTheme()->imageForAccessor(accessor);
    return image.isNull() ? QIcon() : QIcon(QPixmap::fromImage(image));
}

// One provider for all tool bars. As a function-local static it is made on first use, so it does
// not depend on the order in which static objects are initialised.
ZLDToolbar::ImageProvider& imageProvider()
{
    static ZLDToolbar::ImageProvider provider = currentThemeImage;
    return provider;
}

} // namespace

// These strings and those in the button table are what the user defaults hold. Renaming one makes
// sanitizedItemIdentifiers drop it from arrangements stored earlier.
const QString ZLDToolbar::flexibleSpaceIdentifier = QStringLiteral("NSToolbarFlexibleSpaceItem");
const QString ZLDToolbar::spaceIdentifier = QStringLiteral("NSToolbarSpaceItem");
const QString ZLDToolbar::modeIdentifier = QStringLiteral("kModeIdentifier");
const QString ZLDToolbar::itemIdentifiersDefaultsKey = QStringLiteral("ZLDToolbarItemIdentifiers");

// An empty provider brings the theme's images back. Icons already set on a tool bar stay until its
// updateInterfaceWithTheme runs again.
void ZLDToolbar::setImageProvider(ImageProvider provider)
{
    if (!provider)
        provider = currentThemeImage;
    imageProvider() = std::move(provider);
}

// The table is built once and lives until the program ends, so references to it stay valid. Its
// first six rows must remain the editing buttons, since setupItems splits the table there. A new
// row also has to be listed in allowedItemIdentifiers, or no stored or customised arrangement can
// show it. The last field is the menu title; where it is empty, makeButtonItem uses the label.
const QList<ZLDToolbarItemSpec>& ZLDToolbar::buttonItems()
{
    // In the order the items are built.
    static const QList<ZLDToolbarItemSpec> items {
        {QStringLiteral("kAddTextIdentifier"), QStringLiteral("Add Text"), QStringLiteral("Add Text Element"), QStringLiteral("textIMG"), QStringLiteral("addTextElement:"), QString()},
        {QStringLiteral("kImportIdentifier"), QStringLiteral("Import"), ZLDKeyEquivalents::readableText(QStringLiteral("Import Images (⌘I)")), QStringLiteral("tbImportIMG"), QStringLiteral("importImages:"), QString()},
        {QStringLiteral("kFrontIdentifier"), QStringLiteral("Front"), ZLDKeyEquivalents::readableText(QStringLiteral("Brings Elements Up One Level ⌘]")), QStringLiteral("tbFrontIMG"), QStringLiteral("moveElementsForward:"), QString()},
        {QStringLiteral("kBackIdentifier"), QStringLiteral("Back"), ZLDKeyEquivalents::readableText(QStringLiteral("Brings Element Down One Level ⌘[")), QStringLiteral("tbBackIMG"), QStringLiteral("moveElementsBackward:"), QString()},
        {QStringLiteral("kGroupIdentifier"), QStringLiteral("Group"), ZLDKeyEquivalents::readableText(QStringLiteral("Groups Elements Together Into a Folder (⌘G)")), QStringLiteral("tbGroupIMG"), QStringLiteral("groupElements:"), QString()},
        {QStringLiteral("kUngroupIdentifier"), QStringLiteral("Ungroup"), ZLDKeyEquivalents::readableText(QStringLiteral("Ungroups Folders (⇧⌘G)")), QStringLiteral("tbUngroupIMG"), QStringLiteral("ungroupElements:"), QString()},
        {kSelectIdentifier, QStringLiteral("Select"), QStringLiteral("Move Tool (V)"), QStringLiteral("tbSelectIMG"), QStringLiteral("changeCursorStateToSelection:"), QStringLiteral("Select")},
        {kDirectIdentifier, QStringLiteral("Direct"), QStringLiteral("Direct Selection Tool (A)"), QStringLiteral("tbDirectIMG"), QStringLiteral("changeCursorStateToDirect:"), QStringLiteral("Direct")},
        {kHandIdentifier, QStringLiteral("Hand"), QStringLiteral("Hand Tool (H) or (Hold Spacebar)"), QStringLiteral("tbHandIMG"), QStringLiteral("changeCursorStateToHand:"), QStringLiteral("Hand")},
        {QStringLiteral("kZoomInIdentifier"), QStringLiteral("In"), ZLDKeyEquivalents::readableText(QStringLiteral("Zooms In on Canvas (⌘+)")), QStringLiteral("tbZoomInIMG"), QStringLiteral("zoomIn:"), QStringLiteral("In")},
        {QStringLiteral("kZoomOutIdentifier"), QStringLiteral("Out"), ZLDKeyEquivalents::readableText(QStringLiteral("Zooms Out on Canvas (⌘-)")), QStringLiteral("tbZoomOutIMG"), QStringLiteral("zoomOut:"), QStringLiteral("Out")},
        {QStringLiteral("kZoomCenterIdentifier"), QStringLiteral("Center"), ZLDKeyEquivalents::readableText(QStringLiteral("Centers the Canvas View (⌘0)")), QStringLiteral("tbZoomCenterIMG"), QStringLiteral("zoomCenter:"), QStringLiteral("Center")},
        {QStringLiteral("kExportIdentifier"), QStringLiteral("Export"),
         ZLDKeyEquivalents::readableText(QStringLiteral("Launches Export Module (⌘ Enter): in here you can preview all your animations and set code export options.")),
         QStringLiteral("shareIMG"), QStringLiteral("exportGeneratedCode:"), QStringLiteral("Export")},
    };
    return items;
}

// Space identifiers may repeat, and each occurrence becomes an item of its own; every other
// identifier appears once.
QStringList ZLDToolbar::defaultItemIdentifiers()
{
    return {QStringLiteral("kImportIdentifier"), QStringLiteral("kAddTextIdentifier"), QStringLiteral("kFrontIdentifier"),
            QStringLiteral("kBackIdentifier"), QStringLiteral("kGroupIdentifier"), QStringLiteral("kUngroupIdentifier"),
            flexibleSpaceIdentifier, flexibleSpaceIdentifier, spaceIdentifier, spaceIdentifier, modeIdentifier,
            spaceIdentifier, kSelectIdentifier, kDirectIdentifier, kHandIdentifier, spaceIdentifier, spaceIdentifier,
            spaceIdentifier, QStringLiteral("kZoomOutIdentifier"), QStringLiteral("kZoomCenterIdentifier"),
            QStringLiteral("kZoomInIdentifier"), flexibleSpaceIdentifier, QStringLiteral("kExportIdentifier")};
}

QStringList ZLDToolbar::allowedItemIdentifiers()
{
    return {QStringLiteral("kImportIdentifier"), QStringLiteral("kAddTextIdentifier"), QStringLiteral("kFrontIdentifier"),
            QStringLiteral("kBackIdentifier"), QStringLiteral("kGroupIdentifier"), QStringLiteral("kUngroupIdentifier"),
            modeIdentifier, kSelectIdentifier, kDirectIdentifier, kHandIdentifier, QStringLiteral("kZoomOutIdentifier"),
            QStringLiteral("kZoomCenterIdentifier"), QStringLiteral("kZoomInIdentifier"), QStringLiteral("kExportIdentifier"),
            flexibleSpaceIdentifier, spaceIdentifier};
}

bool ZLDToolbar::isSpaceIdentifier(const QString& identifier)
{
    return identifier == flexibleSpaceIdentifier || identifier == spaceIdentifier;
}

QString ZLDToolbar::paletteLabelForIdentifier(const QString& identifier)
{
    if (identifier == flexibleSpaceIdentifier)
        return tr("Flexible Space");
    if (identifier == spaceIdentifier)
        return tr("Space");
    if (identifier == modeIdentifier)
        return tr("Setup / Animate");
    for (const ZLDToolbarItemSpec& spec : buttonItems()) {
        if (spec.identifier == identifier)
            return spec.label;
    }
    return {};
}

// Keeps the given order, drops unknown identifiers and keeps just the first of a repeated button.
// For example Front, Space, Front, Space, "other" becomes Front, Space, Space. The result is empty
// when nothing in the list is known, and callers take that as a request for the default set.
QStringList ZLDToolbar::sanitizedItemIdentifiers(const QStringList& identifiers)
{
    const QStringList allowed = allowedItemIdentifiers();
    QStringList sanitized;
    for (const QString& identifier : identifiers) {
        if (!allowed.contains(identifier))
            continue;
        // A button or the mode switch has a single action, and a widget holds an action once:
        // adding it again would only move it. Spaces get a new action each time, so they may
        // repeat.
        if (!isSpaceIdentifier(identifier) && sanitized.contains(identifier))
            continue;
        sanitized.append(identifier);
    }
    return sanitized;
}

QStringList ZLDToolbar::storedItemIdentifiers()
{
    const QVariant stored = platform::UserDefaults::standard().objectForKey(itemIdentifiersDefaultsKey);
    const int type = stored.typeId();
    // A value that was never stored has neither type. The check also turns away a plain string,
    // which toStringList would convert into a list of one.
    if (type != QMetaType::QStringList && type != QMetaType::QVariantList)
        return defaultItemIdentifiers();
    const QStringList identifiers = sanitizedItemIdentifiers(stored.toStringList());
    return identifiers.isEmpty() ? defaultItemIdentifiers() : identifiers;
}

ZLDToolbar::ZLDToolbar(const QString& identifier, ZLDCommandRouter* router, QWidget* parent)
    : QToolBar(parent)
    , m_router(router)
{
    setObjectName(identifier);
    setMovable(false);
    setFloatable(false);
    setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    // The items must exist before the next calls: applyItemIdentifiers looks them up by identifier
    // and skips those it does not find, and updateInterfaceWithTheme sets an icon on every button
    // of the table without a null check.
    setupItems();
    applyItemIdentifiers(storedItemIdentifiers());
    connect(&platform::UserDefaults::standard(), &platform::UserDefaults::valueChanged, this,
            &ZLDToolbar::storedItemIdentifiersChanged);
    ZLDThemeManager::sharedManager().registerThemeChangeWatcher(this);
    updateInterfaceWithTheme();
}

ZLDToolbar::~ZLDToolbar()
{
    if (m_window)
        m_window->removeEventFilter(this);
}

void ZLDToolbar::setupItems()
{
    // Built in table order: the six editing buttons, the mode switch, then the rest.
    const QList<ZLDToolbarItemSpec>& specs = buttonItems();
    // Building order does not decide what is shown where; the identifier list does that. An item
    // left out of the list is still built and kept, ready to be added later.
    for (qsizetype i = 0; i < 6; ++i)
        makeButtonItem(specs[i]);
    makeModeItem();
    for (qsizetype i = 6; i < specs.size(); ++i)
        makeButtonItem(specs[i]);
}

// Makes the button for one table row, connects it to its command and registers it under its
// identifier. The row is captured by value in the connections, so they do not depend on the
// reference passed in.
void ZLDToolbar::makeButtonItem(const ZLDToolbarItemSpec& spec)
{
    ZLDToolbarButtonItem* item = ZLDToolbarButtonItem::itemWithIdentifier(spec.identifier, this);
    item->setText(spec.menuFormTitle.isEmpty() ? spec.label : spec.menuFormTitle);
    item->setToolTip(spec.toolTip);
    ZLDHighlightButton* button = item->button();
    button->setText(spec.label);
    button->setToolTip(spec.toolTip);
    // The tool buttons stay pressed while their tool is the current one.
    button->setCheckable(spec.identifier == kSelectIdentifier || spec.identifier == kDirectIdentifier
                         || spec.identifier == kHandIdentifier);
    const QString action = spec.action;
    connect(button, &QToolButton::clicked, this, [this, action] {
        if (m_router)
            m_router->sendAction(action);
    });
    // A command that becomes enabled or disabled signals a change, and the button follows. Without
    // a router, or with an action the router does not know, the button follows the window's
    // activation alone.
    if (QAction* command = m_router ? m_router->action(spec.action) : nullptr)
        connect(command, &QAction::changed, this, [this, spec] { updateButtonEnabled(spec); });
    // Must come before updateButtonEnabled, which finds the button through this map and uses it
    // unchecked.
    m_buttonItems.insert(spec.identifier, item);
    updateButtonEnabled(spec);
}

void ZLDToolbar::makeModeItem()
{
    const std::shared_ptr<ZLDTheme> theme = ZLDThemeManager::currentTheme();
    m_modeButton = new ZLDSegmentedControl;
    m_modeButton->setObjectName(modeIdentifier);
    m_modeButton->setFixedSize(185, 25);
    m_modeButton->setUnselectedColor(theme->controlUnselectedColor());
    // The order fixes the segment numbers used in setSetupMode and modeSwitched: 0 is Setup, 1 is
    // Animate.
    m_modeButton->setSegments({ZLDSegmentItem::segmentItemWithTitle(QStringLiteral("Setup"), theme->setupSelectedColor()),
                               ZLDSegmentItem::segmentItemWithTitle(QStringLiteral("Animate"), theme->animateSelectedColor())});
    m_modeButton->setToolTip(QStringLiteral("App Mode: (1) Setup / (2) Animate"));
    m_modeButton->setSelectedSegment(0);
    // Disabling the switch from anywhere also draws it disabled.
    m_modeButton->installEventFilter(this);
    connect(m_modeButton, &ZLDSegmentedControl::action, this,
            [this](ZLDSegmentedControl* control) { modeSwitched(int(control->selectedSegment())); });
    m_modeItem = new QWidgetAction(this);
    m_modeItem->setObjectName(modeIdentifier);
    m_modeItem->setToolTip(m_modeButton->toolTip());
    // The action takes ownership of the switch, so the switch survives when applyItemIdentifiers
    // takes the action out of the bar.
    m_modeItem->setDefaultWidget(m_modeButton);
}

// Returns a new item on each call. A flexible space expands into spare width, the other is 8
// pixels wide. The item is also noted in m_spaceItems, through which the next rearrangement
// deletes it.
QWidgetAction* ZLDToolbar::makeSpaceItem(const QString& identifier)
{
    auto* space = new QWidget;
    if (identifier == flexibleSpaceIdentifier)
        space->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    else
        space->setFixedWidth(8);
    auto* item = new QWidgetAction(this);
    item->setObjectName(identifier);
    item->setDefaultWidget(space);
    m_spaceItems.append(item);
    return item;
}

void ZLDToolbar::applyItemIdentifiers(const QStringList& identifiers)
{
    // Setting the list can lead here twice, once from the defaults' change signal and once
    // directly; the second call then finds nothing to do. An empty bar is filled even if the lists
    // match.
    if (identifiers == m_itemIdentifiers && !actions().isEmpty())
        return;
    const QList<QAction*> shown = actions();
    for (QAction* item : shown)
        removeAction(item);
    // Only the spaces are deleted, each with the widget it owns, and only after they have left the
    // bar. Button and mode items are kept for reuse.
    qDeleteAll(m_spaceItems);
    m_spaceItems.clear();
    for (const QString& identifier : identifiers) {
        if (isSpaceIdentifier(identifier))
            addAction(makeSpaceItem(identifier));
        else if (identifier == modeIdentifier)
            addAction(m_modeItem);
        else if (QAction* item = m_buttonItems.value(identifier))
            addAction(item);
    }
    m_itemIdentifiers = identifiers;
}

// Stores the arrangement and shows it. A list with nothing usable in it resets to the default set,
// so the bar cannot end up empty.
void ZLDToolbar::setItemIdentifiers(const QStringList& identifiers)
{
    const QStringList sanitized = sanitizedItemIdentifiers(identifiers);
    if (sanitized.isEmpty()) {
        resetToDefaultItems();
        return;
    }
    platform::UserDefaults::standard().setObjectForKey(sanitized, itemIdentifiersDefaultsKey);
    applyItemIdentifiers(sanitized);
}

// Removes the stored list instead of storing the default one, so that storedItemIdentifiers falls
// back to whatever the default set is at the time.
void ZLDToolbar::resetToDefaultItems()
{
    platform::UserDefaults::standard().removeObjectForKey(itemIdentifiersDefaultsKey);
    applyItemIdentifiers(defaultItemIdentifiers());
}

void ZLDToolbar::storedItemIdentifiersChanged(const QString& key)
{
    // Another window's toolbar was customised.
    if (key == itemIdentifiersDefaultsKey)
        applyItemIdentifiers(storedItemIdentifiers());
}

QMenu* ZLDToolbar::makeContextMenu(QWidget* parent)
{
    auto* menu = new QMenu(parent);
    menu->addAction(tr("Customize Toolbar…"), this, &ZLDToolbar::runCustomizationPalette);
    menu->addAction(tr("Use Default Set"), this, &ZLDToolbar::resetToDefaultItems);
    return menu;
}

void ZLDToolbar::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu* menu = makeContextMenu(this);
    // popup returns at once, so the menu has to delete itself when closed; otherwise each right
    // click would leave another menu as a child of the tool bar.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
    event->accept();
}

// Returns while the dialog is still open. The dialog deletes itself on closing, so callers must
// not keep the pointer beyond that. The new arrangement is applied only when the dialog is
// accepted; cancelling changes nothing.
ZLDToolbarCustomizationDialog* ZLDToolbar::runCustomizationPalette()
{
    auto* palette = new ZLDToolbarCustomizationDialog(m_itemIdentifiers, m_window ? m_window.data() : this);
    palette->setAttribute(Qt::WA_DeleteOnClose);
    palette->setWindowModality(Qt::WindowModal);
    // Up over the window while the user arranges the items, holding the window: it carries the
    // application's keys as the window does.
    ZLDApplicationKeys::giveTo(palette);
    connect(palette, &QDialog::accepted, this, [this, palette] { setItemIdentifiers(palette->itemIdentifiers()); });
    palette->open();
    return palette;
}

// Null for the space identifiers and for unknown ones.
QWidget* ZLDToolbar::itemForIdentifier(const QString& identifier) const
{
    if (identifier == modeIdentifier)
        return m_modeButton;
    return button(identifier);
}

ZLDHighlightButton* ZLDToolbar::button(const QString& identifier) const
{
    const ZLDToolbarButtonItem* item = m_buttonItems.value(identifier);
    return item ? item->button() : nullptr;
}

// Does not change the enabled state itself: the controls follow from the window's next activation
// or deactivation.
void ZLDToolbar::setWindow(QWidget* window)
{
    m_window = window;
    if (window)
        window->installEventFilter(this);
}

bool ZLDToolbar::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_window) {
        if (event->type() == QEvent::WindowActivate)
            windowDidBecomeKey();
        else if (event->type() == QEvent::WindowDeactivate)
            windowDidResignKey();
    } else if (watched == m_modeButton && event->type() == QEvent::EnabledChange) {
        // This event also arrives when a parent widget is disabled, and isEnabled then answers
        // false, so the drawing matches in that case too.
        m_modeButton->setControlEnabled(m_modeButton->isEnabled());
    }
    return QToolBar::eventFilter(watched, event);
}

void ZLDToolbar::setSetupMode(bool setupMode)
{
    m_setupMode = setupMode;
    m_modeButton->setSelectedSegment(setupMode ? 0 : 1);
}

// The cursor number is the position in the array below: 1 presses Direct and releases Select and
// Hand, and 3 or more releases all three. setChecked does not emit clicked, so no action goes back
// to the router.
void ZLDToolbar::setCurrentCursor(uint64_t cursor)
{
    m_currentCursor = cursor;
    const QString tools[] = {kSelectIdentifier, kDirectIdentifier, kHandIdentifier};
    for (uint64_t i = 0; i < 3; ++i)
        button(tools[i])->setChecked(i == cursor);
}

void ZLDToolbar::modeSwitched(int segment)
{
    // The own mode follows when the window controller changes the selected animation.
    if (!m_actionDelegate)
        return;
    if (segment == 1)
        m_actionDelegate->toolbarDidSwitchToAnimationMode(this);
    else if (segment == 0)
        m_actionDelegate->toolbarDidSwitchToSetupMode(this);
}

// For example, with the window active and the command disabled the button is disabled; with the
// window inactive it is disabled whatever the command says. Every table row needs its button built
// before this runs.
void ZLDToolbar::updateButtonEnabled(const ZLDToolbarItemSpec& spec)
{
    const QAction* command = m_router ? m_router->action(spec.action) : nullptr;
    button(spec.identifier)->setEnabled(m_controlsEnabled && (!command || command->isEnabled()));
}

void ZLDToolbar::setControlsEnabled(bool enabled)
{
    // Remembered so that a command that becomes enabled while the window is inactive does not
    // enable its button. The command's state counts again once the window is active.
    m_controlsEnabled = enabled;
    for (const ZLDToolbarItemSpec& spec : buttonItems())
        updateButtonEnabled(spec);
    // The switch has no command, so it follows the window alone; eventFilter passes the change on
    // to its drawing.
    m_modeButton->setEnabled(enabled);
}

void ZLDToolbar::windowDidBecomeKey() { setControlsEnabled(true); }
void ZLDToolbar::windowDidResignKey() { setControlsEnabled(false); }

void ZLDToolbar::updateInterfaceWithTheme()
{
    // Covers the whole table, including buttons not shown at present, so that one added later
    // already has the current icon.
    for (const ZLDToolbarItemSpec& spec : buttonItems())
        button(spec.identifier)->setIcon(imageProvider()(spec.imageName));
    m_modeButton->setUnselectedColor(ZLDThemeManager::currentTheme()->controlUnselectedColor());
}
