#pragma once
// Where exports write outside their results, and how a launch finds what a killed one left.
//
// - Each export is assembled in a temporary folder of its own, "zaltro-export-<pid>-XXXXXX" in
//   the process's temporary folder: never shared with another export or another instance, and
//   removed when the export has ended (by the exporter, or by its caller once it delivered).
// - A delivery stages its files in a hidden folder ".zaltro-export-<pid>-XXXXXX" inside the
//   destination. Before it writes there, it leaves a record naming the destination in
//   recordsFolder(); the record goes when the delivery has ended.
//
// A process that is killed leaves those behind. removeLeftoversOfEndedProcesses (at launch) removes
// every temporary folder and staging folder whose process has ended, the partial movie files such
// processes left in the temporary folder or beside a recorded destination, and their records.
// A leftover of a process that still runs is never touched.
#include <QString>
#include <memory>

class QTemporaryDir;

class ExportLeftovers {
public:
    ExportLeftovers() = delete;

    // Makes a new, empty temporary folder for one export; empty, with `error` set, when it cannot.
    static QString makeTemporaryFolder(QString* error);
    // The export temporary folder `path` is (or lies in); empty when it lies in none.
    static QString temporaryFolderHolding(const QString& path);

    // A staging folder of this process inside `destination`, made at once, removed when it goes.
    // While it lives, no clean-up touches it: exports of two documents may deliver into one
    // folder side by side.
    class StagingFolder {
    public:
        explicit StagingFolder(const QString& destination);
        ~StagingFolder();
        StagingFolder(const StagingFolder&) = delete;
        StagingFolder& operator=(const StagingFolder&) = delete;

        bool isValid() const;
        QString errorString() const;
        QString path() const;
        QString filePath(const QString& name) const;

    private:
        std::unique_ptr<QTemporaryDir> m_dir;
    };
    // Removes the staging folders in `folder` whose process has ended, and this process's own
    // that no StagingFolder holds any more (left by a delivery that could not remove it).
    static void removeStaleStagingFolders(const QString& folder);

    // The folder of the records of running deliveries.
    static QString recordsFolder();

    // Records, while it lives, that this process writes beside `destination`.
    class DestinationRecord {
    public:
        explicit DestinationRecord(const QString& destination);
        ~DestinationRecord();
        DestinationRecord(const DestinationRecord&) = delete;
        DestinationRecord& operator=(const DestinationRecord&) = delete;

    private:
        QString m_path;
    };

    static void removeLeftoversOfEndedProcesses();
};
