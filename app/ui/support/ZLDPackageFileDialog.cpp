#include "app/ui/support/ZLDPackageFileDialog.h"

#include "app/ui/support/ZLDPackagePaths.h"
#include "platform/foundation/Alert.h"

#include <QAbstractItemView>
#include <QDialogButtonBox>
#include <QItemSelectionModel>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalBlocker>
#include <QTimer>
#include <QToolButton>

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
    // Back and Forward step over a project the history holds (one entered by a double click
    // before) and over the folder it was left for, the one shown again: they go on to the folder
    // the user was in before, and never choose the project. The buttons' own handlers run first,
    // so a project they entered is known here.
    for (const auto& [name, step] : {std::pair{"backButton", HistoryStep::Back}, std::pair{"forwardButton", HistoryStep::Forward}}) {
        if (auto* button = findChild<QToolButton*>(QString::fromLatin1(name)))
            connect(button, &QToolButton::clicked, this, [this, step] {
                if (m_packageToLeave.isEmpty() || m_historyStep != HistoryStep::None)
                    return;
                m_historyStep = step;
                if (!m_passingOver)
                    m_passStart = m_folderShown;
            });
    }
    // Alt+Left and Alt+Right are the buttons' shortcuts; the list's own Back key goes back as
    // the button does.
    for (const char* view : {"listView", "treeView"}) {
        if (auto* shown = findChild<QAbstractItemView*>(QString::fromLatin1(view)))
            shown->installEventFilter(this);
    }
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
    m_folderShown = QDir::cleanPath(this->directory().absolutePath());
}

QStringList ZLDPackageFileDialog::chosenPaths() const
{
    if (!m_chosen.isEmpty())
        return {m_chosen};
    return selectedFiles();
}

void ZLDPackageFileDialog::leavePackage(const QString& entered)
{
    const QString package = ZLDPackagePaths::enclosingPackage(QDir(entered).filePath(QStringLiteral("entry")));
    if (package.isEmpty())
        m_folderShown = QDir::cleanPath(entered);
    if (m_leaving || package.isEmpty() || !m_packageToLeave.isEmpty())
        return;
    // Left once the dialog has done entering, out of the signal that entered it: the dialog
    // shows the entered folder's rows as the last thing it does on entering, after this signal,
    // and would show the project from the inside. One entry can be heard twice (the dialog's file
    // model moves, then the dialog tells it entered): the project is left once.
    m_packageToLeave = package;
    QTimer::singleShot(0, this, [this] { returnFromPackage(std::exchange(m_packageToLeave, QString())); });
}

bool ZLDPackageFileDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Back || (key->key() == Qt::Key_Left && key->modifiers() == Qt::AltModifier)) {
            if (auto* back = findChild<QToolButton*>(QStringLiteral("backButton")); back && back->isEnabled())
                back->click();
            return true;
        }
    }
    return QFileDialog::eventFilter(watched, event);
}

// A project Back or Forward came to is passed over in the same direction, and so is the folder
// the step began in where the history holds it again right there (the project was left for it);
// where the history ends at the project, the dialog shows the project's folder with nothing chosen.
bool ZLDPackageFileDialog::passOverPackage(const QString& package)
{
    const HistoryStep step = std::exchange(m_historyStep, HistoryStep::None);
    if (step == HistoryStep::None)
        return false;
    auto* button = findChild<QToolButton*>(step == HistoryStep::Back ? QStringLiteral("backButton") : QStringLiteral("forwardButton"));
    if (!button || !button->isEnabled()) {
        m_leaving = true;
        setDirectory(QFileInfo(package).absolutePath());
        m_leaving = false;
        return true;
    }
    do {
        m_passingOver = true;
        button->click();
        m_passingOver = false;
        // Another project: its own return passes it over in turn.
        if (!m_packageToLeave.isEmpty())
            return true;
    } while (m_folderShown == m_passStart && button->isEnabled());
    return true;
}

void ZLDPackageFileDialog::returnFromPackage(const QString& package)
{
    if (passOverPackage(package))
        return;
    m_leaving = true;
    setDirectory(QFileInfo(package).absolutePath());
    selectFile(QFileInfo(package).fileName());
    m_leaving = false;
    // Chosen once the dialog is back in the project's folder; a dialog for other files only
    // shows it selected.
    if (m_choosesProjects)
        choosePackage(package);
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

bool ZLDPackageFileDialog::rowsChosenLast() const
{
    const auto* list = findChild<QAbstractItemView*>(QStringLiteral("listView"));
    return m_rowsChosenAfterName && list && list->selectionModel() && list->selectionModel()->hasSelection();
}

QString ZLDPackageFileDialog::chosenPackage() const
{
    if (!rowsChosenLast())
        return namedPackage();
    const QString package = selectedPackage();
    return !package.isEmpty() && ZLDPackagePaths::enclosingPackage(package).isEmpty() ? package : QString();
}

void ZLDPackageFileDialog::nameAcceptButton()
{
    if (chosenPackage().isEmpty())
        return;
    const auto* buttons = findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    if (!buttons)
        return;
    if (acceptMode() == QFileDialog::AcceptSave) {
        if (QPushButton* save = buttons->button(QDialogButtonBox::Save))
            save->setText(tr("&Save"));
    } else if (QPushButton* open = buttons->button(QDialogButtonBox::Open)) {
        // A project named without its extension is no folder the dialog knows of: Open chooses
        // it, or (a dialog for other files) says it is a project.
        open->setEnabled(true);
    }
}

void ZLDPackageFileDialog::noteRowsChosen()
{
    QLineEdit* nameField = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    // Rows the dialog selects as a name is typed are the typed name's own.
    if (!nameField || nameField->hasFocus() || !nameField->isVisible())
        return;
    // Written only where the field names another item ("T" already names "T.zaltro"). The field
    // then shows the rows, which stay what was chosen last.
    if (const QString package = selectedPackage(); m_choosesProjects && !package.isEmpty() && namedPackage() != package)
        nameField->setText(QFileInfo(package).fileName());
    m_rowsChosenAfterName = true;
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

// The dialog reads an emptied name field as the folder on show and selects that folder's row in
// the folder above, which then writes the folder's name back in the field: "F" shown inside F
// would name F/F. The field is emptied unheard, and nothing is left selected.
void ZLDPackageFileDialog::enterFolder(const QString& folder)
{
    setDirectory(folder);
    if (auto* name = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
        const QSignalBlocker unheard(name);
        name->clear();
    }
    m_rowsChosenAfterName = false;
    if (auto* list = findChild<QAbstractItemView*>(QStringLiteral("listView")); list && list->selectionModel())
        list->selectionModel()->clearSelection();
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
// before the typed name: a name typed after the rows were chosen is what the user chose.
void ZLDPackageFileDialog::forgetSelectionTypedOver()
{
    const QLineEdit* nameField = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    auto* list = findChild<QAbstractItemView*>(QStringLiteral("listView"));
    if (nameField && !nameField->text().trimmed().isEmpty() && list && list->selectionModel())
        list->selectionModel()->clearSelection();
}

// Opening projects, a plain folder is no project: choosing one goes into it, as a double click
// does (the folder on show stays as it is).
bool ZLDPackageFileDialog::entersChosenFolder(const QStringList& paths)
{
    if (acceptMode() != QFileDialog::AcceptOpen || !m_choosesProjects || fileMode() != QFileDialog::Directory || paths.size() != 1)
        return false;
    const QFileInfo chosen(paths.front());
    if (!chosen.isDir() || ZLDPackagePaths::isPackage(chosen.absoluteFilePath()))
        return false;
    if (QDir::cleanPath(chosen.absoluteFilePath()) != QDir::cleanPath(directory().absolutePath()))
        enterFolder(chosen.absoluteFilePath());
    return true;
}

void ZLDPackageFileDialog::acceptSelectedFiles()
{
    const QStringList chosen = selectedFiles();
    if ((acceptMode() == QFileDialog::AcceptSave || !m_choosesProjects) && refusesPlaceInsidePackage(chosen))
        return;
    if (entersChosenFolder(chosen))
        return;
    QFileDialog::accept();
}

void ZLDPackageFileDialog::accept()
{
    m_chosen.clear();
    if (const QString package = chosenPackage(); !package.isEmpty()) {
        choosePackage(package);
        return;
    }
    // Rows chosen after the name was typed are what the dialog reads first.
    if (rowsChosenLast()) {
        acceptSelectedFiles();
        return;
    }
    if (const QString typed = literallyTypedPath(); !typed.isEmpty()) {
        chooseLiterallyTypedPath(typed);
        return;
    }
    if (const QString folder = typedFolder(); !folder.isEmpty()) {
        enterFolder(folder);
        return;
    }
    forgetSelectionTypedOver();
    acceptSelectedFiles();
}

// The dialog reads a typed name as a folder only when the working folder of the process holds
// one of that name, and otherwise gives it the default extension: "F" typed where the folder F
// is shown would save "F.zaltro" beside it. A typed name of a folder on show is that folder,
// entered as a double click enters it (a folder chooser chooses it).
QString ZLDPackageFileDialog::typedFolder() const
{
    const QLineEdit* nameField = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    const QString typed = nameField ? nameField->text().trimmed() : QString();
    if (typed.isEmpty() || typed.contains(u'"') || fileMode() == QFileDialog::Directory)
        return QString();
    const QString path = QDir::cleanPath(QDir(directory()).absoluteFilePath(typed));
    const bool plainFolder = QFileInfo(path).isDir() && !ZLDPackagePaths::isPackage(path) && ZLDPackagePaths::enclosingPackage(path).isEmpty();
    return plainFolder ? path : QString();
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
