/*
 * Lets the user choose files or folders and hands the paths to a completion. An installed chooser
 * answers before begin returns; otherwise a dialog is set up from the options, opened without
 * blocking, and answers when it finishes. Cancelling gives an empty list, so callers must expect
 * one.
 */
#include "app/ui/support/ZLDOpenPanel.h"

#include "app/ui/support/ZLDFileDialogFolder.h"
#include "app/ui/support/ZLDPackageFileDialog.h"

#include <QGridLayout>
#include <QPointer>

namespace {

// Holds no function until setChooser installs one; installing an empty function brings the dialog
// back.
ZLDOpenPanel::Chooser& installedChooser()
{
    static ZLDOpenPanel::Chooser chooser;
    return chooser;
}

} // namespace

ZLDOpenPanel::Options ZLDOpenPanel::exportFolderOptions()
{
    Options options;
    options.message = QStringLiteral("Export");
    options.canChooseFiles = false;
    options.canChooseDirectories = true;
    options.allowsMultipleSelection = false;
    return options;
}

void ZLDOpenPanel::setChooser(Chooser chooser) { installedChooser() = std::move(chooser); }

void ZLDOpenPanel::begin(QWidget* window, const Options& options, std::function<void(const QStringList&)> completion)
{
    // The replacement gets the options alone: no folder is remembered and the accessory view is
    // left untouched.
    if (installedChooser()) {
        completion(installedChooser()(options));
        return;
    }
    auto* dialog = new ZLDPackageFileDialog(window, options.message);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setChoosesProjects(options.choosesProjects);
    dialog->setDirectory(ZLDFileDialogFolder::startFolder(window));
    if (options.canChooseDirectories && !options.canChooseFiles) {
        dialog->setFileMode(QFileDialog::Directory);
        dialog->setOption(QFileDialog::ShowDirsOnly);
    } else {
        dialog->setFileMode(options.allowsMultipleSelection ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    }
    if (!options.allowedFileTypes.isEmpty()) {
        // The types "wav" and "aif" with the name "Audio" give "Audio (*.wav *.aif)"; without a
        // name the patterns alone are the filter.
        QStringList patterns;
        for (const QString& type : options.allowedFileTypes)
            patterns.append(QStringLiteral("*.") + type);
        const QString allowed = patterns.join(QLatin1Char(' '));
        QStringList filters = {options.fileTypesName.isEmpty() ? allowed : QStringLiteral("%1 (%2)").arg(options.fileTypesName, allowed)};
        if (options.offersAllFiles)
            filters.append(QStringLiteral("All files (*)"));
        dialog->setNameFilters(filters);
    }
    if (window)
        dialog->setWindowModality(Qt::WindowModal);
    // The accessory goes back to having no parent when the panel closes, so that the panel's
    // deletion leaves it to its owner.
    QPointer<QWidget> accessory = options.accessoryView;
    if (auto* grid = qobject_cast<QGridLayout*>(dialog->layout()); grid && accessory) {
        // The row count is the index of the next free row, so the accessory goes below the
        // dialog's own widgets, across all columns.
        grid->addWidget(accessory, grid->rowCount(), 0, 1, grid->columnCount());
        accessory->show();
        accessory->setFocus();
    }
    // The accessory may be destroyed while the panel is open; the guarded pointer is then null and
    // is skipped.
    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, accessory, completion](int result) {
        if (accessory)
            accessory->setParent(nullptr);
        const QStringList chosen = result == QDialog::Accepted ? dialog->chosenPaths() : QStringList();
        // Noted before the completion runs, so a dialog the completion opens can already start
        // from this folder.
        if (!chosen.isEmpty())
            ZLDFileDialogFolder::noteChosenPath(chosen.front());
        completion(chosen);
    });
    dialog->open();
}
