#pragma once
// The open panel: chooses files or folders, run as a sheet on a window (or on its own without
// one). Tests install a chooser that answers at once.
#include <QStringList>
#include <functional>

class QWidget;

class ZLDOpenPanel {
public:
    struct Options {
        QString message;
        QStringList allowedFileTypes; // extensions without the dot; empty: any
        // Names the allowed types in the list of file types ("Movies (*.mov …)").
        QString fileTypesName;
        // The list of file types also offers "All files": a file of any name can be chosen.
        bool offersAllFiles = false;
        bool allowsMultipleSelection = false;
        bool canChooseFiles = true;
        bool canChooseDirectories = false;
        // Projects can be chosen (each one item, never entered); otherwise one is refused.
        bool choosesProjects = false;
        // Shown below the panel's own controls; the panel does not own it.
        QWidget* accessoryView = nullptr;
    };
    // A folder chooser with the prompt "Export": folders only, one at most.
    static Options exportFolderOptions();
    // Answers the chosen paths; empty when cancelled.
    using Chooser = std::function<QStringList(const Options&)>;

    ZLDOpenPanel() = delete;
    static void setChooser(Chooser chooser);
    // Calls `completion` with the chosen paths (empty when cancelled), on the GUI thread.
    static void begin(QWidget* window, const Options& options, std::function<void(const QStringList&)> completion);
};
