// The project file dialog, driven as the user drives it: a name typed in the name field and
// Save or Open pressed, or the project folder entered (a double click, a typed path). A project
// folder is one document: it is chosen, never entered, and replacing one is asked first.
#include "app/ui/support/ZLDPackageFileDialog.h"

#include "app/ui/support/ZLDFileDialogFolder.h"
#include "app/ui/support/ZLDOpenPanel.h"
#include "platform/foundation/Alert.h"
#include "platform/foundation/UserDefaults.h"
#include "tests/support/TestSupport.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace {

// Answers every alert with `answer` and keeps what was asked.
class PackageDialogAlerts {
public:
    explicit PackageDialogAlerts(int answer)
    {
        m_previous = platform::alerts::setPresenter([this, answer](const platform::Alert& alert) {
            asked.append(alert.messageText);
            platform::AlertResponse response;
            response.button = answer;
            return response;
        });
    }
    ~PackageDialogAlerts() { platform::alerts::setPresenter(m_previous); }
    QStringList asked;

private:
    platform::alerts::Presenter m_previous;
};

} // namespace

TEST(ZLDPackageFileDialog, AProjectIsChosenAsOneDocumentNeverEntered)
{
    enum class How { Type, Enter };
    struct Case {
        const char* what;
        QFileDialog::AcceptMode mode;
        How how;
        QString input;         // typed name, or the folder entered (relative)
        int answer;            // to "replace?"
        bool accepted;
        QString chosen;        // relative; empty: nothing
        QString asked;         // the question, empty when none
    };
    const QString replace = QStringLiteral("“T.zaltro” already exists. Do you want to replace it?");
    const Case cases[] = {
        {"Save, typed without the extension, replaced", QFileDialog::AcceptSave, How::Type, "T", 1, true, "T.zaltro", replace},
        {"Save, typed with the extension, replaced", QFileDialog::AcceptSave, How::Type, "T.zaltro", 1, true, "T.zaltro", replace},
        {"Save, typed, not replaced", QFileDialog::AcceptSave, How::Type, "T", 0, false, {}, replace},
        {"Save, the project entered, replaced", QFileDialog::AcceptSave, How::Enter, "T.zaltro", 1, true, "T.zaltro", replace},
        {"Save, a folder inside the project entered", QFileDialog::AcceptSave, How::Enter, "T.zaltro/images", 0, false, {}, replace},
        {"Save, a new name", QFileDialog::AcceptSave, How::Type, "New", 0, true, "New.zaltro", {}},
        {"Open, typed without the extension", QFileDialog::AcceptOpen, How::Type, "T", 0, true, "T.zaltro", {}},
        {"Open, the project entered", QFileDialog::AcceptOpen, How::Enter, "T.zaltro", 0, true, "T.zaltro", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir folder;
        const QString root = QFileInfo(folder.path()).canonicalFilePath();
        ASSERT_TRUE(QDir(root).mkpath(QStringLiteral("T.zaltro/images")));
        PackageDialogAlerts alerts(c.answer);
        ZLDPackageFileDialog dialog(nullptr, QStringLiteral("Choose"), root);
        dialog.setAcceptMode(c.mode);
        if (c.mode == QFileDialog::AcceptSave) {
            dialog.setFileMode(QFileDialog::AnyFile);
            dialog.setDefaultSuffix(QStringLiteral("zaltro"));
        } else {
            dialog.setFileMode(QFileDialog::Directory);
        }
        dialog.open();
        ASSERT_TRUE(testsupport::pumpEventsUntil([&] { return dialog.isVisible(); }));
        if (c.how == How::Type) {
            auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            ASSERT_TRUE(name);
            name->setText(c.input);
            dialog.accept();
        } else {
            dialog.setDirectory(QDir(root).filePath(c.input));
        }
        testsupport::pumpEventsUntil([&] { return !dialog.isVisible(); }, 500);
        testsupport::pumpEvents();
        EXPECT_EQ(dialog.result() == QDialog::Accepted, c.accepted);
        if (c.accepted) {
            EXPECT_EQ(dialog.chosenPaths(), QStringList{QDir(root).filePath(c.chosen)});
        }
        EXPECT_EQ(QDir::cleanPath(dialog.directory().absolutePath()), root) << "never inside the project";
        EXPECT_EQ(alerts.asked, c.asked.isEmpty() ? QStringList() : QStringList{c.asked});
        dialog.close();
    }
}

// A double quote is part of a typed name, not the mark of a list of names, where one item is
// chosen: the name is saved or chosen as typed, in the folder typed, never another name in the
// folder on show. A list of quoted names keeps the dialog's own reading.
TEST(ZLDPackageFileDialog, ATypedNameWithQuotesChoosesThatName)
{
    struct Case {
        const char* what;
        QFileDialog::FileMode mode;
        QString typed;          // relative to the folder on show, or from the temporary folder's root ("/")
        bool accepted;
        QString chosen;         // relative
        QString asked;          // the alert, empty when none
    };
    const QString quoted = QStringLiteral("it's \"q\" dir");
    const Case cases[] = {
        {"Save, a name with quotes", QFileDialog::AnyFile, "My \"Best\" Clip", true, "shown/My \"Best\" Clip.zaltro", {}},
        {"Save, into a folder with quotes", QFileDialog::AnyFile, "/" + quoted + "/Name", true, quoted + "/Name.zaltro", {}},
        {"Save, a list of one quoted name", QFileDialog::AnyFile, "\"New\"", true, "shown/New.zaltro", {}},
        {"Export folder with quotes", QFileDialog::Directory, "/" + quoted, true, quoted, {}},
        {"Export folder with quotes that is not there", QFileDialog::Directory, "/it's \"r\" dir", false, {},
         QStringLiteral("“it's \"r\" dir” can’t be found.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir folder;
        const QString root = QFileInfo(folder.path()).canonicalFilePath();
        // The folder on show holds a folder named as the quoted part of each name.
        for (const char* made : {"shown/q", "shown/Best", "shown/r", "it's \"q\" dir"})
            ASSERT_TRUE(QDir(root).mkpath(QString::fromUtf8(made)));
        PackageDialogAlerts alerts(0);
        const QString shown = QDir(root).filePath(QStringLiteral("shown"));
        ZLDPackageFileDialog dialog(nullptr, QStringLiteral("Choose"), shown);
        dialog.setFileMode(c.mode);
        if (c.mode == QFileDialog::AnyFile) {
            dialog.setAcceptMode(QFileDialog::AcceptSave);
            dialog.setDefaultSuffix(QStringLiteral("zaltro"));
        } else {
            dialog.setChoosesProjects(false);
        }
        dialog.open();
        ASSERT_TRUE(testsupport::pumpEventsUntil([&] { return dialog.isVisible(); }));
        auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_TRUE(name);
        // Typed into the field that has the keyboard (the list's selection then leaves it be).
        dialog.activateWindow();
        ASSERT_TRUE(testsupport::pumpEventsUntil([&] { return dialog.isActiveWindow(); }));
        name->setFocus();
        name->setText(c.typed.startsWith(u'/') ? root + c.typed : c.typed);
        dialog.accept();
        testsupport::pumpEventsUntil([&] { return !dialog.isVisible(); }, 500);
        EXPECT_EQ(dialog.result() == QDialog::Accepted, c.accepted);
        if (c.accepted) {
            EXPECT_EQ(dialog.chosenPaths().join(u'\n').toStdString(), QDir(root).filePath(c.chosen).toStdString());
        }
        EXPECT_EQ(alerts.asked.join(u'\n').toStdString(), c.asked.toStdString());
        dialog.close();
    }
}

// Typing the name of a project to save over, the Save button says Save, not Open as the dialog
// says for a folder (which Save enters).
TEST(ZLDPackageFileDialog, TheSaveButtonSaysSaveForAProject)
{
    QTemporaryDir folder;
    const QString root = QFileInfo(folder.path()).canonicalFilePath();
    ASSERT_TRUE(QDir(root).mkpath(QStringLiteral("T.zaltro/images")));
    const struct {
        const char* typed;
        const char* label;
    } cases[] = {{"T.zaltro", "Save"}, {"T", "Save"}, {"New", "Save"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        ZLDPackageFileDialog dialog(nullptr, QStringLiteral("Save"), root);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setDefaultSuffix(QStringLiteral("zaltro"));
        dialog.open();
        ASSERT_TRUE(testsupport::pumpEventsUntil([&] { return dialog.isVisible(); }));
        auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        const auto* buttons = dialog.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
        ASSERT_TRUE(name && buttons && buttons->button(QDialogButtonBox::Save));
        name->clear();
        name->setFocus();
        QTest::keyClicks(name, QString::fromUtf8(c.typed));
        testsupport::pumpEvents();
        EXPECT_EQ(buttons->button(QDialogButtonBox::Save)->text().remove(u'&'), QString::fromUtf8(c.label));
        dialog.close();
    }
}

TEST(ZLDPackageFileDialog, ADialogForOtherFilesRefusesAProjectAndWhatIsInside)
{
    QTemporaryDir folder;
    const QString root = QFileInfo(folder.path()).canonicalFilePath();
    ASSERT_TRUE(QDir(root).mkpath(QStringLiteral("T.zaltro/images")));
    PackageDialogAlerts alerts(0);
    ZLDPackageFileDialog dialog(nullptr, QStringLiteral("Export"), root);
    dialog.setChoosesProjects(false);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.open();
    ASSERT_TRUE(testsupport::pumpEventsUntil([&] { return dialog.isVisible(); }));
    dialog.setDirectory(QDir(root).filePath(QStringLiteral("T.zaltro/images")));
    testsupport::pumpEvents();
    EXPECT_EQ(QDir::cleanPath(dialog.directory().absolutePath()), root);
    dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(QStringLiteral("T.zaltro"));
    dialog.accept();
    testsupport::pumpEvents();
    EXPECT_TRUE(dialog.isVisible()) << "a project is no export folder";
    EXPECT_EQ(alerts.asked, QStringList{QStringLiteral("“T.zaltro” is a project.")});
    dialog.close();
}

// Save As of a saved project starts at the project itself: the dialog shows its folder, with the
// project's name to type over.
TEST(ZLDPackageFileDialog, StartingAtAProjectShowsItsFolder)
{
    QTemporaryDir folder;
    const QString root = QFileInfo(folder.path()).canonicalFilePath();
    ASSERT_TRUE(QDir(root).mkpath(QStringLiteral("T.zaltro/images")));
    for (const QString& start : {QStringLiteral("T.zaltro"), QStringLiteral("T.zaltro/images")}) {
        ZLDPackageFileDialog dialog(nullptr, QStringLiteral("Save"), QDir(root).filePath(start));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        EXPECT_EQ(QDir::cleanPath(dialog.directory().absolutePath()), root) << start.toStdString();
        EXPECT_EQ(dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->text(), QStringLiteral("T.zaltro"));
    }
}

// Save As started at a project that is still there, with another name typed as a whole path over
// the one shown: the typed name is saved, never the project the list has selected.
TEST(ZLDPackageFileDialog, ATypedPathSavesThatNameNotTheSelectedProject)
{
    struct Case {
        const char* what;
        QString typed;          // from the temporary folder's root
        QString chosen;         // relative
    };
    const Case cases[] = {
        {"a new name with the extension", "/Q.zaltro", "Q.zaltro"},
        {"a new name without it", "/Q", "Q.zaltro"},
        {"a new name in another folder", "/other/Q.zaltro", "other/Q.zaltro"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir folder;
        const QString root = QFileInfo(folder.path()).canonicalFilePath();
        ASSERT_TRUE(QDir(root).mkpath(QStringLiteral("T.zaltro/images")));
        ASSERT_TRUE(QDir(root).mkpath(QStringLiteral("other")));
        PackageDialogAlerts alerts(1);
        ZLDPackageFileDialog dialog(nullptr, QStringLiteral("Save"), QDir(root).filePath(QStringLiteral("T.zaltro")));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setDefaultSuffix(QStringLiteral("zaltro"));
        dialog.open();
        ASSERT_TRUE(testsupport::pumpEventsUntil([&] { return dialog.isVisible(); }));
        ASSERT_TRUE(testsupport::pumpEventsUntil([&] { return !dialog.selectedFiles().isEmpty(); }));
        auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_TRUE(name);
        name->setText(root + c.typed);
        dialog.accept();
        testsupport::pumpEventsUntil([&] { return !dialog.isVisible(); }, 500);
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(dialog.chosenPaths().join(u'\n').toStdString(), QDir(root).filePath(c.chosen).toStdString());
        EXPECT_EQ(alerts.asked.join(u'\n').toStdString(), "") << "nothing to replace";
        dialog.close();
    }
}

namespace {

// The project dialogs as the application makes them: Save As (the project save chooser), Open
// (the open panel choosing projects) and an export folder chooser (the open panel, where a
// project is no folder to export into).
enum class ProjectDialog { Save, Open, Export };

// One user action on the real widgets: a click, a double click or a keyboard selection of a row
// (by its name), the name field cleared and a name typed, Enter where the keyboard is, or a
// click of the dialog's own Save/Open button.
enum class Act { Click, DoubleClick, KeyboardSelect, Type, Enter, Press, Back, Forward, BackKey };
struct Step {
    Act act;
    const char* text = "";
};

// The view of the folder on show: the list, or the table of details (they share one selection).
QAbstractItemView* dialogList(QFileDialog& dialog)
{
    return dialog.findChild<QAbstractItemView*>(dialog.viewMode() == QFileDialog::Detail ? QStringLiteral("treeView")
                                                                                        : QStringLiteral("listView"));
}

QModelIndex rowNamed(QFileDialog& dialog, const QString& name)
{
    auto* files = dialog.findChild<QFileSystemModel*>();
    return files ? files->index(dialog.directory().absoluteFilePath(name)) : QModelIndex();
}

void perform(QFileDialog& dialog, const Step& step)
{
    QAbstractItemView* list = dialogList(dialog);
    auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_TRUE(list && name);
    // The dialog has the keyboard again once the list of completions of a typed name has gone.
    dialog.activateWindow();
    ASSERT_TRUE(testsupport::pumpEventsUntil([&] { return dialog.isActiveWindow(); }));
    const QString text = QString::fromUtf8(step.text);
    // A folder just entered is listed a moment later.
    if (step.act == Act::Click || step.act == Act::DoubleClick)
        EXPECT_TRUE(testsupport::pumpEventsUntil([&] { return list->visualRect(rowNamed(dialog, text)).isValid(); })) << "row " << step.text;
    if (step.act == Act::KeyboardSelect)
        EXPECT_TRUE(testsupport::pumpEventsUntil([&] { return !dialog.directory().entryList({text + u'*'}, QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty()
                                                          && list->visualRect(rowNamed(dialog, dialog.directory().entryList({text + u'*'}, QDir::AllEntries | QDir::NoDotAndDotDot).front())).isValid(); }));
    const QPoint row = list->visualRect(rowNamed(dialog, text)).center();
    // A press gives the list the keyboard, as a click from the window system does; the second
    // click of a double click arrives as a double-click event.
    switch (step.act) {
    case Act::Click:
        list->setFocus(Qt::MouseFocusReason);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row);
        break;
    case Act::DoubleClick:
        list->setFocus(Qt::MouseFocusReason);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, row);
        break;
    case Act::KeyboardSelect:
        list->setFocus();
        // A search of its own, not the end of one typed a moment before.
        list->keyboardSearch(QString());
        QTest::keyClicks(list, text);
        break;
    case Act::Type:
        name->setFocus();
        name->selectAll();
        QTest::keyClick(name, Qt::Key_Backspace);
        QTest::keyClicks(name, text);
        // The list of completions goes, as it does at a click elsewhere.
        if (name->completer() && name->completer()->popup())
            name->completer()->popup()->hide();
        break;
    case Act::Enter:
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        break;
    case Act::Back:
    case Act::Forward: {
        auto* button = dialog.findChild<QToolButton*>(step.act == Act::Back ? QStringLiteral("backButton") : QStringLiteral("forwardButton"));
        ASSERT_TRUE(button);
        QTest::mouseClick(button, Qt::LeftButton);
        break;
    }
    case Act::BackKey: {
        list->setFocus();
        QTest::keyClick(list, Qt::Key_Left, Qt::AltModifier);
        // The key is the Back button's shortcut, which shows the button pressed for a moment.
        const auto* back = dialog.findChild<QToolButton*>(QStringLiteral("backButton"));
        EXPECT_TRUE(back && testsupport::pumpEventsUntil([back] { return !back->isDown(); }));
        break;
    }
    case Act::Press: {
        const auto* buttons = dialog.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
        QPushButton* accept = buttons ? buttons->button(dialog.acceptMode() == QFileDialog::AcceptSave ? QDialogButtonBox::Save
                                                                                                          : QDialogButtonBox::Open)
                                      : nullptr;
        ASSERT_TRUE(accept);
        QTest::mouseClick(accept, Qt::LeftButton);
        break;
    }
    }
    testsupport::pumpEvents();
    testsupport::pumpEvents();
}

// What came of a run of steps: what was chosen, or the folder the dialog still shows, then each
// alert asked; and what the name field showed before the last step.
struct DialogRun {
    QString told;
    QString fieldBeforeLast;
};

// Runs the steps in the dialog shown over `root`, which holds the projects T and U and the
// folder F, its folder shown as a list or a table of details.
DialogRun runProjectDialog(ProjectDialog kind, QFileDialog::ViewMode view, const QString& root, const std::vector<Step>& steps,
                           int answer)
{
    PackageDialogAlerts alerts(answer);
    DialogRun run;
    QString stillShown;
    const auto drive = [&] {
        // The open panel's dialog deletes itself once closed.
        QPointer<ZLDPackageFileDialog> dialog;
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (auto* shown = qobject_cast<ZLDPackageFileDialog*>(window); shown && shown->isVisible())
                dialog = shown;
        }
        if (!dialog) {
            ADD_FAILURE() << "no dialog shown";
            return;
        }
        if (kind != ProjectDialog::Save)
            dialog->setDirectory(root);
        dialog->setViewMode(view);
        dialog->activateWindow();
        EXPECT_TRUE(testsupport::pumpEventsUntil([&] { return dialog->isActiveWindow(); }));
        EXPECT_TRUE(testsupport::pumpEventsUntil([&] {
            for (const char* row : {"T.zaltro", "U.zaltro", "F"}) {
                if (!dialogList(*dialog)->visualRect(rowNamed(*dialog, QString::fromUtf8(row))).isValid())
                    return false;
            }
            return true;
        })) << "the rows are shown";
        for (size_t i = 0; i < steps.size() && dialog && dialog->isVisible(); ++i) {
            if (i + 1 == steps.size())
                run.fieldBeforeLast = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->text();
            perform(*dialog, steps[i]);
        }
        if (dialog && dialog->isVisible()) {
            // The open panel opens in a folder of its own before it is moved to `root`.
            const QString shown = QDir(root).relativeFilePath(dialog->directory().absolutePath());
            stillShown = QStringLiteral("open in ") + (shown.startsWith(QStringLiteral("..")) ? QStringLiteral("elsewhere") : shown);
            // The rows on show are those of the folder the dialog is in, never a project's inside.
            const QString listed = dialogList(*dialog)->rootIndex().data(QFileSystemModel::FilePathRole).toString();
            if (QDir::cleanPath(listed) != QDir::cleanPath(dialog->directory().absolutePath()))
                stillShown += QStringLiteral(", listing ") + QDir(root).relativeFilePath(listed);
            dialog->reject();
        }
    };
    QStringList chosen;
    if (kind == ProjectDialog::Save) {
        QTimer::singleShot(0, drive);
        const QString saved = ZLDPackageFileDialog::chooseProjectSaveLocation(nullptr, QDir(root).filePath(QStringLiteral("Untitled.zaltro")));
        if (!saved.isEmpty())
            chosen.append(saved);
    } else {
        ZLDOpenPanel::Options options = ZLDOpenPanel::exportFolderOptions();
        if (kind == ProjectDialog::Open) {
            options.message = QStringLiteral("Choose a project:");
            options.choosesProjects = true;
        }
        bool ended = false;
        ZLDOpenPanel::begin(nullptr, options, [&](const QStringList& paths) {
            chosen = paths;
            ended = true;
        });
        testsupport::pumpEvents();
        drive();
        EXPECT_TRUE(testsupport::pumpEventsUntil([&] { return ended; }));
        platform::UserDefaults::standard().removeObjectForKey(ZLDFileDialogFolder::lastFolderKey());
    }
    QStringList told;
    for (const QString& path : chosen)
        told.append(QStringLiteral("chose ") + QDir(root).relativeFilePath(path));
    if (!stillShown.isEmpty())
        told.append(stillShown);
    if (told.isEmpty())
        told.append(QStringLiteral("nothing"));
    for (const QString& asked : alerts.asked)
        told.append(QStringLiteral("asked ") + asked);
    run.told = told.join(QStringLiteral("; "));
    return run;
}

} // namespace

// Ordinary clicks, double clicks, typing and Enter in the three project dialogs, in both orders
// of a click on a row and a typed name. The field shows what the dialog will choose: a click or
// a keyboard selection of a project row puts its name there (as the dialog does for a file, and
// a folder chooser for a folder), and a name typed after it decides. A folder clicked after a
// name was typed is entered, as the dialog does for any folder. Each row is what the build before
// the typed-path mend did, except where `before` says what it did then.
TEST(ZLDPackageFileDialog, OrdinaryActionsChooseWhatTheNameFieldShows)
{
    const Step clickT{Act::Click, "T.zaltro"}, clickF{Act::Click, "F"}, press{Act::Press}, enter{Act::Enter};
    const QString replaceT = QStringLiteral("asked “T.zaltro” already exists. Do you want to replace it?");
    const QString replaceU = QStringLiteral("asked “U.zaltro” already exists. Do you want to replace it?");
    const QString projectT = QStringLiteral("asked “T.zaltro” is a project.");
    struct Case {
        const char* what;
        ProjectDialog kind;
        std::vector<Step> steps;
        int answer;             // to every alert: 1 replaces, 0 cancels, noAnswer ends it unanswered
        QString told;
        QString field;          // before the last step
        QString before = {};    // what the build before did, where it differs
    };
    const int noAnswer = platform::AlertResponse::noAnswer;
    const std::vector<Case> cases = {
        {"Save: the suggested name", ProjectDialog::Save, {press}, 1, "chose Untitled.zaltro", "Untitled.zaltro"},
        {"Save: T clicked over the suggested name", ProjectDialog::Save, {clickT, press}, 1, "chose T.zaltro; " + replaceT, "T.zaltro"},
        {"Save: T clicked, not replaced", ProjectDialog::Save, {clickT, press}, 0, "open in .; " + replaceT, "T.zaltro"},
        {"Save: T clicked, the question ended unanswered", ProjectDialog::Save, {clickT, press}, noAnswer, "open in .; " + replaceT, "T.zaltro"},
        {"Save: T clicked, Enter in the list", ProjectDialog::Save, {clickT, enter}, 1, "chose T.zaltro; " + replaceT, "T.zaltro",
         "the question asked twice"},
        {"Save: T selected by the keyboard", ProjectDialog::Save, {{Act::KeyboardSelect, "T"}, press}, 1, "chose T.zaltro; " + replaceT, "T.zaltro"},
        {"Save: T clicked, then a name typed", ProjectDialog::Save, {clickT, {Act::Type, "New"}, press}, 1, "chose New.zaltro", "New"},
        {"Save: a name typed, then T clicked", ProjectDialog::Save, {{Act::Type, "New"}, clickT, press}, 1, "chose T.zaltro; " + replaceT, "T.zaltro"},
        {"Save: T clicked, then U typed", ProjectDialog::Save, {clickT, {Act::Type, "U"}, enter}, 1, "chose U.zaltro; " + replaceU, "U"},
        {"Save: T double-clicked", ProjectDialog::Save, {{Act::DoubleClick, "T.zaltro"}}, 1, "chose T.zaltro; " + replaceT, "Untitled.zaltro",
         "the question asked twice"},
        {"Save: T double-clicked, not replaced", ProjectDialog::Save, {{Act::DoubleClick, "T.zaltro"}}, 0, "open in .; " + replaceT, "Untitled.zaltro",
         "the question asked twice"},
        {"Save: a name typed, Enter", ProjectDialog::Save, {{Act::Type, "New"}, enter}, 1, "chose New.zaltro", "New"},
        {"Save: T typed, Enter", ProjectDialog::Save, {{Act::Type, "T"}, enter}, 1, "chose T.zaltro; " + replaceT, "T"},
        {"Save: F clicked", ProjectDialog::Save, {clickF, press}, 1, "open in F", "Untitled.zaltro"},
        {"Save: a name typed, then F clicked", ProjectDialog::Save, {{Act::Type, "New"}, clickF, press}, 1, "open in F", "New"},
        {"Save: F double-clicked", ProjectDialog::Save, {{Act::DoubleClick, "F"}}, 1, "open in F", "Untitled.zaltro"},
        {"Save: T clicked, then F clicked", ProjectDialog::Save, {clickT, clickF, press}, 1, "open in F", "T.zaltro",
         "replaced T"},
        {"Open: T clicked", ProjectDialog::Open, {clickT, press}, 1, "chose T.zaltro", "T.zaltro"},
        {"Open: T double-clicked", ProjectDialog::Open, {{Act::DoubleClick, "T.zaltro"}}, 1, "chose T.zaltro", ""},
        {"Open: T selected by the keyboard, Enter", ProjectDialog::Open, {{Act::KeyboardSelect, "T"}, enter}, 1, "chose T.zaltro", "T.zaltro"},
        {"Open: T clicked, then U typed", ProjectDialog::Open, {clickT, {Act::Type, "U"}, press}, 1, "chose U.zaltro", "U",
         "open in . (Open disabled for a name without its extension)"},
        {"Open: U typed, then T clicked", ProjectDialog::Open, {{Act::Type, "U"}, clickT, press}, 1, "chose T.zaltro", "T.zaltro"},
        {"Open: U typed with its extension, Enter", ProjectDialog::Open, {{Act::Type, "U.zaltro"}, enter}, 1, "chose U.zaltro", "U.zaltro"},
        {"Open: T clicked, then F clicked", ProjectDialog::Open, {clickT, clickF, press}, 1, "open in F", "F", "chose F, no project"},
        {"Export: F clicked", ProjectDialog::Export, {clickF, press}, 1, "chose F", "F"},
        {"Export: T clicked", ProjectDialog::Export, {clickT, press}, 1, "open in .; " + projectT, "T.zaltro"},
        {"Export: T clicked, then F typed", ProjectDialog::Export, {clickT, {Act::Type, "F"}, press}, 1, "chose F", "F",
         "now and then chose the folder on show too"},
        {"Export: F typed, then T clicked", ProjectDialog::Export, {{Act::Type, "F"}, clickT, press}, 1, "open in .; " + projectT, "T.zaltro"},
        {"Export: T double-clicked", ProjectDialog::Export, {{Act::DoubleClick, "T.zaltro"}}, 1, "open in .", ""},
        {"Export: F double-clicked", ProjectDialog::Export, {{Act::DoubleClick, "F"}}, 1, "open in F", ""},
        {"Export: F typed, Enter", ProjectDialog::Export, {{Act::Type, "F"}, enter}, 1, "chose F", "F"},
        {"Save: F/T double-clicked, not replaced, Back", ProjectDialog::Save, {{Act::DoubleClick, "F"}, {Act::DoubleClick, "T.zaltro"}, {Act::Back}},
         0, "open in .; " + replaceT, "T.zaltro", "asked again, and Replace would replace F/T"},
        {"Save: F/T double-clicked, not replaced, Back, Forward", ProjectDialog::Save,
         {{Act::DoubleClick, "F"}, {Act::DoubleClick, "T.zaltro"}, {Act::Back}, {Act::Forward}}, 0, "open in F; " + replaceT, "T.zaltro",
         "asked three times"},
        {"Save: F double-clicked, Back, Forward", ProjectDialog::Save, {{Act::DoubleClick, "F"}, {Act::Back}, {Act::Forward}}, 0,
         "open in F", "Untitled.zaltro"},
        {"Open: F double-clicked, then Alt+Left", ProjectDialog::Open, {{Act::DoubleClick, "F"}, {Act::BackKey}}, 0, "open in .", ""},
        {"Export: F/T double-clicked, Back", ProjectDialog::Export, {{Act::DoubleClick, "F"}, {Act::DoubleClick, "T.zaltro"}, {Act::Back}}, 1,
         "open in .", "T.zaltro", "stayed in F"},
    };
    for (const QFileDialog::ViewMode view : {QFileDialog::List, QFileDialog::Detail}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (view == QFileDialog::List ? ", as a list" : ", as details"));
            QTemporaryDir folder;
            const QString root = QFileInfo(folder.path()).canonicalFilePath();
            for (const char* made : {"T.zaltro/images", "U.zaltro/images", "F/T.zaltro/images"})
                ASSERT_TRUE(QDir(root).mkpath(QString::fromUtf8(made)));
            const DialogRun run = runProjectDialog(c.kind, view, root, c.steps, c.answer);
            EXPECT_EQ(run.told.toStdString(), c.told.toStdString());
            EXPECT_EQ(run.fieldBeforeLast.toStdString(), c.field.toStdString());
        }
    }
}

namespace {

// What the user chose, as the user sees it, and what the dialog must then do: a model of its
// own, written from the rules a user goes by, not from the dialog's code. The last choice (rows
// clicked or selected by the keyboard, or a name typed) decides what Save, Open or Enter does.
// The folder shown holds the folder F and the projects T and U; F holds the projects T and V.
class ChosenLastModel {
public:
    ChosenLastModel(ProjectDialog kind, int answer)
        : m_kind(kind)
        , m_answer(answer)
        , m_field(kind == ProjectDialog::Save ? QStringLiteral("Untitled.zaltro") : QString())
    {
    }
    // Gone back past the folder the run began in: its rows are not known.
    bool elsewhere() const { return m_folder == u"elsewhere"; }

    // The rows of the folder on show, by name.
    QStringList rows() const { return m_folder.isEmpty() ? QStringList{"F", "T.zaltro", "U.zaltro"} : QStringList{"T.zaltro", "V.zaltro"}; }
    // What may be typed without a question the dialog puts in a window of its own (a name that
    // is not there, in Open and Export).
    QStringList typeable() const
    {
        if (m_kind == ProjectDialog::Save)
            return {"New", "T", "U.zaltro", "F", "V"};
        QStringList names = rows();
        for (const QString& row : rows()) {
            if (isProject(row))
                names.append(row.chopped(7));
        }
        return names;
    }
    bool ended() const { return m_ended; }
    // Enter goes where the keyboard is; it is known after a click or a name typed.
    bool keyboardKnown() const { return m_focus == Focus::Field || (m_focus == Focus::List && !m_current.isEmpty()); }

    void apply(const Step& step)
    {
        const QString text = QString::fromUtf8(step.text);
        switch (step.act) {
        case Act::Click:
            chooseRow(text);
            break;
        case Act::KeyboardSelect:
            for (const QString& row : rows()) {
                if (row.startsWith(text))
                    chooseRow(row);
            }
            break;
        case Act::DoubleClick:
            chooseRow(text);
            activate(text);
            break;
        case Act::Type:
            m_field = text;
            m_rowsLast = false;
            m_focus = Focus::Field;
            break;
        case Act::Enter:
            if (m_focus == Focus::List)
                activate(m_current);
            else
                press();
            break;
        case Act::Press:
            // The button keeps the keyboard only while it stays enabled.
            m_focus = Focus::Unknown;
            press();
            break;
        case Act::Back:
        case Act::BackKey:
            if (canGoBack())
                revisit(-1);
            break;
        case Act::Forward:
            if (canGoForward())
                revisit(+1);
            break;
        }
    }
    // Whether a step lands in a folder of the run (the dialogs may show a folder of their own
    // before the one the run begins in, or none).
    bool canGoBack() const { return m_at > 0 && m_history[target(-1)].folder != u"elsewhere"; }
    bool canGoForward() const { return m_at + 1 < m_history.size(); }

    // As `runProjectDialog` tells it.
    QString told() const
    {
        QStringList told = {m_ended ? QStringLiteral("chose ") + m_chosen
                                    : QStringLiteral("open in ") + (m_folder.isEmpty() ? QStringLiteral(".") : m_folder)};
        for (const QString& asked : m_asked)
            told.append(QStringLiteral("asked ") + asked);
        return told.join(QStringLiteral("; "));
    }

private:
    enum class Focus { Unknown, List, Field };

    bool isProject(const QString& row) const { return row.endsWith(QStringLiteral(".zaltro")) && rows().contains(row); }
    bool isFolder(const QString& row) const { return !row.endsWith(QStringLiteral(".zaltro")) && rows().contains(row); }
    QString pathOf(const QString& row) const { return m_folder.isEmpty() ? row : m_folder + u'/' + row; }

    void chooseRow(const QString& row)
    {
        m_selected = row;
        m_current = row;
        m_rowsLast = true;
        m_focus = Focus::List;
        // The field shows a clicked project; a folder chooser shows a clicked folder too.
        const bool namesIt = m_field == row || m_field + QStringLiteral(".zaltro") == row;
        if ((isProject(row) && !namesIt) || (isFolder(row) && m_kind != ProjectDialog::Save))
            m_field = row;
    }

    // A double click, or Enter in the list: a folder is entered, a project chosen. A project is
    // never shown from the inside, but it was entered: the history holds the folder again after it.
    void activate(QString row)
    {
        m_current.clear();
        if (isFolder(row)) {
            enter(row, m_kind != ProjectDialog::Save);
            return;
        }
        if (m_kind != ProjectDialog::Export)
            choose(row);
        if (!m_ended) {
            remember(pathOf(row), true);
            remember(m_folder);
        }
    }

    void enter(const QString& folder, bool clearsField)
    {
        remember(pathOf(folder));
        m_folder = pathOf(folder);
        m_selected.clear();
        m_current.clear();
        m_rowsLast = false;
        if (clearsField)
            m_field.clear();
    }

    // A folder (or project) shown anew goes into the history after the one on show; the
    // selection made in the one left is kept with it.
    void remember(const QString& folder, bool project = false)
    {
        m_history[m_at].selected = m_selected;
        m_history.resize(m_at + 1);
        m_history.push_back({folder, {}, project});
        ++m_at;
    }

    // Back (-1) or Forward (+1): the next place in the history that is no project, past the
    // folder the step began in where a project was passed to reach it again; shown with the row
    // that was selected there when it was left, which is then what was chosen last, as a click
    // would make it. The row Enter in the list acts on is not restored with it.
    size_t target(int direction) const
    {
        size_t at = m_at + direction;
        bool passedProject = false;
        const auto canStepOn = [&] { return direction < 0 ? at > 0 : at + 1 < m_history.size(); };
        while ((m_history[at].project || (passedProject && m_history[at].folder == m_folder)) && canStepOn()) {
            passedProject = passedProject || m_history[at].project;
            at += direction;
        }
        return at;
    }

    void revisit(int direction)
    {
        m_history[m_at].selected = m_selected;
        const size_t at = target(direction);
        m_at = at;
        m_folder = m_history[at].folder;
        m_selected.clear();
        m_rowsLast = false;
        if (const QString restored = m_history[at].selected; !restored.isEmpty() && m_focus != Focus::Field) {
            const Focus focus = m_focus;
            chooseRow(restored);
            m_focus = focus;
        }
        m_current.clear();
    }

    void choose(const QString& project)
    {
        if (m_kind == ProjectDialog::Export) {
            m_asked.append(QStringLiteral("“%1” is a project.").arg(project));
            return;
        }
        if (m_kind == ProjectDialog::Save) {
            m_asked.append(QStringLiteral("“%1” already exists. Do you want to replace it?").arg(project));
            if (m_answer != 1)
                return;
        }
        end(pathOf(project));
    }

    void end(const QString& chosen)
    {
        m_chosen = chosen;
        m_ended = true;
    }

    void press()
    {
        if (m_rowsLast && !m_selected.isEmpty()) {
            if (isProject(m_selected))
                choose(m_selected);
            else if (m_kind == ProjectDialog::Export)
                end(pathOf(m_selected));
            else
                enter(m_selected, m_kind == ProjectDialog::Open);
            return;
        }
        const QString typed = m_field;
        if (isProject(typed) || isProject(typed + QStringLiteral(".zaltro"))) {
            choose(isProject(typed) ? typed : typed + QStringLiteral(".zaltro"));
        } else if (isFolder(typed)) {
            if (m_kind == ProjectDialog::Export)
                end(pathOf(typed));
            else
                enter(typed, true);
        } else if (typed.isEmpty()) {
            // The folder on show: an export folder; no project to open or name to save.
            if (m_kind == ProjectDialog::Export)
                end(m_folder.isEmpty() ? QStringLiteral(".") : m_folder);
        } else if (m_kind == ProjectDialog::Save) {
            end(pathOf(typed.contains(u'.') ? typed : typed + QStringLiteral(".zaltro")));
        }
    }

    struct Visited {
        QString folder;
        QString selected;
        bool project = false;   // entered, then left for its folder
    };

    ProjectDialog m_kind;
    int m_answer;
    QString m_field;
    QString m_folder;       // relative; empty: the folder first shown
    std::vector<Visited> m_history = {{QStringLiteral("elsewhere"), QString(), false}, {QString(), QString(), false}};
    size_t m_at = 1;
    QString m_selected;
    QString m_current;
    bool m_rowsLast = false;
    Focus m_focus = Focus::Unknown;
    bool m_ended = false;
    QString m_chosen;
    QStringList m_asked;
};

// A step the model allows next, drawn at random; the texts live as long as `names`.
Step drawStep(std::mt19937& random, const ChosenLastModel& model, std::vector<QByteArray>& names)
{
    std::vector<Act> acts = {Act::Click, Act::DoubleClick, Act::KeyboardSelect, Act::Type, Act::Press};
    if (model.keyboardKnown())
        acts.push_back(Act::Enter);
    // The history is walked often enough to meet a project passed through.
    if (model.canGoBack())
        acts.insert(acts.end(), {Act::Back, Act::Back, Act::BackKey});
    if (model.canGoForward())
        acts.insert(acts.end(), {Act::Forward, Act::Forward});
    const Act act = acts[std::uniform_int_distribution<size_t>(0, acts.size() - 1)(random)];
    const auto pick = [&](const QStringList& from) {
        return from[std::uniform_int_distribution<qsizetype>(0, from.size() - 1)(random)];
    };
    QString text;
    if (act == Act::Click || act == Act::DoubleClick)
        text = pick(model.rows());
    else if (act == Act::KeyboardSelect)
        text = pick(model.rows()).left(1);
    else if (act == Act::Type)
        text = pick(model.typeable());
    names.push_back(text.toUtf8());
    return Step{act, names.back().constData()};
}

const char* actName(Act act)
{
    switch (act) {
    case Act::Click: return "click";
    case Act::DoubleClick: return "double-click";
    case Act::KeyboardSelect: return "key";
    case Act::Type: return "type";
    case Act::Enter: return "Enter";
    case Act::Press: return "press";
    case Act::Back: return "Back";
    case Act::Forward: return "Forward";
    case Act::BackKey: return "Alt+Left";
    }
    return "";
}

// Plays `steps`, then steps the model allows drawn at random until there are `length` or the
// dialog has ended, in a dialog over a fresh folder; what came of them is what the model says.
void playAgainstTheModel(ProjectDialog kind, QFileDialog::ViewMode view, std::mt19937& random, const std::string& seed, int answer,
                         std::vector<Step> steps, int length)
{
    ChosenLastModel model(kind, answer);
    std::vector<QByteArray> names;
    names.reserve(size_t(length));  // the steps point into it
    std::string trace = seed + ", answer " + std::to_string(answer) + ":";
    for (const Step& step : steps) {
        model.apply(step);
        trace += std::string(" ") + actName(step.act) + " " + step.text;
    }
    while (static_cast<int>(steps.size()) < length && !model.ended() && !model.elsewhere()) {
        steps.push_back(drawStep(random, model, names));
        model.apply(steps.back());
        trace += std::string(" ") + actName(steps.back().act) + " " + steps.back().text;
    }
    SCOPED_TRACE(trace + (view == QFileDialog::List ? ", as a list" : ", as details"));
    QTemporaryDir folder;
    const QString root = QFileInfo(folder.path()).canonicalFilePath();
    for (const char* made : {"T.zaltro/images", "U.zaltro/images", "F/T.zaltro/images", "F/V.zaltro/images"})
        ASSERT_TRUE(QDir(root).mkpath(QString::fromUtf8(made)));
    const DialogRun ran = runProjectDialog(kind, view, root, steps, answer);
    EXPECT_EQ(ran.told.toStdString(), model.told().toStdString());
}

} // namespace

// Generated runs of clicks, double clicks, keys, typing, Back and Forward in the three project
// dialogs, in both views, each checked against what the user chose last.
TEST(ZLDPackageFileDialogChoices, WhatWasChosenLastDecides)
{
    const int runsPerDialog = 4;
    for (const QFileDialog::ViewMode view : {QFileDialog::List, QFileDialog::Detail}) {
        for (const ProjectDialog kind : {ProjectDialog::Save, ProjectDialog::Open, ProjectDialog::Export}) {
            for (int run = 0; run < runsPerDialog; ++run) {
                const unsigned seed = 1000u * static_cast<unsigned>(kind) + 100u * static_cast<unsigned>(view) + static_cast<unsigned>(run);
                std::mt19937 random(seed);
                const int answer = std::uniform_int_distribution<int>(0, 1)(random);
                const int length = std::uniform_int_distribution<int>(2, 8)(random);
                playAgainstTheModel(kind, view, random, "seed " + std::to_string(seed), answer, {}, length);
            }
        }
    }
}

// Generated runs that walk the history: the folder F double-clicked first, and the project in it
// after it (its question answered either way), then Back, Forward and the other actions at random. Back and
// Forward go to the folders the user was in and never enter, choose or ask about a project.
TEST(ZLDPackageFileDialogChoices, BackAndForwardGoWhereTheUserWas)
{
    const int runsPerDialog = 4;
    for (const QFileDialog::ViewMode view : {QFileDialog::List, QFileDialog::Detail}) {
        for (const ProjectDialog kind : {ProjectDialog::Save, ProjectDialog::Open, ProjectDialog::Export}) {
            for (int run = 0; run < runsPerDialog; ++run) {
                const unsigned seed = 5000u + 1000u * static_cast<unsigned>(kind) + 100u * static_cast<unsigned>(view) + static_cast<unsigned>(run);
                std::mt19937 random(seed);
                // The Open dialog opens a project double-clicked: there it is a folder first.
                const bool projectFirst = kind != ProjectDialog::Open && run < 2;
                const int length = std::uniform_int_distribution<int>(3, 7)(random);
                std::vector<Step> opening = {{Act::DoubleClick, "F"}};
                if (projectFirst)
                    opening.push_back({Act::DoubleClick, "T.zaltro"});
                playAgainstTheModel(kind, view, random, "seed " + std::to_string(seed), run % 2, opening, length);
            }
        }
    }
}
