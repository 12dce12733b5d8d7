#pragma once
// Which projects the running instances of the application have open. Each instance holds a lock
// file for every package it has open ("Zaltro-Open/<digest of the package's path>.lock" in the
// runtime folder); the lock goes with the instance however it ends, so a second instance can tell
// a package another running one has open and leave it to that one.
#include <QString>
#include <QStringList>

class ZLDOpenProjectLocks {
public:
    ZLDOpenProjectLocks() = delete;

    // Holds the package for this instance; false when another running instance holds it (or the
    // lock cannot be made). A package held already is held.
    static bool hold(const QString& package);
    // Holds exactly these packages from now on: the others held so far are let go. Packages
    // another running instance holds stay its own.
    static void holdOnly(const QStringList& packages);
    // The lock file that stands for the package.
    static QString lockPathFor(const QString& package);
};
