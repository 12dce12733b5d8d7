// A value typed into a field of a document window and left open (no Return, no Tab, the focus
// still in the field) is part of what every command that reads or ends the document acts on:
// Save and Save As write it, the exports and Scale Canvas see it, Close and Quit ask about it, a
// terminating signal keeps it in the recovery copy. Escape drops the typing instead: the field
// shows its value again and nothing of it is applied later.
#include "tests/app/shell/ShellTestSupport.h"
#include "tests/app/shell/TypedFieldSession.h"

#include "app/inspector/TextPropertyPane.h"
#include "app/inspector/ZLDPropertyAnchorPointViewController.h"
#include "app/inspector/ZLDTypePropertyViewController.h"
#include "app/inspector/ZLPropertiesViewController.h"
#include "app/inspector/ZLPropertyCanvasSizeViewController.h"
#include "app/inspector/ZLPropertyPositionViewController.h"
#include "app/inspector/ZLPropertyRotateViewController.h"
#include "app/inspector/ZLScrubbyTextField.h"
#include "app/shell/ZLAppDelegate.h"
#include "app/shell/ZLDCommandRouter.h"
#include "app/shell/ZLDDocumentContentViewController.h"
#include "app/shell/ZLDRecoveryCopies.h"
#include "app/shell/ZLDWindow.h"
#include "app/shell/ZLDocumentController.h"
#include "app/ui/support/ZLDOpenPanel.h"
#include "kit/document/ZLDocument.h"
#include "kit/model/ZLCanvasElement.h"
#include "kit/model/ZLElementSelectionManager.h"
#include "kit/model/ZLProject.h"
#include "kit/model/ZLTextElement.h"
#include "platform/foundation/Console.h"
#include "platform/foundation/PackageWriter.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <numbers>
#include <optional>

using namespace shelltest;

namespace {

const QString kTypedLabel = QStringLiteral("Label");

// A project of one text element, saved as Typed.zaltro in `folder`; its path.
QString writeTypedValuesPackage(const QString& folder)
{
    const auto project = ZLProject::newProjectForDocument(nullptr);
    const auto text = ZLTextElement::create();
    text->setProject(project);
    text->setName(kTypedLabel);
    text->setString(QStringLiteral("Hello"));
    text->setFontSize(20);
    text->setSize(QSizeF(200, 60));
    text->setPosition(QPointF(100, 100));
    project->canvas()->insertSubelement(text, 0);
    // The canvas's class name field shows for a custom class only.
    project->canvas()->setClassType(ZLElementClassTypeCustom);
    return fieldtest::writeProjectPackage(project, QDir(folder).filePath(QStringLiteral("Typed.zaltro")));
}

std::shared_ptr<ZLTextElement> labelOf(const ZLProject& project)
{
    for (const auto& element : project.canvas()->subelements())
        if (element->name() == kTypedLabel || element->isText())
            return std::dynamic_pointer_cast<ZLTextElement>(element);
    return nullptr;
}

ZLPropertiesViewController* inspectorOf(ZLDWindowController& wc)
{
    return dynamic_cast<ZLPropertiesViewController*>(wc.documentSplitView()->propertiesVC());
}

// Selects the label (or nothing) and waits until the inspector shows the selection.
void selectForField(ZLDWindowController& wc, bool label)
{
    const auto document = wc.document();
    if (label)
        document->selectionManager()->selectElement(labelOf(*document->project()));
    else
        document->selectionManager()->deselectAllElements();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !inspectorOf(wc)->refreshIsScheduled(); }, 10000));
    testsupport::pumpEvents();
}

// Gives `field` the focus with its text selected, as a click does, and types `text` over it.
void typeOver(QWidget* field, const QString& text)
{
    ASSERT_TRUE(field);
    ASSERT_TRUE(field->isVisible());
    if (auto* scrubby = qobject_cast<ZLScrubbyTextField*>(field))
        scrubby->selectText();
    else
        field->setFocus(Qt::MouseFocusReason);
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(field, text);
    QCoreApplication::processEvents();
}

// A kind of field: how it is reached and typed into, and whether a project holds the typed value.
struct TypedField {
    const char* what;
    bool label; // a field of the selected label; otherwise of the canvas (nothing selected)
    QString typed;
    std::function<QWidget*(ZLDWindowController&)> field;
    std::function<bool(const ZLProject&)> holds;
    bool appliedAsTyped = false; // every key is applied at once (the text editor)
};

const std::vector<TypedField>& typedFields()
{
    static const std::vector<TypedField> fields = {
        {"element name (outline)", true, QStringLiteral("Renamed"),
         [](ZLDWindowController& wc) -> QWidget* {
             // Rename reaches the row once the outline shows the selection.
             const auto nameField = [&wc] {
                 auto* field = qobject_cast<QLineEdit*>(wc.window()->focusWidget());
                 return field && !qobject_cast<ZLScrubbyTextField*>(field) && !field->isReadOnly() ? field : nullptr;
             };
             EXPECT_TRUE(QTest::qWaitFor([&] {
                 wc.commands()->action(QStringLiteral("renameElement:"))->trigger();
                 return nameField() != nullptr;
             }, 5000));
             return nameField();
         },
         [](const ZLProject& p) {
             for (const auto& element : p.canvas()->subelements())
                 if (element->name() == QStringLiteral("Renamed"))
                     return true;
             return false;
         }},
        {"canvas width", false, QStringLiteral("2400"),
         [](ZLDWindowController& wc) -> QWidget* { return inspectorOf(wc)->canvasSizeVC()->widthField(); },
         [](const ZLProject& p) { return p.canvas()->size().width() == 2400.0; }},
        {"canvas class name", false, QStringLiteral("TypedButton"),
         [](ZLDWindowController& wc) -> QWidget* { return inspectorOf(wc)->typeVC()->typeNameTextField(); },
         [](const ZLProject& p) { return p.canvas()->customClassType() == QStringLiteral("TypedButton"); }},
        {"position x", true, QStringLiteral("900"),
         [](ZLDWindowController& wc) -> QWidget* { return inspectorOf(wc)->positionVC()->positionXField(); },
         [](const ZLProject& p) { return labelOf(p)->position().x() == 900.0; }},
        {"rotation", true, QStringLiteral("45"),
         [](ZLDWindowController& wc) -> QWidget* { return inspectorOf(wc)->rotateVC()->rotateField(); },
         [](const ZLProject& p) { return std::abs(labelOf(p)->zRotation() - std::numbers::pi / 4) < 1e-9; }},
        {"anchor x", true, QStringLiteral("0.25"),
         [](ZLDWindowController& wc) -> QWidget* { return inspectorOf(wc)->anchorVC()->anchorXField(); },
         [](const ZLProject& p) { return labelOf(p)->anchorPoint().x() == 0.25; }},
        {"text size", true, QStringLiteral("40"),
         [](ZLDWindowController& wc) -> QWidget* { return inspectorOf(wc)->textVC()->textSizeField(); },
         [](const ZLProject& p) { return labelOf(p)->fontSize() == 40.0; }},
        {"text editor", true, QStringLiteral("Typed"),
         [](ZLDWindowController& wc) -> QWidget* { return inspectorOf(wc)->textVC()->textView(); },
         [](const ZLProject& p) { return labelOf(p)->string() == QStringLiteral("Typed"); }, true},
    };
    return fields;
}

// Whether the package at `path` holds the typed value of `kind`; false when it cannot be read.
bool packageHolds(const QString& path, const TypedField& kind)
{
    const auto document = ZLDocument::create();
    try {
        document->readFromURL(path, ZLDocumentController::documentTypeName());
    } catch (const std::exception&) {
        return false;
    }
    const bool holds = kind.holds(*document->project());
    document->close();
    return holds;
}

// The application launched on `package`, with its one document window up and active.
struct TypedSession {
    explicit TypedSession(const QString& package)
    {
        delegate.setQuitHandler([this] { ++quits; });
        delegate.applicationDidFinishLaunching({package});
        ZLDocumentController& documents = ZLDocumentController::shared();
        EXPECT_EQ(documents.documents().size(), 1u);
        if (documents.documents().empty())
            return;
        document = documents.documents().front();
        wc = documents.windowControllerOf(document);
        EXPECT_TRUE(wc && wc->window() && QTest::qWaitForWindowActive(wc->window()));
    }
    ~TypedSession() { closeAllDocuments(); }
    bool up() const { return wc && wc->window(); }

    ZLAppDelegate delegate;
    int quits = 0;
    std::shared_ptr<ZLDocument> document;
    ZLDWindowController* wc = nullptr;
};

struct TypedValueScope {
    TypedValueScope()
    {
        clearSettings();
        removeRecoveryPlaces();
    }
    ~TypedValueScope()
    {
        testsupport::pumpEvents();
        closeAllDocuments();
        ZLDocumentController::setSaveChooser(nullptr);
        ZLDOpenPanel::setChooser(nullptr);
        ZLDWindowController::setExportSheetMaker(nullptr);
        ZLDWindowController::setScaleCanvasSheetMaker(nullptr);
        removeRecoveryPlaces();
        clearSettings();
    }
    static void removeRecoveryPlaces()
    {
        for (const QString& place : ZLDRecoveryCopies::folders())
            QDir(place).removeRecursively();
    }
};

// A window on a fresh package of the label, its questions scripted.
struct TypedWindow {
    TypedValueScope scope;
    ScriptedAlerts alerts;
    QTemporaryDir folder;
    QString package = writeTypedValuesPackage(QFileInfo(folder.path()).canonicalFilePath());
    TypedSession session{package};
};

} // namespace

// One row per command. A row types into a field and runs the command with the typed text still
// open in it, for kinds of field in turn: on one window while the command keeps the document
// open, on a window each where it ends the document. Every kind goes through every command that
// only reads the document; the saves share the kinds out among them, and so do the commands that
// end the document, so that every kind is saved and every kind is ended by one of them.
TEST(ZLDTypedValueCommands, EveryCommandThatReadsOrEndsTheDocumentTakesTheTypedValue)
{
    enum class Command { Save, SaveAs, Export, ExportHTML, ScaleCanvas, CloseSaving, QuitSaving, QuitNotSaving, Signal };
    const struct {
        const char* what;
        Command command;
        std::vector<int> answers; // to "Do you want to save the changes…": 0 Save, 1 Cancel, 2 Don't Save
        bool asked;               // the question was asked
        bool packageHolds;        // the project's package (or the Save As package) holds the value
        bool copyHolds;           // a recovery copy holds it
        bool quits;
        // Rows that write packages or end the document share the kinds out: of `share` rows, this
        // one takes every kind whose number modulo `share` is `turn`.
        std::size_t share;
        std::size_t turn;
    } cases[] = {
        {"Save", Command::Save, {}, false, true, false, false, 2, 0},
        {"Save As", Command::SaveAs, {}, false, true, false, false, 2, 1},
        {"Export…", Command::Export, {}, false, false, false, false, 1, 0},
        {"Export HTML…", Command::ExportHTML, {}, false, false, false, false, 1, 0},
        {"Scale Canvas…", Command::ScaleCanvas, {}, false, false, false, false, 1, 0},
        {"Close (the window's close button), saving", Command::CloseSaving, {0}, true, true, false, false, 4, 0},
        {"Quit, saving", Command::QuitSaving, {0}, true, true, false, true, 4, 1},
        {"Quit, not saving", Command::QuitNotSaving, {2}, true, false, false, true, 4, 2},
        {"SIGTERM", Command::Signal, {}, false, false, true, true, 4, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const bool ends = c.command >= Command::CloseSaving;
        const TypedValueScope scope;
        ScriptedAlerts alerts;
        QTemporaryDir folder;
        const QString root = QFileInfo(folder.path()).canonicalFilePath();
        const QString package = writeTypedValuesPackage(root);
        std::unique_ptr<TypedSession> session;
        int kindNumber = 0;
        for (const TypedField& kind : typedFields()) {
            SCOPED_TRACE(kind.what);
            if (std::size_t(&kind - typedFields().data()) % c.share != c.turn)
                continue;
            if (ends || !session) {
                session.reset();
                TypedValueScope::removeRecoveryPlaces();
                alerts.shown.clear();
                QDir(package).removeRecursively();
                writeTypedValuesPackage(root);
                session = std::make_unique<TypedSession>(package);
            }
            ASSERT_TRUE(session->up());
            ZLDWindowController& wc = *session->wc;
            const std::shared_ptr<ZLDocument> document = session->document;
            const QString savedAs = QDir(root).filePath(QStringLiteral("Elsewhere %1.zaltro").arg(++kindNumber));
            const size_t alertsBefore = alerts.shown.size();

            selectForField(wc, kind.label);
            typeOver(kind.field(wc), kind.typed);
            if (!kind.appliedAsTyped) {
                ASSERT_FALSE(kind.holds(*document->project())) << "the typed text is still open in the field";
            }
            // What the command finds in the document as it begins: where it asks (a chooser, a
            // sheet, the question) and, for the others, as it returns.
            std::optional<bool> seen;
            const auto see = [&] {
                if (!seen)
                    seen = kind.holds(*document->project());
            };
            ZLDocumentController::setSaveChooser([&](const QString&) {
                see();
                return savedAs;
            });
            ZLDOpenPanel::setChooser([&](const ZLDOpenPanel::Options&) {
                see();
                return QStringList();
            });
            ZLDWindowController::setExportSheetMaker([&](ZLDWindowController&) -> QDialog* {
                see();
                return nullptr;
            });
            ZLDWindowController::setScaleCanvasSheetMaker([&](ZLDWindowController&) -> QDialog* {
                see();
                return nullptr;
            });
            alerts.whileShown = [&](const platform::Alert&) { see(); };
            for (const int answer : c.answers)
                alerts.answer(answer);
            {
                const platform::console::Capture console;
                switch (c.command) {
                case Command::Save:
                    wc.commands()->action(QStringLiteral("saveDocument:"))->trigger();
                    break;
                case Command::SaveAs:
                    wc.commands()->action(QStringLiteral("saveDocumentAs:"))->trigger();
                    break;
                case Command::Export:
                    wc.commands()->action(QStringLiteral("exportGeneratedCode:"))->trigger();
                    break;
                case Command::ExportHTML:
                    wc.commands()->action(QStringLiteral("exportHTML"))->trigger();
                    break;
                case Command::ScaleCanvas:
                    wc.commands()->action(QStringLiteral("presentScaleCanvasUI"))->trigger();
                    break;
                case Command::CloseSaving:
                    wc.window()->close();
                    break;
                case Command::QuitSaving:
                case Command::QuitNotSaving:
                    session->delegate.terminate();
                    break;
                case Command::Signal:
                    session->delegate.applicationWillTerminateOnSignal(SIGTERM);
                    break;
                }
                see();
                testsupport::pumpEvents();
            }

            EXPECT_EQ(seen, std::optional<bool>(true)) << "what the command found in the document";
            EXPECT_EQ(alerts.shown.size() - alertsBefore, c.asked ? 1u : 0u) << "the question about unsaved changes";
            EXPECT_EQ(packageHolds(c.command == Command::SaveAs ? savedAs : package, kind), c.packageHolds) << "the package";
            // (While the document stays open, the keeper may copy it whenever it is edited.)
            const auto copies = ZLDRecoveryCopies::pendingCopies();
            if (ends) {
                EXPECT_EQ(copies.size(), c.copyHolds ? 1u : 0u) << "the recovery copies";
            }
            if (c.copyHolds && !copies.empty()) {
                EXPECT_TRUE(packageHolds(copies.front().package, kind)) << "the recovery copy";
            }
            EXPECT_EQ(session->quits, c.quits ? 1 : 0);
        }
    }
}

// Escape in a field puts back what it showed before the typing (in a number field typed into
// again after a Return: the value Return committed); the focus leaving it and a save later apply
// nothing of the typing.
TEST(ZLDTypedValueCommands, EscapePutsBackWhatTheFieldShowedAndNothingOfTheTypingIsAppliedLater)
{
    for (const bool afterAReturn : {false, true}) {
        SCOPED_TRACE(afterAReturn ? "typed again after a Return" : "typed once");
        TypedWindow window;
        TypedSession& session = window.session;
        ScriptedAlerts& alerts = window.alerts;
        const QString& package = window.package;
        ASSERT_TRUE(session.up());
        ZLDWindowController& wc = *session.wc;
        const std::shared_ptr<ZLDocument> document = session.document;
        for (const TypedField& kind : typedFields()) {
            SCOPED_TRACE(kind.what);
            if (kind.appliedAsTyped)
                continue;
            selectForField(wc, kind.label);
            QPointer<QLineEdit> field = qobject_cast<QLineEdit*>(kind.field(wc));
            ASSERT_TRUE(field);
            if (afterAReturn && !qobject_cast<ZLScrubbyTextField*>(field.data()))
                continue;
            if (afterAReturn) {
                typeOver(field, kind.typed);
                QTest::keyClick(field, Qt::Key_Return);
                testsupport::pumpEvents();
                ASSERT_TRUE(kind.holds(*document->project()));
            }
            const QString shown = field->text();
            const std::uint64_t changes = document->changeCount();

            typeOver(field, QStringLiteral("77"));
            QTest::keyClick(field, Qt::Key_Escape);
            EXPECT_EQ(field->text(), shown) << "the field shows its value again";
            field->clearFocus();
            testsupport::pumpEvents();
            EXPECT_EQ(document->changeCount(), changes) << "nothing applied as the focus left";
            wc.commands()->action(QStringLiteral("saveDocument:"))->trigger();
            testsupport::pumpEvents();

            ASSERT_TRUE(field);
            EXPECT_EQ(field->text(), shown);
            EXPECT_EQ(packageHolds(package, kind), afterAReturn) << "only what Return committed is saved";
            if (!afterAReturn) {
                EXPECT_FALSE(document->isDocumentEdited());
            }
            EXPECT_TRUE(alerts.shown.empty());
        }
    }
}

// A change and a save in one turn of the event loop (no events handled between them): a value
// typed into each kind of field and left open, or an edit of the model itself. The save marks
// the state it wrote, so the title shows no unsaved changes, Close asks nothing, and the package
// holds the change.
TEST(ZLDTypedValueCommands, AChangeAndASaveInOneTurnLeaveTheDocumentSaved)
{
    std::vector<std::pair<std::string, std::function<void(ZLDWindowController&)>>> changes;
    for (const TypedField& kind : typedFields())
        changes.emplace_back(std::string("typed into ") + kind.what, [&kind](ZLDWindowController& wc) {
            selectForField(wc, kind.label);
            typeOver(kind.field(wc), kind.typed);
        });
    changes.emplace_back("the label moved by the model", [](ZLDWindowController& wc) {
        labelOf(*wc.document()->project())->setPosition(QPointF(900, 100));
    });
    for (std::size_t c = 0; c < changes.size(); ++c) {
        const auto& [what, change] = changes[c];
        SCOPED_TRACE(what);
        TypedWindow window;
        ASSERT_TRUE(window.session.up());
        TypedSession& session = window.session;
        ScriptedAlerts& alerts = window.alerts;
        const QString& package = window.package;
        ZLDWindowController& wc = *session.wc;
        const QByteArray read = shelltest::folderDigest(package);
        {
            const platform::console::Capture console;
            change(wc);
            wc.commands()->action(QStringLiteral("saveDocument:"))->trigger();
        }
        testsupport::pumpEvents();
        EXPECT_NE(shelltest::folderDigest(package), read) << "the package holds the change";
        EXPECT_FALSE(session.document->isDocumentEdited());
        EXPECT_FALSE(wc.window()->isWindowModified()) << "the title's unsaved mark";
        if (c < typedFields().size()) {
            EXPECT_TRUE(packageHolds(package, typedFields()[c]));
        }
        wc.window()->close();
        testsupport::pumpEvents();
        EXPECT_TRUE(alerts.shown.empty()) << "Close asks nothing";
        EXPECT_TRUE(ZLDocumentController::shared().documents().empty());
    }
}
