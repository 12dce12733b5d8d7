#include "app/shell/ZLDToolbar.h"

#include "app/shell/ZLDCommandRouter.h"
#include "app/shell/standins/ZLDSegmentedControlStandIn.h"
#include "app/shell/theme/ZLDThemeManager.h"

#include <QEvent>
#include <QPixmap>
#include <QToolButton>

namespace {

const QString kModeIdentifier = QStringLiteral("kModeIdentifier");
const QString kSelectIdentifier = QStringLiteral("kSelectIdentifier");
const QString kDirectIdentifier = QStringLiteral("kDirectIdentifier");
const QString kHandIdentifier = QStringLiteral("kHandIdentifier");

QIcon currentThemeImage(const QString& accessor)
{
    const QImage image = ZLDThemeManager::currentTheme()->imageForAccessor(accessor);
    return image.isNull() ? QIcon() : QIcon(QPixmap::fromImage(image));
}

ZLDToolbar::ImageProvider& imageProvider()
{
    static ZLDToolbar::ImageProvider provider = currentThemeImage;
    return provider;
}

} // namespace

const QString ZLDToolbar::flexibleSpaceIdentifier = QStringLiteral("NSToolbarFlexibleSpaceItem");
const QString ZLDToolbar::spaceIdentifier = QStringLiteral("NSToolbarSpaceItem");

void ZLDToolbar::setImageProvider(ImageProvider provider)
{
    if (!provider)
        provider = currentThemeImage;
    imageProvider() = std::move(provider);
}

const QList<ZLDToolbarItemSpec>& ZLDToolbar::buttonItems()
{
    // In the order the items are built.
    static const QList<ZLDToolbarItemSpec> items {
        {QStringLiteral("kAddTextIdentifier"), QStringLiteral("Add Text"), QStringLiteral("Add Text Element"), QStringLiteral("textIMG"), QStringLiteral("addTextElement:"), QString()},
        {QStringLiteral("kImportIdentifier"), QStringLiteral("Import"), QStringLiteral("Import Images (⌘I)"), QStringLiteral("tbImportIMG"), QStringLiteral("importImages:"), QString()},
        {QStringLiteral("kFrontIdentifier"), QStringLiteral("Front"), QStringLiteral("Brings Elements Up One Level ⌘]"), QStringLiteral("tbFrontIMG"), QStringLiteral("moveElementsForward:"), QString()},
        {QStringLiteral("kBackIdentifier"), QStringLiteral("Back"), QStringLiteral("Brings Element Down One Level ⌘["), QStringLiteral("tbBackIMG"), QStringLiteral("moveElementsBackward:"), QString()},
        {QStringLiteral("kGroupIdentifier"), QStringLiteral("Group"), QStringLiteral("Groups Elements Together Into a Folder (⌘G)"), QStringLiteral("tbGroupIMG"), QStringLiteral("groupElements:"), QString()},
        {QStringLiteral("kUngroupIdentifier"), QStringLiteral("Ungroup"), QStringLiteral("Ungroups Folders (⇧⌘G)"), QStringLiteral("tbUngroupIMG"), QStringLiteral("ungroupElements:"), QString()},
        {kSelectIdentifier, QStringLiteral("Select"), QStringLiteral("Move Tool (V)"), QStringLiteral("tbSelectIMG"), QStringLiteral("changeCursorStateToSelection:"), QStringLiteral("Select")},
        {kDirectIdentifier, QStringLiteral("Direct"), QStringLiteral("Direct Selection Tool (A)"), QStringLiteral("tbDirectIMG"), QStringLiteral("changeCursorStateToDirect:"), QStringLiteral("Direct")},
        {kHandIdentifier, QStringLiteral("Hand"), QStringLiteral("Hand Tool (H) or (Hold Spacebar)"), QStringLiteral("tbHandIMG"), QStringLiteral("changeCursorStateToHand:"), QStringLiteral("Hand")},
        {QStringLiteral("kZoomInIdentifier"), QStringLiteral("In"), QStringLiteral("Zooms In on Canvas (⌘+)"), QStringLiteral("tbZoomInIMG"), QStringLiteral("zoomIn:"), QStringLiteral("In")},
        {QStringLiteral("kZoomOutIdentifier"), QStringLiteral("Out"), QStringLiteral("Zooms Out on Canvas (⌘-)"), QStringLiteral("tbZoomOutIMG"), QStringLiteral("zoomOut:"), QStringLiteral("Out")},
        {QStringLiteral("kZoomCenterIdentifier"), QStringLiteral("Center"), QStringLiteral("Centers the Canvas View (⌘0)"), QStringLiteral("tbZoomCenterIMG"), QStringLiteral("zoomCenter:"), QStringLiteral("Center")},
        {QStringLiteral("kExportIdentifier"), QStringLiteral("Export"),
         QStringLiteral("Launches Export Module (⌘ Enter): in here you can preview all your animations and set code export options."),
         QStringLiteral("shareIMG"), QStringLiteral("exportGeneratedCode:"), QStringLiteral("Export")},
    };
    return items;
}

QStringList ZLDToolbar::defaultItemIdentifiers()
{
    return {QStringLiteral("kImportIdentifier"), QStringLiteral("kAddTextIdentifier"), QStringLiteral("kFrontIdentifier"),
            QStringLiteral("kBackIdentifier"), QStringLiteral("kGroupIdentifier"), QStringLiteral("kUngroupIdentifier"),
            flexibleSpaceIdentifier, flexibleSpaceIdentifier, spaceIdentifier, spaceIdentifier, kModeIdentifier,
            spaceIdentifier, kSelectIdentifier, kDirectIdentifier, kHandIdentifier, spaceIdentifier, spaceIdentifier,
            spaceIdentifier, QStringLiteral("kZoomOutIdentifier"), QStringLiteral("kZoomCenterIdentifier"),
            QStringLiteral("kZoomInIdentifier"), flexibleSpaceIdentifier, QStringLiteral("kExportIdentifier")};
}

QStringList ZLDToolbar::allowedItemIdentifiers()
{
    return {QStringLiteral("kImportIdentifier"), QStringLiteral("kAddTextIdentifier"), QStringLiteral("kFrontIdentifier"),
            QStringLiteral("kBackIdentifier"), QStringLiteral("kGroupIdentifier"), QStringLiteral("kUngroupIdentifier"),
            kModeIdentifier, kSelectIdentifier, kDirectIdentifier, kHandIdentifier, QStringLiteral("kZoomOutIdentifier"),
            QStringLiteral("kZoomCenterIdentifier"), QStringLiteral("kZoomInIdentifier"), QStringLiteral("kExportIdentifier"),
            flexibleSpaceIdentifier, spaceIdentifier};
}

ZLDToolbar::ZLDToolbar(const QString& identifier, ZLDCommandRouter* router, QWidget* parent)
    : QToolBar(parent)
    , m_router(router)
{
    setObjectName(identifier);
    setMovable(false);
    setFloatable(false);
    setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    setupItems();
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
    for (const ZLDToolbarItemSpec& spec : buttonItems()) {
        auto* button = new QToolButton(this);
        button->setObjectName(spec.identifier);
        button->setText(spec.label);
        button->setToolTip(spec.toolTip);
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        button->setMinimumSize(44, 27);
        const bool tool = spec.identifier == kSelectIdentifier || spec.identifier == kDirectIdentifier
            || spec.identifier == kHandIdentifier;
        button->setCheckable(tool);
        const QString action = spec.action;
        connect(button, &QToolButton::clicked, this, [this, action] {
            if (m_router)
                m_router->sendAction(action);
        });
        m_buttons.insert(spec.identifier, button);
    }
    m_modeButton = new ZLDSegmentedControlStandIn(this);
    m_modeButton->setObjectName(kModeIdentifier);
    m_modeButton->addSegment(QStringLiteral("Setup"));
    m_modeButton->addSegment(QStringLiteral("Animate"));
    m_modeButton->setToolTip(QStringLiteral("App Mode: (1) Setup / (2) Animate"));
    m_modeButton->setFixedSize(185, 25);
    m_modeButton->setSelectedSegment(0);
    connect(m_modeButton, &ZLDSegmentedControlStandIn::segmentActivated, this, &ZLDToolbar::modeSwitched);

    for (const QString& identifier : defaultItemIdentifiers()) {
        if (identifier == flexibleSpaceIdentifier) {
            auto* spacer = new QWidget(this);
            spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
            addWidget(spacer);
        } else if (identifier == spaceIdentifier) {
            auto* space = new QWidget(this);
            space->setFixedWidth(8);
            addWidget(space);
        } else {
            addWidget(itemForIdentifier(identifier));
        }
    }
}

QWidget* ZLDToolbar::itemForIdentifier(const QString& identifier) const
{
    if (identifier == kModeIdentifier)
        return m_modeButton;
    return m_buttons.value(identifier);
}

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
    }
    return QToolBar::eventFilter(watched, event);
}

void ZLDToolbar::setSetupMode(bool setupMode)
{
    m_setupMode = setupMode;
    m_modeButton->setSelectedSegment(setupMode ? 0 : 1);
}

void ZLDToolbar::setCurrentCursor(uint64_t cursor)
{
    m_currentCursor = cursor;
    const QString tools[] = {kSelectIdentifier, kDirectIdentifier, kHandIdentifier};
    for (uint64_t i = 0; i < 3; ++i)
        m_buttons.value(tools[i])->setChecked(i == cursor);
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

void ZLDToolbar::setControlsEnabled(bool enabled)
{
    for (QToolButton* button : std::as_const(m_buttons))
        button->setEnabled(enabled);
    m_modeButton->setEnabled(enabled);
}

void ZLDToolbar::windowDidBecomeKey() { setControlsEnabled(true); }
void ZLDToolbar::windowDidResignKey() { setControlsEnabled(false); }

void ZLDToolbar::updateInterfaceWithTheme()
{
    for (const ZLDToolbarItemSpec& spec : buttonItems())
        m_buttons.value(spec.identifier)->setIcon(imageProvider()(spec.imageName));
}
