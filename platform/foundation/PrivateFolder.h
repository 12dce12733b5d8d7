#pragma once
// Folders of the user's own where other users of the machine can reach too (the temporary folder):
// a place with a fixed name there is used only once it shows to be a real folder of this user's
// that nobody else may enter, else a fresh one is made, and what is removed there is removed
// without ever following a link, so that nobody can point a clean-up at files it did not make.
#include <QString>
#include <functional>

namespace platform {

struct PrivateFolder {
    QString path;   // the folder to use; empty when none could be made
    QString reason; // why the folder asked for was not used (empty when it was)
};

// Why `path` is no private folder of this user: empty when it is a real folder (not a link),
// owned by the effective user, with no access for the group or others.
QString privateFolderProblem(const QString& path);

// Makes `path` (mode 0700) when nothing is there; true when it is then a private folder of the
// user's. For places that must be found again by a later run, which have no other place to go.
bool makePrivateFolder(const QString& path);

// `parent`/`name`, made 0700 when missing, when it is a private folder of the user's; otherwise
// a fresh folder "<name>-<process id>-XXXXXX" made by mkdtemp in `parent`, with the reason the
// fixed one was passed over. The folder above is trusted as it is (a folder other users share
// with the sticky bit, or one of the user's own).
PrivateFolder ownPrivateFolder(const QString& parent, const QString& name);

// ownPrivateFolder, kept for the process: the folder made first for `parent` and `name` serves
// every later call while it stays private. When the fixed folder is passed over, or no folder can
// be made, the console says so, naming what the folder keeps (`what`). Empty when none can be made.
// A fresh folder made in place of the fixed one is the process's own: it goes with
// removeFreshFoldersOfThisProcess, or with a later process's removeFreshFoldersOfEndedProcesses.
QString processPrivateFolder(const QString& parent, const QString& name, const QString& what);

// Removes every fresh folder processPrivateFolder made for this process, with what is in it,
// never following a link: for the end of the process. A later call makes a new one.
void removeFreshFoldersOfThisProcess();

// Removes, as removeOwnEntries does (the user's own only, never through a link), the fresh
// folders "<name>-<process id>-XXXXXX" that ownPrivateFolder made in `parent` for the processes
// `picks` accepts. Answers how many were removed.
int removeFreshFolders(const QString& parent, const QString& name, const std::function<bool(qint64 processId)>& picks);
// The same for every process that has ended (never this one).
int removeFreshFoldersOfEndedProcesses(const QString& parent, const QString& name);

// $XDG_RUNTIME_DIR while it is set and a private folder of the user's; empty otherwise.
QString userRuntimeFolder();

// Removes the file, link or folder at `path` and, for a folder, everything in it, never following a
// link: a link is removed itself, never what it names. The folders above `path` are reached as in
// any path. True when nothing is left.
bool removeTreeWithoutFollowingLinks(const QString& path);

// Removes, as removeTreeWithoutFollowingLinks does, every entry of `folder` that the user owns and
// whose name `picks` accepts; links in `folder` are removed themselves, and entries of other users
// are never touched. Answers how many entries were removed whole.
int removeOwnEntries(const QString& folder, const std::function<bool(const QString& name)>& picks);

} // namespace platform
