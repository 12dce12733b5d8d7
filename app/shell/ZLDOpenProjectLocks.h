#pragma once
// Which projects the running instances of the application have open. Each instance holds a lock
// file for every package it has open ("Zaltro-Open/<digest of the package's path>.lock" in the
// runtime folder, else in the user's private "Zaltro-Open-<user id>" of the temporary folder); the
// lock goes with the instance however it ends, so a second instance can tell
// a package another running one has open and leave it to that one. An instance has one set of
// locks: its document controller's.
#include <QString>
#include <QStringList>
#include <map>
#include <memory>

class QLockFile;

class ZLDOpenProjectLocks {
public:
    ZLDOpenProjectLocks();
    ~ZLDOpenProjectLocks();
    ZLDOpenProjectLocks(const ZLDOpenProjectLocks&) = delete;
    ZLDOpenProjectLocks& operator=(const ZLDOpenProjectLocks&) = delete;

    // Holds the package for this instance; false when another running instance holds it (or the
    // lock cannot be made). A package held already is held.
    bool hold(const QString& package);
    // Holds exactly these packages from now on: the others held so far are let go. Packages
    // another running instance holds stay its own.
    void holdOnly(const QStringList& packages);
    // Whether another running instance holds the package now.
    bool isHeldElsewhere(const QString& package) const;
    // The lock file that stands for the package; empty when no private folder for it can be made.
    static QString lockPathFor(const QString& package);
    // Removes the lock folders made fresh for one instance each ("Zaltro-Open-<user id>-<process
    // id>-XXXXXX" of the temporary folder, when the user's own could not be used) of instances that
    // have ended: the user's own only, never through a link. An instance removes its own as it ends
    // (platform::removeFreshFoldersOfThisProcess).
    static void removeFoldersOfEndedInstances();

private:
    // The packages this instance holds, by the path their lock stands for.
    std::map<QString, std::unique_ptr<QLockFile>> m_held;
};
