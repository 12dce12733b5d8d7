// The document toolbar: its items, their order from the user defaults, the customisation
// palette, button states that follow the window's commands, and the mode switch.
#include "tests/app/ui/UiTestEvents.h"
#include "tests/app/shell/ShellTestSupport.h"

#include "app/shell/ZLDCommandRouter.h"
#include "app/shell/ZLDToolbar.h"
#include "app/shell/ZLDToolbarCustomizationDialog.h"
#include "app/shell/ZLDWindow.h"
#include "app/ui/controls/ZLDHighlightButton.h"
#include "app/ui/controls/ZLDSegmentedControl.h"
#include "app/ui/theme/ZLDThemeManager.h"
#include "platform/foundation/UserDefaults.h"
#include "tests/support/TestSupport.h"

#include <QAction>
#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QListWidget>
#include <QRegularExpression>
#include <QMenu>
#include <QWidgetAction>
#include <gtest/gtest.h>

using namespace shelltest;
using namespace uitest;

namespace {

const QString kFlexible = QStringLiteral("NSToolbarFlexibleSpaceItem");
const QString kSpace = QStringLiteral("NSToolbarSpaceItem");

// The standard defaults are one shared store, so whatever a test writes here is seen by toolbars
// built later, until clearSettings() runs.
platform::UserDefaults& defaults() { return platform::UserDefaults::standard(); }

// What the toolbar actually shows, in order, by identifier.
QStringList shownIdentifiers(const ZLDToolbar& toolbar)
{
    QStringList shown;
    // Reads the actions really placed in the toolbar rather than itemIdentifiers(), so a test can
    // tell a correct list from a correct display. It relies on each action carrying its item
    // identifier as object name.
    for (QAction* action : toolbar.actions())
        shown.append(action->objectName());
    return shown;
}

// Records what the mode switch reports.
struct ModeRecorder : ZLDToolbarDelegate {
    // Kept as a list rather than flags, so that a test can check the order of the reports and also
    // that there were none.
    QStringList calls;
    void toolbarDidSwitchToSetupMode(ZLDToolbar*) override { calls.append(QStringLiteral("setup")); }
    void toolbarDidSwitchToAnimationMode(ZLDToolbar*) override { calls.append(QStringLiteral("animate")); }
};

// Gives each test a router that knows every button's command but merely logs it: clicking a button
// must end with its action name in `sent`, without a document or window being involved.
class DocumentToolbar : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Cleared before as well as after: an item order left in the defaults would change what a
        // newly built toolbar shows.
        clearSettings();
        // The action name is copied into the callback because the callback runs long after this
        // loop. Capturing `this` is fine as the router is a member and does not outlive the
        // fixture.
        for (const ZLDToolbarItemSpec& spec : ZLDToolbar::buttonItems())
            router.addCommand(spec.action, spec.label, QString(), [this, action = spec.action] { sent.append(action); });
    }
    void TearDown() override { clearSettings(); }

    ZLDCommandRouter router;
    QStringList sent;
};

TEST_F(DocumentToolbar, ItemsAndMirroredState)
{
    ModeRecorder delegate;
    ZLDToolbar toolbar(QStringLiteral("ZLDToolbar"), &router);
    toolbar.setActionDelegate(&delegate);

    EXPECT_EQ(ZLDToolbar::buttonItems().size(), 13);
    // The counts hang together: 13 buttons, the mode switch and two kinds of space make the 16
    // allowed items. The default order is longer than that because an order may hold the same
    // space several times.
    EXPECT_EQ(ZLDToolbar::defaultItemIdentifiers().size(), 23);
    EXPECT_EQ(ZLDToolbar::allowedItemIdentifiers().size(), 16);
    for (const ZLDToolbarItemSpec& spec : ZLDToolbar::buttonItems()) {
        ZLDHighlightButton* button = toolbar.button(spec.identifier);
        // Stops the test on a missing button, since the checks below dereference it.
        ASSERT_TRUE(button) << spec.identifier.toStdString();
        EXPECT_EQ(toolbar.itemForIdentifier(spec.identifier), button);
        EXPECT_EQ(button->text(), spec.label);
        EXPECT_EQ(button->toolTip(), spec.toolTip);
        EXPECT_GE(button->minimumWidth(), 44);
    }
    EXPECT_EQ(toolbar.itemForIdentifier(ZLDToolbar::modeIdentifier), toolbar.modeButton());
    // Spaces are valid toolbar items but have no widget to hand out, so looking them up gives null
    // just as an unknown or empty identifier does. Callers have to tell the two cases apart by
    // other means.
    for (const QString& unknown : {QStringLiteral("kPrintIdentifier"), kSpace, kFlexible, QString()}) {
        EXPECT_FALSE(toolbar.itemForIdentifier(unknown)) << unknown.toStdString();
    }
    ZLDSegmentedControl* mode = toolbar.modeButton();
    EXPECT_EQ(mode->toolTip(), QStringLiteral("App Mode: (1) Setup / (2) Animate"));
    ASSERT_EQ(mode->segments().size(), 2u);
    EXPECT_EQ(mode->segments()[0].title, QStringLiteral("Setup"));
    EXPECT_EQ(mode->segments()[1].title, QStringLiteral("Animate"));

    // The click has to travel from the button through the router to the fixture's callback, so
    // `sent` holds action names, not item identifiers.
    toolbar.button(QStringLiteral("kGroupIdentifier"))->click();
    toolbar.button(QStringLiteral("kZoomOutIdentifier"))->click();
    EXPECT_EQ(sent, (QStringList {QStringLiteral("groupElements:"), QStringLiteral("zoomOut:")}));

    // Cursors 0, 1 and 2 each check one button and must uncheck the one before. Cursor 3 belongs
    // to none of these three, so after it the hand button checked by cursor 2 has to be off again.
    const struct {
        uint64_t cursor;
        bool select, direct, hand;
    } cursors[] = {{0, true, false, false}, {1, false, true, false}, {2, false, false, true}, {3, false, false, false}};
    for (const auto& c : cursors) {
        toolbar.setCurrentCursor(c.cursor);
        EXPECT_EQ(toolbar.button(QStringLiteral("kSelectIdentifier"))->isChecked(), c.select) << c.cursor;
        EXPECT_EQ(toolbar.button(QStringLiteral("kDirectIdentifier"))->isChecked(), c.direct) << c.cursor;
        EXPECT_EQ(toolbar.button(QStringLiteral("kHandIdentifier"))->isChecked(), c.hand) << c.cursor;
    }

    // Setting the mode from code moves the switch but must not report back. Otherwise a controller
    // that updates the toolbar from its delegate callback would be called again by its own update.
    toolbar.setSetupMode(false);
    EXPECT_EQ(mode->selectedSegment(), 1u);
    EXPECT_TRUE(delegate.calls.isEmpty());

    // A theme change recolours the unselected segments; the segment colours stay as built.
    const QColor setupColor = mode->segments()[0].selectedColor;
    for (const char* theme : {"Dark", "Light"}) {
        ZLDThemeManager::sharedManager().selectThemeWithName(QString::fromLatin1(theme));
        EXPECT_EQ(mode->unselectedColor(), ZLDThemeManager::currentTheme()->controlUnselectedColor()) << theme;
        EXPECT_EQ(mode->segments()[0].selectedColor, setupColor) << theme;
    }
    // The theme manager is shared by the whole process, so the theme chosen by name is dropped
    // again before other tests run.
    ZLDThemeManager::sharedManager().selectThemeWithName(std::nullopt);
}

TEST_F(DocumentToolbar, ClickingTheModeSwitchReportsToTheDelegateOnly)
{
    ModeRecorder delegate;
    ZLDToolbar toolbar(QStringLiteral("ZLDToolbar"), &router);
    toolbar.setActionDelegate(&delegate);
    toolbar.show();
    // Lets the shown toolbar be laid out first, because the click points below are worked out from
    // the switch's actual size.
    testsupport::pumpEvents();
    ZLDSegmentedControl* mode = toolbar.modeButton();
    // A quarter and three quarters of the width fall in the middle of each half: for a switch 200
    // wide, x is 50 for Setup and 150 for Animate.
    const QPoint setup(mode->width() / 4, mode->height() / 2);
    const QPoint animate(mode->width() * 3 / 4, mode->height() / 2);

    mouseClick(mode, animate);
    testsupport::pumpEvents();
    mouseClick(mode, setup);
    testsupport::pumpEvents();
    EXPECT_EQ(delegate.calls, (QStringList {QStringLiteral("animate"), QStringLiteral("setup")}));
    EXPECT_TRUE(toolbar.setupMode()) << "the mode follows the window controller, not the click";

    // A switch disabled while the window is inactive neither switches nor reports.
    toolbar.windowDidResignKey();
    // Checks the control's own enabled state; the click that follows then proves that this state
    // really blocks the mouse.
    EXPECT_FALSE(mode->controlEnabled());
    mouseClick(mode, animate);
    testsupport::pumpEvents();
    // Still the two reports from the clicks above, so the click on the inactive switch added none.
    EXPECT_EQ(delegate.calls.size(), 2);
    toolbar.windowDidBecomeKey();
    EXPECT_TRUE(mode->controlEnabled());
}

TEST_F(DocumentToolbar, ItemsAndOrderComeFromTheUserDefaults)
{
    const QString exportId = QStringLiteral("kExportIdentifier");
    const QString importId = QStringLiteral("kImportIdentifier");
    // Each row pairs a stored value with the order expected from it. In the third, six stored
    // entries shrink to three: the unknown two and the second export go, while both flexible
    // spaces stay. In the last, a bare string falls back to the default set even though it spells
    // a valid identifier.
    const struct {
        const char* name;
        QVariant stored; // invalid: nothing stored
        QStringList shown;
    } cases[] = {
        {"nothing stored", QVariant(), ZLDToolbar::defaultItemIdentifiers()},
        {"a customised order", QStringList {exportId, kSpace, ZLDToolbar::modeIdentifier, importId},
         {exportId, kSpace, ZLDToolbar::modeIdentifier, importId}},
        {"unknown and repeated items dropped, spaces kept",
         QStringList {exportId, QStringLiteral("kPrintIdentifier"), exportId, kFlexible, kFlexible, QStringLiteral("../x")},
         {exportId, kFlexible, kFlexible}},
        {"only unknown items", QStringList {QStringLiteral("kPrintIdentifier"), QString()}, ZLDToolbar::defaultItemIdentifiers()},
        {"not a list", QStringLiteral("kExportIdentifier"), ZLDToolbar::defaultItemIdentifiers()},
    };
    for (const auto& c : cases) {
        // Without this, the row that stores nothing would depend on its place in the table, as it
        // would read what an earlier row had left.
        clearSettings();
        if (c.stored.isValid())
            defaults().setObjectForKey(c.stored, ZLDToolbar::itemIdentifiersDefaultsKey);
        // Built after the value is stored, because this case is about what a toolbar reads when it
        // is created.
        ZLDToolbar toolbar(QStringLiteral("ZLDToolbar"), &router);
        EXPECT_EQ(toolbar.itemIdentifiers(), c.shown) << c.name;
        EXPECT_EQ(shownIdentifiers(toolbar), c.shown) << c.name;
        for (QAction* action : toolbar.actions()) {
            // Spaces have no widget and are skipped. For the rest, the toolbar must hold the same
            // object that the lookup returns, not a second copy of it.
            if (QWidget* item = toolbar.itemForIdentifier(action->objectName())) {
                EXPECT_EQ(toolbar.widgetForAction(action), item) << c.name;
            }
        }
    }
}

TEST_F(DocumentToolbar, CustomisationIsStoredSharedAndReset)
{
    ZLDToolbar first(QStringLiteral("ZLDToolbar"), &router);
    // Exists before anything is customised, so it can show that an open toolbar follows a change
    // made through another one.
    ZLDToolbar second(QStringLiteral("ZLDToolbar"), &router);

    // The call returns while the palette is still open, which lets the test drive it by hand and
    // finish it with accept() or reject().
    ZLDToolbarCustomizationDialog* palette = first.runCustomizationPalette();
    ASSERT_TRUE(palette);
    EXPECT_EQ(palette->itemIdentifiers(), ZLDToolbar::defaultItemIdentifiers());
    palette->useDefaultSet();
    // Removing at index 2 each time works because later rows move up: the 23 default items shrink
    // to the first two after 21 removals.
    while (palette->toolbarList()->count() > 2)
        palette->removeItemAt(2);
    // Import, Add Text: Add Text is moved first, Export added after it, a second Export refused.
    palette->moveItem(1, -1);
    palette->addItem(QStringLiteral("kExportIdentifier"));
    // Refused because the list already holds it; the identifier after it is refused because it is
    // not an allowed item. Neither leaves a trace in the expected list.
    palette->addItem(QStringLiteral("kExportIdentifier"));
    palette->addItem(QStringLiteral("kPrintIdentifier"));
    // With no current row, additions go to the end instead of after a selected item. Both spaces
    // are then accepted, since spaces may repeat where buttons may not.
    palette->toolbarList()->setCurrentRow(-1);
    palette->addItem(kSpace);
    palette->addItem(kSpace);
    // Moves past either end: the list has five rows, so row 0 cannot go up and row 4 cannot go
    // down. Both calls must leave the order as it is.
    palette->moveItem(0, -1);
    palette->moveItem(4, 1);
    const QStringList chosen {QStringLiteral("kAddTextIdentifier"), QStringLiteral("kExportIdentifier"),
                              QStringLiteral("kImportIdentifier"), kSpace, kSpace};
    EXPECT_EQ(palette->itemIdentifiers(), chosen);
    palette->accept();

    EXPECT_EQ(shownIdentifiers(first), chosen);
    // The defaults hold the full chosen order, spaces included, in the form that the next toolbar
    // reads back.
    EXPECT_EQ(defaults().stringListForKey(ZLDToolbar::itemIdentifiersDefaultsKey), chosen);
    EXPECT_EQ(shownIdentifiers(second), chosen) << "every window's toolbar follows";
    EXPECT_EQ(shownIdentifiers(ZLDToolbar(QStringLiteral("ZLDToolbar"), &router)), chosen) << "a new window reads it";
    // Buttons left out keep working when they come back.
    first.setItemIdentifiers({QStringLiteral("kGroupIdentifier")});
    // The group button was not in the chosen order above, yet it is found and still sends its
    // command once it is shown again.
    first.button(QStringLiteral("kGroupIdentifier"))->click();
    EXPECT_EQ(sent, QStringList {QStringLiteral("groupElements:")});

    // A cancelled palette changes nothing.
    palette = first.runCustomizationPalette();
    // Empties the palette's list, as the toolbar showed a single item. If reject() applied
    // anything, the check below would see it.
    palette->removeItemAt(0);
    palette->reject();
    EXPECT_EQ(first.itemIdentifiers(), QStringList {QStringLiteral("kGroupIdentifier")});

    // The context menu's "Use Default Set" forgets the customisation everywhere.
    std::unique_ptr<QMenu> menu(first.makeContextMenu(nullptr));
    QStringList titles;
    for (QAction* action : menu->actions())
        titles.append(action->text());
    EXPECT_EQ(titles, (QStringList {QStringLiteral("Customize Toolbar…"), QStringLiteral("Use Default Set")}));
    // The titles checked above fix the order of the entries, so index 1 is the reset.
    menu->actions().at(1)->trigger();
    // The key has to be gone, not filled with a copy of the default list: an invalid value is what
    // makes a toolbar take the built-in default.
    EXPECT_FALSE(defaults().objectForKey(ZLDToolbar::itemIdentifiersDefaultsKey).isValid());
    EXPECT_EQ(shownIdentifiers(first), ZLDToolbar::defaultItemIdentifiers());
    EXPECT_EQ(shownIdentifiers(second), ZLDToolbar::defaultItemIdentifiers());

    // An empty choice is the default set, not an empty toolbar.
    first.setItemIdentifiers({QStringLiteral("kPrintIdentifier")});
    // The one identifier given is unknown and gets dropped, which leaves an empty list, and that
    // falls back to the default set.
    EXPECT_EQ(shownIdentifiers(first), ZLDToolbar::defaultItemIdentifiers());
}

TEST_F(DocumentToolbar, PaletteOffersEachItemOnceAndKeepsOne)
{
    // Starts with export as its sole item, so the rows below can compare an item already in use
    // with one that is not, and with spaces, which stay addable.
    ZLDToolbarCustomizationDialog palette({QStringLiteral("kExportIdentifier")});
    EXPECT_EQ(palette.allowedList()->count(), 16);
    const struct {
        const char* identifier;
        bool addable;
    } rows[] = {{"kExportIdentifier", false}, {"kImportIdentifier", true}, {"NSToolbarSpaceItem", true},
                {"NSToolbarFlexibleSpaceItem", true}};
    auto* add = palette.findChild<QPushButton*>(QStringLiteral("addItemButton"));
    ASSERT_TRUE(add);
    for (const auto& row : rows) {
        // The list shows labels, so the identifier is turned into its label first. An exact match
        // is needed because one label may contain another.
        const QList<QListWidgetItem*> found = palette.allowedList()->findItems(
            ZLDToolbar::paletteLabelForIdentifier(QString::fromLatin1(row.identifier)), Qt::MatchExactly);
        // Finding exactly one row proves that the item is offered once, and it makes front() below
        // valid.
        ASSERT_EQ(found.size(), 1) << row.identifier;
        palette.allowedList()->setCurrentItem(found.front());
        EXPECT_EQ(add->isEnabled(), row.addable) << row.identifier;
    }
    palette.removeItemAt(0);
    EXPECT_TRUE(palette.itemIdentifiers().isEmpty());
    auto* box = palette.findChild<QDialogButtonBox*>();
    ASSERT_TRUE(box);
    // The list may be emptied while editing, but it cannot be confirmed in that state.
    EXPECT_FALSE(box->button(QDialogButtonBox::Ok)->isEnabled());
}

TEST_F(DocumentToolbar, ButtonsFollowTheirCommandsAndTheWindowsActivation)
{
    QSet<QString> refused;
    // The validator looks at `refused` by reference, so changing the set is enough to change its
    // answers. It compares the command's object name, which is the action name rather than the
    // toolbar identifier.
    router.setValidator([&refused](QAction* action) { return !refused.contains(action->objectName()); });
    ZLDToolbar toolbar(QStringLiteral("ZLDToolbar"), &router);
    // States the whole rule: a button is enabled when the window is active and its command is not
    // refused. The mode switch is no command, so it follows the window alone.
    const auto expectEnabled = [&](bool windowActive, const char* when) {
        for (const ZLDToolbarItemSpec& spec : ZLDToolbar::buttonItems())
            EXPECT_EQ(toolbar.button(spec.identifier)->isEnabled(), windowActive && !refused.contains(spec.action))
                << when << " " << spec.identifier.toStdString();
        EXPECT_EQ(toolbar.modeButton()->isEnabled(), windowActive) << when;
    };
    // One refusal, then three others, then none: moving between the states shows that buttons
    // refused earlier become enabled again.
    const QList<QSet<QString>> states {
        {QStringLiteral("exportGeneratedCode:")},
        {QStringLiteral("groupElements:"), QStringLiteral("ungroupElements:"), QStringLiteral("moveElementsForward:")},
        {},
    };
    for (const QSet<QString>& state : states) {
        refused = state;
        // Changing the set does nothing by itself; the buttons take the new answers when the
        // commands are validated.
        router.validateAll();
        expectEnabled(true, "validated");
        toolbar.windowDidResignKey();
        expectEnabled(false, "inactive");
        // Becoming active must not simply enable everything. With export refused, its button has
        // to stay off here while the other buttons come back.
        toolbar.windowDidBecomeKey();
        expectEnabled(true, "active again");
    }
}

TEST(DocumentWindowToolbar, ButtonsAreValidatedLikeTheWindowsCommands)
{
    DocumentFixture fixture;
    ZLDWindow* window = fixture.wc->makeWindow();
    window->show();
    testsupport::pumpEvents();
    // Brings the command states up to date first, so that the comparisons below do not rest on an
    // earlier validation.
    fixture.wc->validateCommands();
    ZLDToolbar* toolbar = fixture.wc->toolbar();
    QAction* exportCommand = fixture.wc->commands()->action(QStringLiteral("exportGeneratedCode:"));
    ZLDHighlightButton* exportButton = toolbar->button(QStringLiteral("kExportIdentifier"));
    // Compares button and command with each other instead of a fixed value, because what matters
    // here is that the two agree.
    EXPECT_EQ(exportButton->isEnabled(), exportCommand->isEnabled());
    EXPECT_TRUE(toolbar->button(QStringLiteral("kZoomInIdentifier"))->isEnabled());
    // Nothing selected: grouping is refused, and so is its button.
    EXPECT_FALSE(toolbar->button(QStringLiteral("kGroupIdentifier"))->isEnabled());

    // While a sheet is up the window refuses a second export; the button shows it.
    auto* sheet = new QDialog();
    fixture.wc->beginSheet(sheet);
    // No events are handled between opening the sheet and this check, so the commands and the
    // button must be updated within beginSheet() itself.
    EXPECT_FALSE(exportCommand->isEnabled());
    EXPECT_FALSE(exportButton->isEnabled());
    sheet->reject();
    EXPECT_EQ(exportButton->isEnabled(), exportCommand->isEnabled());
    // The sheet was created here without a parent, so the test deletes it once it has been
    // dismissed.
    delete sheet;
}

} // namespace

// Every text of a document window that names a key says Ctrl, as its menus do: the toolbar's
// tooltips name the same keys as the commands they run.
TEST(DocumentWindowToolbar, TooltipsAndMenusNameKeysAsTheDesktopDoes)
{
    DocumentFixture fixture;
    ZLDWindow* window = fixture.wc->makeWindow();
    window->show();
    testsupport::pumpEvents();
    ZLDToolbar* toolbar = fixture.wc->toolbar();
    EXPECT_EQ(toolbar->button(QStringLiteral("kZoomOutIdentifier"))->toolTip(), QStringLiteral("Zooms Out on Canvas (Ctrl+-)"));
    // The expected key text is taken from the command's own shortcut, so the test fails if the
    // tooltip and the command ever name different keys.
    EXPECT_EQ(toolbar->button(QStringLiteral("kUngroupIdentifier"))->toolTip(),
              QStringLiteral("Ungroups Folders (%1)")
                  .arg(fixture.wc->commands()->action(QStringLiteral("ungroupElements:"))->shortcut().toString(QKeySequence::NativeText)));
    EXPECT_TRUE(toolbar->button(QStringLiteral("kExportIdentifier"))->toolTip().startsWith(QStringLiteral("Launches Export Module (Ctrl+Return): ")));

    // Matches any one of the Mac symbols for Control, Option, Shift and Command.
    const QRegularExpression glyphs(QStringLiteral("[⌃⌥⇧⌘]"));
    QStringList read;
    // The search goes through all levels below the window, so panes and nested controls are
    // covered as well as the toolbar. Empty tooltips are collected too and simply do not match.
    for (const QWidget* widget : window->findChildren<QWidget*>())
        read << widget->toolTip();
    for (const QAction* action : window->findChildren<QAction*>())
        read << action->text() << action->toolTip() << action->shortcut().toString(QKeySequence::NativeText);
    for (const QString& text : read) {
        EXPECT_FALSE(text.contains(glyphs)) << text.toStdString();
    }
}
