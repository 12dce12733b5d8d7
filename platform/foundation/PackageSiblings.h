#pragma once
// What a package save leaves beside the package and records about itself, shared by the writer
// and the sweep of leftovers:
// - the hidden siblings a save uses: `.<start of the name>.<role>-<process>-<save id>-<name hash>`,
//   where the hash is of the package's whole name, so that a sibling names its package whole
//   however long the name (siblings of earlier versions, `.<first 100 characters>.<role>-<process>-<hex>`,
//   are still read);
// - the record a save writes last into its new package: the package's name, the save's id, its
//   generation (one more than any copy of the package it saw), the save and generation of the
//   package it replaced, and the run of the process that wrote it, so that which copy is newer,
//   and whether two copies are of one line of saves at all, is told by what the saves wrote, not
//   by names or times;
// - the journal: one file per running save in a folder of the application's, naming the package,
//   so that the leftovers of a process that died are found wherever it saved.
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>
#include <sys/types.h>

namespace platform::packagesiblings {

// The new package being written; the same written through for a package whose files exist
// nowhere else (its own package is gone: kept should the save be killed); the new package once
// complete and synced (or, after an exchange, the old one); the old package moved aside.
enum class Role { Saving, Rescuing, Saved, Replaced };

QString roleName(Role role);

// The name of the sibling of `packageName` in `role` for the save `saveId` of process `pid`.
QString siblingName(const QString& packageName, Role role, pid_t pid, const QString& saveId);

// What a sibling's name tells.
struct SiblingName {
    Role role = Role::Saving;
    pid_t pid = 0;
    QString saveId;      // empty for a sibling of an earlier version
    QString readable;    // the start of the package's name
    QString nameHash;    // empty for a sibling of an earlier version
    bool earlierForm() const { return nameHash.isEmpty(); }
    // Whether it is a sibling of the package named `packageName`. A sibling of an earlier
    // version whose name was cut matches no package: it is left alone.
    bool belongsTo(const QString& packageName) const;
};
std::optional<SiblingName> parseSiblingName(const QString& entry);

QString nameHash(const QString& packageName);
QString newSaveId();
// This run of this process: drawn once per process (a forked child draws its own), so that what
// one run wrote is told apart from what any other wrote, also one that had the same process id.
QString thisProcessRun();

// The record a save writes into its new package.
struct SaveRecord {
    QString packageName;
    QString saveId;
    qint64 generation = 0;
    qint64 replaces = -1;   // the generation of the package it replaced; -1 when none was there
    QString replacesSave;   // the save that wrote the package it replaced; empty when none is known
    QString writerRun;      // the run of the process that wrote it (thisProcessRun); empty in older records
};
QString recordFileName();
QByteArray encodeRecord(const SaveRecord& record);
// The record of the package at `packagePath`; nothing when it has none or it cannot be read.
std::optional<SaveRecord> readRecord(const QString& packagePath);
// The generation of the package at `packagePath`: its record's, 0 for a package without one.
qint64 generationOf(const QString& packagePath);

// The journal of running saves; without a folder, saves are not journaled.
void setJournalFolder(const QString& folder);
QString journalFolder();
// Notes that process `pid` starts save `saveId` of `packagePath`; answers the entry's path (empty
// when it could not be written: the save goes on, found only beside recent projects).
QString journalSave(const QString& packagePath, const QString& saveId);
struct JournalEntry {
    QString path;
    QString packagePath;
    pid_t pid = 0;
    QString saveId;
};
// The entries of saves whose process is gone.
std::vector<JournalEntry> journalOfGoneProcesses();

bool processIsGone(pid_t pid);

// File steps of both: without following symbolic links.
bool pathExists(const QString& path);
// Removes a file or a whole directory tree; `afterEachEntry`, when given, is called after each
// entry removed (a large tree on a slow disk takes a while).
bool removeTree(const QString& path, const std::function<void()>& afterEachEntry = {});
// Renames `from` to `to` unless something is at `to`; false with errno set when it did not.
bool renameUnlessTaken(const QString& from, const QString& to);

} // namespace platform::packagesiblings
