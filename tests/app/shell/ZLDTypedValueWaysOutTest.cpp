// Every way out of a field that holds a typed value (no Return): the test generates them from
// the window itself (each command, each key with each modifier, a click or double click at points
// spread over every pane, the toolbar and the menu bar) and tries each on fields of the selected
// element, of the canvas and of the outline's rename. A way either leaves the field open with its
// typed text and the document as it was, or puts the shown value back (Escape), or lands the value
// as Return would: once, as one undo step of its own beneath whatever the way itself did.
#include "tests/app/shell/TypedFieldSession.h"

#include "app/editor/ZLDEditorPanes.h"
#include "app/inspector/ZLDPropertiesPane.h"
#include "app/shell/ZLDCommandRouter.h"
#include "app/shell/ZLDDocumentContentViewController.h"
#include "app/shell/ZLDToolbar.h"
#include "app/shell/ZLDWindow.h"
#include "app/shell/ZLDWindowController.h"
#include "app/timeline/ZLDTimelinePane.h"
#include "app/ui/support/ZLDFieldEdits.h"
#include "kit/document/ZLDocument.h"
#include "platform/foundation/Console.h"
#include "platform/foundation/UndoManager.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenuBar>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <map>
#include <optional>

namespace fieldtest {
namespace {

struct FieldRef {
    FieldsOf setup;
    int index;
    QString name; // for the report
};

struct WayResult {
    QString outcome; // "lands", "stays", "reverts", or what failed
    bool failed = false;
};

using WayAction = std::function<void(FieldSession&, QLineEdit* field)>;
struct Way {
    QString name;
    WayAction run;
    bool escape = false; // puts back the shown value instead
};

// Modal loops a way starts (a colour dialog, a menu's exec) are closed as they come up.
class ModalCloser {
public:
    ModalCloser()
    {
        m_timer.setInterval(20);
        QObject::connect(&m_timer, &QTimer::timeout, [] {
            if (QWidget* modal = QApplication::activeModalWidget()) {
                if (auto* dialog = qobject_cast<QDialog*>(modal))
                    dialog->reject();
                else
                    modal->close();
            }
        });
        m_timer.start();
    }

private:
    QTimer m_timer;
};

// What a typed value and Return give, per field: the state a way must reach first.
struct Reference {
    QString typed;
    QByteArray before;
    QByteArray committed;
};

std::optional<Reference> referenceFor(FieldSession& session, const FieldRef& ref)
{
    for (const QString& typed : {QStringLiteral("37"), QStringLiteral("0.5"), QStringLiteral("Typed7")}) {
        session.reset(ref.setup);
        const QByteArray before = projectText(*session.document);
        const auto fields = session.fields(ref.setup);
        if (ref.index >= int(fields.size()))
            return std::nullopt;
        QLineEdit* field = fields[std::size_t(ref.index)];
        typeOver(field, typed);
        QTest::keyClick(field, Qt::Key_Return);
        testsupport::pumpEvents();
        const QByteArray committed = projectText(*session.document);
        if (committed != before)
            return Reference{typed, before, committed};
    }
    return std::nullopt;
}

WayResult tryWay(FieldSession& session, const FieldRef& ref, const Reference& reference, const Way& way)
{
    session.reset(ref.setup);
    if (projectText(*session.document) != reference.before) {
        // What undo does not take back (an animation made by the mode switch, a save): opened anew.
        session.launch();
        session.reset(ref.setup);
    }
    const QByteArray before = projectText(*session.document);
    if (before != reference.before)
        return {QStringLiteral("the project did not go back to its start"), true};
    const auto fields = session.fields(ref.setup);
    if (ref.index >= int(fields.size()))
        return {QStringLiteral("the field is not there"), true};
    QPointer<QLineEdit> field = fields[std::size_t(ref.index)];
    const QString shown = field->text();
    typeOver(field, reference.typed);
    {
        const ModalCloser closer;
        const platform::console::Capture quiet;
        way.run(session, field);
        testsupport::pumpEvents();
    }
    if (!session.up())
        return {QStringLiteral("the window closed"), true};
    session.closeStrays();
    const QByteArray after = projectText(*session.document);
    if (field && field->isVisible() && ZLDFieldEdits::holdsTypedValue(*field)) {
        if (after != before)
            return {QStringLiteral("the document changed while the typed value stayed open"), true};
        return {QStringLiteral("stays")};
    }
    if (way.escape) {
        if (field && field->text() == shown && after == before)
            return {QStringLiteral("reverts")};
        return {QStringLiteral("Escape left the typing applied or the field changed"), true};
    }
    // Undo everything, then redo one step: that step is the typed value, alone.
    const auto undo = session.document->undoManager();
    while (undo->canUndo())
        undo->undo();
    if (projectText(*session.document) != before)
        return {QStringLiteral("undoing everything does not give back the start"), true};
    if (!undo->canRedo())
        return {QStringLiteral("the typed value was dropped"), true};
    undo->redo();
    const QByteArray first = projectText(*session.document);
    if (first != reference.committed)
        return {(after == before ? QStringLiteral("the typed value was dropped")
                                 : QStringLiteral("the typed value was not one undo step of its own"))
                    + QStringLiteral(" (%1)").arg(QString::fromStdString(firstDifference(reference.committed, first))),
                true};
    return {QStringLiteral("lands")};
}

// A press and its release at a point of a pane, as the window delivers them: the press to the
// widget under the point, the release to the widget that took the press. The second click of a
// double click is a press followed by its double-click event. Every press gets its release, as
// with a real mouse: a press left without one holds the widget pressed into the next ways (a
// slider's page step repeats every 50 ms until its release comes).
void clickAt(QWidget* pane, QPoint at, bool secondOfDouble)
{
    QWidget* target = pane->childAt(at);
    if (!target)
        target = pane;
    const QPoint local = target == pane ? at : target->mapFrom(pane, at);
    const QPointer<QWidget> pressed = target;
    QTest::mousePress(target, Qt::LeftButton, {}, local);
    if (secondOfDouble && pressed)
        QTest::mouseDClick(pressed, Qt::LeftButton, {}, local);
    // A press that closed its widget still ends with the button up.
    QTest::mouseRelease(pressed ? pressed.data() : pane, Qt::LeftButton, {}, pressed ? local : at);
}

// Every way is tried on two fields, taken in turn from all of them, so that every field meets many
// ways and every way meets two fields (a number field and another where the turn allows).
void runWays(const char* kind, const std::function<std::vector<Way>(FieldSession&)>& generate)
{
    const FieldTestScope scope;
    QTemporaryDir folder;
    const QString package = writeTwoTextsPackage(QFileInfo(folder.path()).canonicalFilePath());
    FieldSession session(package);
    ASSERT_TRUE(session.up());

    std::vector<std::pair<FieldRef, Reference>> fields;
    for (const FieldsOf setup : {FieldsOf::Label, FieldsOf::Canvas, FieldsOf::Rename}) {
        session.reset(setup);
        const auto open = session.fields(setup);
        for (int index = 0; index < int(open.size()); ++index) {
            const QString name = QStringLiteral("%1 %2")
                                     .arg(setup == FieldsOf::Label ? "label" : setup == FieldsOf::Canvas ? "canvas" : "rename")
                                     .arg(open[std::size_t(index)]->objectName().isEmpty()
                                              ? QString::number(index)
                                              : open[std::size_t(index)]->objectName());
            const FieldRef ref{setup, index, name};
            if (const auto reference = referenceFor(session, ref))
                fields.emplace_back(ref, *reference);
            session.reset(setup);
        }
    }
    ASSERT_GE(fields.size(), 10u) << "the fields of the label, the canvas and the rename";

    session.reset(FieldsOf::Label);
    const std::vector<Way> ways = generate(session);
    ASSERT_FALSE(ways.empty());
    std::map<QString, QStringList> outcomes;
    int failures = 0;
    for (std::size_t w = 0; w < ways.size(); ++w) {
        for (const std::size_t f : {(2 * w) % fields.size(), (2 * w + 1) % fields.size()}) {
            const auto& [ref, reference] = fields[f];
            const WayResult result = tryWay(session, ref, reference, ways[w]);
            outcomes[ways[w].name].append(ref.name + QStringLiteral(": ") + result.outcome);
            if (result.failed) {
                ++failures;
                ADD_FAILURE() << kind << " " << ways[w].name.toStdString() << " from " << ref.name.toStdString() << ": "
                              << result.outcome.toStdString();
            }
        }
    }
    // The list of the ways out found, for the record.
    std::printf("%s: %zu ways tried on %zu fields, %d failed\n", kind, ways.size(), fields.size(), failures);
    for (const auto& [name, results] : outcomes)
        std::printf("  %s -> %s\n", qPrintable(name), qPrintable(results.join(QStringLiteral("; "))));
}

} // namespace

// Each command of the window, as its menu item or toolbar button triggers it.
TEST(ZLDTypedValueWaysOutCommands, EveryCommandLandsTheTypedValueFirst)
{
    runWays("commands", [](FieldSession& session) {
        std::vector<Way> ways;
        for (const QString& selector : session.wc->commands()->selectors())
            ways.push_back({QStringLiteral("command ") + selector, [selector](FieldSession& s, QLineEdit*) {
                                QAction* action = s.wc->commands()->action(selector);
                                s.wc->commands()->validate(action);
                                action->trigger();
                            }});
        return ways;
    });
}

// Each key typed into the field: every command's key equivalents, and the keys that move, end or
// leave a text, with each modifier.
TEST(ZLDTypedValueWaysOutKeys, EveryKeyThatLeavesTheFieldLandsTheTypedValueFirst)
{
    runWays("keys", [](FieldSession& session) {
        std::vector<std::pair<int, Qt::KeyboardModifiers>> keys;
        for (const QString& selector : session.wc->commands()->selectors())
            for (const QKeySequence& sequence : session.wc->commands()->action(selector)->shortcuts())
                if (!sequence.isEmpty())
                    keys.emplace_back(sequence[0].key(), sequence[0].keyboardModifiers());
        for (const int key : {Qt::Key_Tab, Qt::Key_Backtab, Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape, Qt::Key_Up, Qt::Key_Down,
                              Qt::Key_Left, Qt::Key_Right, Qt::Key_PageUp, Qt::Key_PageDown, Qt::Key_Home, Qt::Key_End,
                              Qt::Key_Delete, Qt::Key_Backspace, Qt::Key_Space, Qt::Key_F1, Qt::Key_F2, Qt::Key_1, Qt::Key_2})
            for (const Qt::KeyboardModifiers modifiers : {Qt::KeyboardModifiers(Qt::NoModifier), Qt::KeyboardModifiers(Qt::ShiftModifier),
                                                          Qt::KeyboardModifiers(Qt::ControlModifier), Qt::KeyboardModifiers(Qt::AltModifier)})
                keys.emplace_back(key, modifiers);
        std::vector<Way> ways;
        for (const auto& [key, modifiers] : keys)
            ways.push_back({QStringLiteral("key ") + QKeySequence(QKeyCombination(modifiers, Qt::Key(key))).toString(),
                            [key, modifiers](FieldSession&, QLineEdit* field) { QTest::keyClick(field, Qt::Key(key), modifiers); },
                            // Escape, and the field's own Undo, put back what it showed.
                            (key == Qt::Key_Escape && modifiers == Qt::NoModifier)
                                || QKeySequence::keyBindings(QKeySequence::Undo)
                                       .contains(QKeySequence(QKeyCombination(modifiers, Qt::Key(key))))});
        return ways;
    });
}

// A click and a double click at points spread over each pane, the toolbar and the menu bar: the
// outline's rows, the canvas and its elements, the timeline's rows and ruler, the inspector's
// fields and buttons, the mode switch.
TEST(ZLDTypedValueWaysOutClicks, EveryClickThatLeavesTheFieldLandsTheTypedValueFirst)
{
    runWays("clicks", [](FieldSession& session) {
        const std::vector<std::pair<QString, std::function<QWidget*(FieldSession&)>>> areas = {
            {QStringLiteral("outline"), [](FieldSession& s) { return s.wc->documentSplitView()->elementsVC()->paneWidget(); }},
            {QStringLiteral("canvas"), [](FieldSession& s) { return s.wc->documentSplitView()->editorVC()->paneWidget(); }},
            {QStringLiteral("inspector"), [](FieldSession& s) { return s.wc->documentSplitView()->propertiesVC()->paneWidget(); }},
            {QStringLiteral("timeline"), [](FieldSession& s) { return s.wc->documentSplitView()->timelineVC()->paneWidget(); }},
            {QStringLiteral("toolbar"), [](FieldSession& s) -> QWidget* { return s.wc->toolbar(); }},
            {QStringLiteral("menu bar"), [](FieldSession& s) -> QWidget* { return s.wc->window()->menuBar(); }},
        };
        std::vector<Way> ways;
        for (const auto& [area, widgetOf] : areas) {
            const bool thin = area == QStringLiteral("toolbar") || area == QStringLiteral("menu bar");
            const std::vector<double> xs = thin ? std::vector<double>{0.03, 0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9, 0.97}
                                                : std::vector<double>{0.1, 0.35, 0.65, 0.9};
            const std::vector<double> ys = thin ? std::vector<double>{0.5} : std::vector<double>{0.08, 0.2, 0.4, 0.7, 0.92};
            for (const bool twice : {false, true})
                for (const double y : ys)
                    for (const double x : xs)
                        ways.push_back({QStringLiteral("%1 %2 at %3, %4").arg(twice ? "double click" : "click", area).arg(x).arg(y),
                                        [widgetOf, x, y, twice](FieldSession& s, QLineEdit*) {
                                            QWidget* pane = widgetOf(s);
                                            const QPoint at(int(x * pane->width()), int(y * pane->height()));
                                            clickAt(pane, at, false);
                                            if (twice)
                                                clickAt(pane, at, true);
                                        }});
        }
        return ways;
    });
}

} // namespace fieldtest
