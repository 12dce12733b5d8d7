// The project file dialog, driven as the user drives it: a name typed in the name field and
// Save or Open pressed, or the project folder entered (a double click, a typed path). A project
// folder is one document: it is chosen, never entered, and replacing one is asked first.
#include "app/ui/support/ZLDPackageFileDialog.h"

#include "platform/foundation/Alert.h"
#include "tests/support/TestSupport.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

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
