/*
 * Asks for files or a folder and hands the chosen paths to a completion, with an empty list when
 * the dialog is cancelled. An installed chooser answers in place of the dialog, before begin
 * returns; the dialog answers later.
 */
#include "app/shell/ZLDOpenPanel.h"

#include <QFileDialog>

namespace {

ZLDOpenPanel::Chooser& installedChooser()
{
    static ZLDOpenPanel::Chooser chooser;
    return chooser;
}

} // namespace

void ZLDOpenPanel::setChooser(Chooser chooser) { installedChooser() = std::move(chooser); }

void ZLDOpenPanel::begin(QWidget* window, const Options& options, std::function<void(const QStringList&)> completion)
{
    if (installedChooser()) {
        completion(installedChooser()(options));
        return;
    }
    auto* dialog = new QFileDialog(window, options.message);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    // A folder is asked for only when files are excluded; multiple selection counts for files
    // alone.
    if (options.canChooseDirectories && !options.canChooseFiles) {
        dialog->setFileMode(QFileDialog::Directory);
        dialog->setOption(QFileDialog::ShowDirsOnly);
    } else {
        dialog->setFileMode(options.allowsMultipleSelection ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    }
    if (!options.allowedFileTypes.isEmpty()) {
        QStringList patterns;
        for (const QString& type : options.allowedFileTypes)
            patterns.append(QStringLiteral("*.") + type);
        dialog->setNameFilter(patterns.join(QLatin1Char(' ')));
    }
    if (window)
        dialog->setWindowModality(Qt::WindowModal);
    // The completion is captured by value because open() returns at once and begin is over before
    // the user answers.
    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, completion](int result) {
        completion(result == QDialog::Accepted ? dialog->selectedFiles() : QStringList());
    });
    dialog->open();
}
