#include "app/ui/support/ZLDPackageFileDialog.h"

#include "app/ui/support/ZLDPackagePaths.h"
#include "platform/foundation/Alert.h"

#include <QAbstractItemView>
#include <QDialogButtonBox>
#include <QItemSelectionModel>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>

#include <utility>

ZLDPackageFileDialog::ZLDPackageFileDialog(QWidget* parent, const QString& caption, const QString& directory,
                                           const QString& filter)
    : QFileDialog(parent, caption, directory, filter)
{
    setOption(QFileDialog::DontUseNativeDialog);
    // A project is never shown from the inside: entering one (double click, a typed path, the
    // path list, the history) goes back to its folder and chooses it. Every way of entering a
    // folder moves the root of the dialog's file model.
    if (auto* files = findChild<QFileSystemModel*>())
        connect(files, &QFileSystemModel::rootPathChanged, this, [this](const QString& folder) { leavePackage(folder); });
    connect(this, &QFileDialog::directoryEntered, this, [this](const QString& folder) { leavePackage(folder); });
    // The dialog names its Save button "Open" while the name is a folder's, as Save would enter
    // it; a project is saved over (after the question), never entered. Connected after the
    // dialog's own handlers, so this runs after them.
    if (auto* name = findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
        connect(name, &QLineEdit::textChanged, this, [this] {
            m_rowsChosenAfterName = false;
            nameAcceptButton();
        });
    connect(this, &QFileDialog::currentChanged, this, [this] { nameAcceptButton(); });
    // The dialog puts the name of a clicked file in the name field, and a folder chooser a
    // folder's; a project is one document, so a clicked project's name goes there too: the field
    // shows what Save or Open will choose. Connected after the dialog's own handler.
    if (auto* list = findChild<QAbstractItemView*>(QStringLiteral("listView")); list && list->selectionModel())
        connect(list->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { noteRowsChosen(); });
    // Started at a project (Save As of a saved project suggests its own name): shown in its
    // folder, selected.
    const QString start = ZLDPackagePaths::enclosingPackage(QDir(QDir::cleanPath(this->directory().absolutePath())).filePath(QStringLiteral("entry")));
    if (!start.isEmpty()) {
        m_leaving = true;
        setDirectory(QFileInfo(start).absolutePath());
        selectFile(QFileInfo(start).fileName());
        m_leaving = false;
    }
}

QStringList ZLDPackageFileDialog::chosenPaths() const
{
    if (!m_chosen.isEmpty())
        return {m_chosen};
    return selectedFiles();
}

void ZLDPackageFileDialog::leavePackage(const QString& entered)
{
    if (m_leaving)
        return;
    QString package = ZLDPackagePaths::enclosingPackage(QDir(entered).filePath(QStringLiteral("entry")));
    if (package.isEmpty())
        return;
    m_leaving = true;
    setDirectory(QFileInfo(package).absolutePath());
    selectFile(QFileInfo(package).fileName());
    m_leaving = false;
    // Chosen once the dialog is back in the project's folder, out of the signal that entered it;
    // a dialog for other files only shows it selected. One entry can be heard twice (the
    // dialog's file model moves, then the dialog tells it entered): the project is chosen once.
    if (m_choosesProjects && m_packageToChoose.isEmpty()) {
        m_packageToChoose = package;
        QTimer::singleShot(0, this, [this] { choosePackage(std::exchange(m_packageToChoose, QString())); });
    }
}

void ZLDPackageFileDialog::choosePackage(const QString& package)
{
    if (!m_choosesProjects) {
        platform::Alert alert;
        alert.messageText = QStringLiteral("“%1” is a project.").arg(QFileInfo(package).fileName());
        alert.informativeText = QStringLiteral("A project is one document: choose a folder outside it.");
        alert.buttons = {QStringLiteral("OK")};
        platform::alerts::runModal(alert);
        return;
    }
    if (acceptMode() == QFileDialog::AcceptSave) {
        platform::Alert alert;
        alert.messageText = QStringLiteral("“%1” already exists. Do you want to replace it?").arg(QFileInfo(package).fileName());
        alert.informativeText = QStringLiteral("An item with the same name already exists in “%1”. Replacing it will overwrite its current contents.")
                                    .arg(QFileInfo(package).absolutePath());
        alert.buttons = {QStringLiteral("Cancel"), QStringLiteral("Replace")};
        if (platform::alerts::runModal(alert).button != 1)
            return;
    }
    m_chosen = package;
    QDialog::accept();
}

bool ZLDPackageFileDialog::refusesPlaceInsidePackage(const QStringList& paths)
{
    for (const QString& path : paths) {
        const QString package = ZLDPackagePaths::enclosingPackage(path);
        if (package.isEmpty())
            continue;
        platform::Alert alert;
        alert.messageText = QStringLiteral("“%1” is inside the project “%2”.").arg(QFileInfo(path).fileName(), QFileInfo(package).fileName());
        alert.informativeText = QStringLiteral("A project is one document: choose a place outside it.");
        alert.buttons = {QStringLiteral("OK")};
        platform::alerts::runModal(alert);
        return true;
    }
    return false;
}

QString ZLDPackageFileDialog::namedPackage() const
{
    // The typed name decides, as the dialog reads it (with the default extension added).
    const QLineEdit* nameField = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    const QString typed = nameField ? nameField->text().trimmed() : QString();
    QString package;
    if (!typed.isEmpty() && !typed.contains(u'/'))
        package = ZLDPackagePaths::packageNamedIn(directory().absolutePath(), typed);
    else if (!typed.isEmpty())
        package = ZLDPackagePaths::isPackage(QDir(directory()).absoluteFilePath(typed))
            ? QDir::cleanPath(QDir(directory()).absoluteFilePath(typed))
            : QString();
    if (package.isEmpty() && typed.isEmpty()) {
        for (const QString& selected : selectedFiles()) {
            if (ZLDPackagePaths::isPackage(selected))
                package = selected;
        }
    }
    return !package.isEmpty() && ZLDPackagePaths::enclosingPackage(package).isEmpty() ? package : QString();
}

void ZLDPackageFileDialog::nameAcceptButton()
{
    if (!m_choosesProjects || namedPackage().isEmpty())
        return;
    const auto* buttons = findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    if (!buttons)
        return;
    if (acceptMode() == QFileDialog::AcceptSave) {
        if (QPushButton* save = buttons->button(QDialogButtonBox::Save))
            save->setText(tr("&Save"));
    } else if (QPushButton* open = buttons->button(QDialogButtonBox::Open)) {
        // A project named without its extension is no folder the dialog knows of.
        open->setEnabled(true);
    }
}

void ZLDPackageFileDialog::noteRowsChosen()
{
    QLineEdit* nameField = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    // Rows the dialog selects as a name is typed are the typed name's own.
    if (!nameField || nameField->hasFocus() || !nameField->isVisible())
        return;
    m_rowsChosenAfterName = true;
    // Written only where the field names another item ("T" already names "T.zaltro").
    if (const QString package = selectedPackage(); m_choosesProjects && !package.isEmpty() && namedPackage() != package)
        nameField->setText(QFileInfo(package).fileName());
    nameAcceptButton();
}

QString ZLDPackageFileDialog::selectedPackage() const
{
    const auto* list = findChild<QAbstractItemView*>(QStringLiteral("listView"));
    const QModelIndexList rows = list && list->selectionModel() ? list->selectionModel()->selectedRows() : QModelIndexList();
    const QString path = rows.size() == 1 ? QDir::cleanPath(rows.front().data(QFileSystemModel::FilePathRole).toString()) : QString();
    return !path.isEmpty() && ZLDPackagePaths::isPackage(path) ? path : QString();
}

// The dialog's own reading of a typed name takes double quotes as the marks of a list of names
// ("a" "b"), whatever else is typed: `My "Best" Clip` would choose "Best" in the folder on show,
// and a typed folder `/x/it's "q" dir` the folder "q" there. Where one item is chosen, a name with
// a quote that is not written as such a list is the name of that item.
QString ZLDPackageFileDialog::literallyTypedPath() const
{
    const QLineEdit* nameField = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    const QString typed = nameField ? nameField->text() : QString();
    if (!typed.contains(u'"') || fileMode() == QFileDialog::ExistingFiles)
        return QString();
    static const QRegularExpression listOfNames(QStringLiteral(R"(^\s*("[^"]*"\s*)+$)"));
    if (listOfNames.match(typed).hasMatch())
        return QString();
    QString path = QDir(directory()).absoluteFilePath(typed);
    const QFileInfo info(path);
    if (acceptMode() == QFileDialog::AcceptSave && !defaultSuffix().isEmpty() && !info.isDir()
        && !info.fileName().contains(u'.'))
        path += u'.' + defaultSuffix();
    return path;
}

void ZLDPackageFileDialog::enterFolder(const QString& folder)
{
    setDirectory(folder);
    if (auto* name = findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
        name->clear();
}

void ZLDPackageFileDialog::chooseLiterallyTypedPath(const QString& path)
{
    const QFileInfo info(path);
    const bool foldersOnly = fileMode() == QFileDialog::Directory;
    if (ZLDPackagePaths::isPackage(path)) {
        choosePackage(path);
        return;
    }
    if (info.isDir() && !foldersOnly) {
        enterFolder(path);
        return;
    }
    if ((acceptMode() == QFileDialog::AcceptSave || !m_choosesProjects) && refusesPlaceInsidePackage({path}))
        return;
    const bool mustExist = acceptMode() == QFileDialog::AcceptOpen;
    if ((mustExist && !info.exists()) || (foldersOnly && !info.isDir())) {
        platform::Alert alert;
        alert.messageText = QStringLiteral("“%1” can’t be found.").arg(info.fileName());
        alert.informativeText = foldersOnly ? QStringLiteral("There is no folder of that name in “%1”.").arg(info.absolutePath())
                                            : QStringLiteral("There is no file of that name in “%1”.").arg(info.absolutePath());
        alert.buttons = {QStringLiteral("OK")};
        platform::alerts::runModal(alert);
        return;
    }
    if (acceptMode() == QFileDialog::AcceptSave && info.exists()) {
        choosePackage(path);
        return;
    }
    m_chosen = path;
    QDialog::accept();
}

// The list keeps the row it had selected while a path to elsewhere is typed over its name (the
// field without the keyboard, or Save As started at a project), and the dialog reads selected rows
// before the typed name: a name typed after the rows were chosen is what the user chose. Rows
// chosen after the name (a folder clicked, which the dialog then enters) are.
void ZLDPackageFileDialog::forgetSelectionTypedOver()
{
    const QLineEdit* nameField = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    auto* list = findChild<QAbstractItemView*>(QStringLiteral("listView"));
    if (!m_rowsChosenAfterName && nameField && !nameField->text().trimmed().isEmpty() && list && list->selectionModel())
        list->selectionModel()->clearSelection();
}

void ZLDPackageFileDialog::accept()
{
    m_chosen.clear();
    if (const QString package = namedPackage(); !package.isEmpty()) {
        choosePackage(package);
        return;
    }
    if (const QString typed = literallyTypedPath(); !typed.isEmpty()) {
        chooseLiterallyTypedPath(typed);
        return;
    }
    forgetSelectionTypedOver();
    if ((acceptMode() == QFileDialog::AcceptSave || !m_choosesProjects) && refusesPlaceInsidePackage(selectedFiles()))
        return;
    QFileDialog::accept();
}

QString ZLDPackageFileDialog::chooseProjectSaveLocation(QWidget* parent, const QString& startPath)
{
    ZLDPackageFileDialog dialog(parent, QStringLiteral("Save"), startPath, QStringLiteral("Zaltro projects (*.zaltro)"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(ZLDPackagePaths::extension().mid(1));
    const bool accepted = dialog.exec() == QDialog::Accepted && !dialog.chosenPaths().isEmpty();
    return accepted ? dialog.chosenPaths().front() : QString();
}
