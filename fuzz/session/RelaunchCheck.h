#pragma once
// What a launch after a session's process ended (a quit, a signal, a kill) must find, judged from
// the records the ended process left (SessionRecords), the files and the documents now open:
//   - every package a save finished is there, opens, and holds what that save or a save begun
//     after it wrote;
//   - after a signal, each document that had unsaved changes as it came is offered, recovered as
//     it was then; after a kill, each document whose changes were unsaved for the last
//     kKillCopyBoundMs, with no save, question or close meanwhile, is offered, recovered as it was
//     at one moment of that span at least (the background copies are paced to a few seconds; a
//     document of more elements than kCopyPacedElements may be copied only after its changes rest,
//     and is not held to that span);
//   - a recovered document holds one moment of the edits of the process before, under the name
//     the document had then, in a window titled "<name> (Recovered)"; no copy holds edits that
//     were all saved by then, and no document is offered twice;
//   - nothing is offered after a quit (every question was answered);
//   - once the launch has finished, no leftovers of the ended process are at the places its
//     sweeps own: hidden siblings of saves beside the packages (the projects' and the saves'
//     folders), copies moved aside, unfinished or orphaned in the recovery folders, and copies
//     neither opened nor discarded; the exports' temporary folders and partial movies in the
//     temporary folder, their staging folders and partial movies in the export folders, and the
//     records of their deliveries.
// A broken rule fails the session (SessionPlayer::fail).
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

class ZLDocument;

namespace sessionfuzz {

class SessionRecords;

class RelaunchCheck {
public:
    static constexpr qint64 kKillCopyBoundMs = 20000;
    static constexpr qint64 kCopyPacedElements = 300;

    RelaunchCheck(SessionRecords& records, QString work);

    // An alert of the launch (a copy that cannot be opened is kept, and offered again later).
    void noteLaunchAlert(const QString& message);
    // The launch's question about kept changes, and the button that answered it.
    void noteLaunchQuestion(const QString& informativeText, const QString& answer);
    // Runs every check; to be called once the launch has finished.
    void run();

private:
    void checkSavedPackages();
    void checkOffer();
    void checkLeftovers();
    QStringList leftovers() const;

    SessionRecords& m_records;
    QString m_work;
    bool m_asked = false;
    QString m_question;
    QString m_answer;
    QStringList m_unopened;
};

} // namespace sessionfuzz
