#pragma once
// The folder a file or folder dialog opens in: the folder of the project the dialog belongs to,
// else the folder the user chose last, else the Documents folder. Projects kept in the
// application's own data folder (the copies of the samples) do not count: their folder is not
// one the user chose.
#include <QString>

class QWidget;

class ZLDFileDialogFolder {
public:
    // The user-defaults key of the folder chosen last.
    static const QString& lastFolderKey();

    // `documentPath` is the project's package, or empty for a project never saved.
    static QString startFolderForDocument(const QString& documentPath);
    // For a dialog over `window`: its document is the one the nearest window up the parents
    // shows (`QWidget::windowFilePath`); no window, or none with a file path, has none.
    static QString startFolder(const QWidget* window);
    // Remembers the folder of a chosen file, or a chosen folder itself.
    static void noteChosenPath(const QString& path);
};
