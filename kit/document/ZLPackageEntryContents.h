#pragma once
// Every file a package names is checked before it is read: it must be a regular file (a pipe,
// a device or a link could block the read or bring in data from anywhere) no larger than the
// limit of its kind (a huge file would be read whole before it could be refused).
#include "kit/model/ZLLeftOutParts.h"
#include "platform/foundation/FileWrapper.h"
#include "platform/foundation/JsonValue.h"

#include <QByteArray>
#include <QString>

#include <optional>

// The largest file of one kind that a package may hold, and what a message calls that kind.
struct ZLPackageEntryLimit {
    QString kind;   // "animation file"
    qint64 maximumBytes = 0;

    // The JSON files of the package ("canvas.json", "images.json", "user.json", ...): as large
    // as an animation file may be (see ZLAnimationFile::maximumFileBytes). A canvas of 100,000
    // elements takes some 70 MB.
    static ZLPackageEntryLimit projectFile();
};

struct ZLPackageEntryProblem {
    enum class Kind { Missing, NotRegularFile, TooLarge, Unreadable };
    Kind kind;
    // A sentence naming the entry: "\"canvas.json\" is a named pipe (FIFO), not a regular file."
    QString text;
    // Not in the tree although something is on disk under its name: a save will not write it.
    bool leftOutOfTree = false;
    // The same without the entry's name, for a line that names it already: "it is a named pipe
    // (FIFO), not a regular file.", "it is 2.15 GB; an image file can hold at most 50 MB."
    QString reason;
};

// Why the entry `name` of `directory` is not read: it is missing, is no regular file (saying what
// it is), or is larger than `limit` allows (naming both sizes). None when it may be read.
std::optional<ZLPackageEntryProblem> packageEntryProblem(const platform::FileWrapper& directory, const QString& name,
                                                         const ZLPackageEntryLimit& limit);

// Why a file of `bytes` bytes is too large for `limit` (naming both sizes precisely enough to
// tell them apart); none when it is not.
std::optional<QString> packageFileSizeProblem(const QString& fileName, qint64 bytes, const ZLPackageEntryLimit& limit);

// The contents of the package's regular file `name`; none when the entry is missing, is not a
// regular file, is larger than a project file may be, or cannot be read. `problem`, when given,
// receives which and why.
std::optional<QByteArray> packageEntryContents(const platform::FileWrapper& package, const QString& name,
                                               std::optional<ZLPackageEntryProblem>* problem = nullptr);

// The JSON object that the package's regular file `name` holds, read as packageEntryContents
// reads it; none when that answers none (with `problem` as it gives it), when the contents are
// no JSON or the top-level value is no object (`problem` then stays empty).
std::optional<platform::JsonObject> packageEntryJSONObject(const platform::FileWrapper& package, const QString& name,
                                                           std::optional<ZLPackageEntryProblem>* problem = nullptr);

// Names the canvas video `name` as left out of the project, `reason` saying why without naming
// the file again ("it is a named pipe (FIFO), not a regular file."), with a console line.
void noteCanvasVideoLeftOut(ZLLeftOutParts& leftOut, const QString& name, const QString& reason);

// The reason, as a summary of left-out parts says it, for entries with a problem of `kind`:
// `one` and `many` name the parts ("image", "images"), `folder` where they are ("the images
// folder").
ZLLeftOutParts::Reason leftOutReasonFor(ZLPackageEntryProblem::Kind kind, const QString& one, const QString& many,
                                        const QString& folder);
