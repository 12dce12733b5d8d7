#pragma once
// What a session's process writes down for the process that follows it in the same work folder
// ("records/"), as it happens: every state its documents went through (the project as a package
// would store it, with the time, the name and whether it was edited), the documents closed, the
// questions asked, the saves begun and ended, and how the process ended. Each entry is a file of
// its own put in place by a rename, so a kill at any moment leaves whole entries only.
//
// Saved packages are recorded across processes ("records/packages/"): for each package path,
// what its last finished save wrote and what the saves begun since would write.
#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <mutex>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class ZLDocument;

namespace sessionfuzz {

class SessionRecords {
public:
    enum class Kind { State, Closed, Alert, SaveBegun, Saved };
    struct Entry {
        Kind kind = Kind::State;
        qint64 time = 0;    // milliseconds since the epoch
        int document = -1;  // the process's number for the document; -1 for none
        QString name;       // the document's project name, or the alert's message
        bool edited = false;
        qint64 elements = 0;
        QByteArray model;   // the project, for a state
    };
    // How a process ended: "quit" (the application quit), "signal" or "kill", at `time`.
    struct End {
        QString how;
        qint64 time = 0;
    };
    // A package's acceptable contents: what its last finished save wrote (none when no save of
    // it finished), and what each save begun since would write.
    struct Package {
        QString path;
        std::optional<QByteArray> finished;
        QList<QByteArray> begun;
    };

    explicit SessionRecords(const QString& work);

    // Begins this process's records; those of the process before become previous().
    void beginProcess();
    // Notes each open document whose state changed since it was last noted, and those closed.
    // Nothing while a save writes a document's tree (nothing reads it then).
    void noteDocuments();
    void noteAlert(const QString& message);
    // A save of the document begins; it writes the package at `path`.
    void noteSaveBegun(const std::shared_ptr<ZLDocument>& document, const QString& path);
    // The packages in `folder` as they are, as if saved so.
    void notePackagesIn(const QString& folder);
    void noteSaved(const std::shared_ptr<ZLDocument>& document);
    // How the process ends: "signal" (raised), "quit" (the application quits: after a signal, the
    // signal's end) or "kill" (before the application quit). Any thread.
    void noteEnd(const QString& how);

    // The entries and the end of the process before this one, in the order written.
    std::vector<Entry> previousEntries() const;
    std::optional<End> previousEnd() const;
    std::vector<Package> packages() const;
    void storePackage(const Package& package) const;

    static qint64 now();

private:
    struct Seen {
        std::weak_ptr<ZLDocument> document;
        int number = 0;
        const void* project = nullptr;
        std::uint64_t change = 0;
        std::uint64_t stamp = 0;
        bool edited = false;
        QString name;
    };
    int numberOf(const std::shared_ptr<ZLDocument>& document);
    void write(const Entry& entry);
    QString packageFile(const QString& path) const;

    QString m_folder;   // records/
    QString m_current;  // records/process/
    std::vector<Seen> m_seen;
    int m_nextNumber = 1;
    int m_nextEntry = 1;
    std::mutex m_endMutex;
    QString m_end;
    bool m_endFinal = false;
};

} // namespace sessionfuzz
