#pragma once
// Reading the format of a stored package and bringing an older one up to the current format.
//
// Every read of a package runs the driver first. A package of the current format (or of a
// later one) comes back as it is. An older package is copied into the backups folder, then
// converted in memory into the current layout and given a fresh "meta.json"; nothing but the
// backup is written to disk. The conversion runs on a copy of the package tree, so a failed
// update throws ZLProjectModelUpdateError and leaves the caller's wrapper exactly as it was.
#include "kit/document/ProjectMetadata.h"
#include "kit/document/ZLPackageEntryContents.h"
#include "kit/document/ZLProjectModelUpdateError.h"
#include "platform/foundation/JsonValue.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <memory>

namespace platform {
class FileWrapper;
}

class ZLProjectModelUpdate {
public:
    // --- version detection
    // The stored format: "modelVersion" of "meta.json" when the package has that entry (the
    // "version" entry is then never read), else the number of the "version" archive. Anything
    // unreadable, missing or outside 14...22 gives v17. Never throws.
    static ModelVersion modelVersionOf(const platform::FileWrapper& package);
    // True when the record that modelVersionOf reads holds an integer above the current
    // format: a package written by a later version, which must be refused, never updated.
    static bool isNewerThanCurrentModelVersion(const platform::FileWrapper& package);
    // True when the package has the current layout ("canvas.json" and "images.json") but no
    // readable format record of a known version: its "meta.json" is missing or damaged, and
    // updating it as an old package could only fail.
    // Also true when formatRecordProblem answers one.
    static bool hasDamagedFormatRecord(const platform::FileWrapper& package);
    // Why the format record that counts ("meta.json", else "version") cannot be read at all: it
    // is no regular file or is larger than a project file may be. None when it can be read or
    // when the package has neither record.
    static std::optional<ZLPackageEntryProblem> formatRecordProblem(const platform::FileWrapper& package);
    // The name of the format record that counts: "version" when only it is there.
    static QString formatRecordName(const platform::FileWrapper& package);
    // True when the directory has no format record ("meta.json" or "version") and no element
    // tree archive of the older formats ("canvas"): an empty folder, or one of other files.
    // Nothing in it can be read or updated, so it must be refused before any backup is made.
    static bool holdsNoProject(const platform::FileWrapper& package);

    // --- update driver
    // The wrapper to read from: `package` itself when its format is current or later (nothing
    // is printed or written); otherwise prints "UPDATING MODEL of <name> from vNN to v22",
    // backs the package up and answers a converted copy holding a new "meta.json". Throws
    // ZLProjectModelUpdateError when the conversion fails; `package` is then unchanged and the
    // backup stays. A package that holds no project, or whose format record is damaged, throws
    // "Error 1" before anything is printed or backed up, and so does a record the update or the
    // package reader would read that cannot be read at all (checkRecordsBeforeUpdate).
    // `leftOut`, when given, receives what the update left out (each part with its cause) and
    // a sentence for people on each element the update gave a new identifier.
    static std::shared_ptr<platform::FileWrapper> updateProjectFileWrapperToLastestModelVersion(
        const std::shared_ptr<platform::FileWrapper>& package, ZLLeftOutParts* leftOut = nullptr);
    // Throws ZLProjectModelUpdateError "Error 1", naming the record, when a record that the
    // update of a `stored` format package reads, or that the package reader reads afterwards
    // and refuses the package for, is no regular file or is larger than its kind may be.
    static void checkRecordsBeforeUpdate(const platform::FileWrapper& package, ModelVersion stored);

    // --- backups
    // Writes the package into the backups folder as "<yyyy.MM.dd_HH.mm.ss>_<file name>.zaltro"
    // (local time) and prints "backed up to <file URL>". An existing backup is never replaced:
    // a taken name gets " 2", " 3", ... before the last ".zaltro". A package without a file
    // name is not backed up. A failure is printed as a warning and does not stop the update.
    static void backup(const platform::FileWrapper& package);
    // "Backups" in the user's Documents folder.
    static QString backupsDirectoryURL();
    // Removes the backups folder with everything in it; failures are ignored.
    static void clearProjectBackups();
    // Tests point the Documents folder elsewhere; an empty path restores the user's own.
    static void setDocumentsDirectoryForTesting(const QString& path);

    // --- converters; each rewrites the directory wrapper in place
    // Both end alike: every element whose identifier is no UUID, or is taken by another
    // element, gets a fresh one that the animations follow (ZLElementIdentifierRepair). Each
    // answers what it left out of the package (an unreadable timeline file, a canvas video that
    // is no regular file), with the cause, and a sentence for people on every element that
    // lost an identifier to another. `asRead`, when given, is the package as read from disk
    // that `package` copies: entries that its tree left out (a pipe, a link) are looked up
    // there, to be named as what they are. Without it `package` itself is.
    // Formats 19 to 21: image set folders become flat files listed in "images.json", the
    // canvas video moves into "videos", "user.json" goes.
    static ZLLeftOutParts updateProjectFileWrapperFromImageSetFolderFormat(platform::FileWrapper& package,
                                                                          const platform::FileWrapper* asRead = nullptr);
    // Formats 14 to 18: the "canvas" archive becomes "canvas.json", each animation directory
    // becomes a JSON file, the image and mask folders become flat files listed in
    // "images.json", the canvas video moves into "videos", "user.json" goes.
    static ZLLeftOutParts updateProjectFileWrapperFromArchiveFormat(platform::FileWrapper& package,
                                                                   const platform::FileWrapper* asRead = nullptr);

    // --- legacy image folders (formats 14 to 18)
    // What the conversion of one package shares between its image and mask folders.
    struct LegacyImageState {
        // Image name (as archived) to the image set identifier given to it.
        QHash<QString, QString> identifiersByImageName;
        // Metadata of "images.json", by file name.
        platform::JsonObject metadataByFileName;
        // The new flat "images" directory.
        std::shared_ptr<platform::FileWrapper> imagesDirectory;
    };
    // The fourteen names of the mask templates.
    static const QStringList& maskTemplateNames();
    // Converts one entry of the old "images" (isMask false) or "masks" folder into one file of
    // the new images directory and its metadata. Entries whose name has no identifier are
    // skipped. Throws ZLProjectModelUpdateError "Error 1" for an entry that is not a folder or
    // has no readable "Original" file. Of an image and a mask with one name, the mask wins.
    static void convertLegacyImageFolder(const QString& name, const platform::FileWrapper& entry, bool isMask,
                                         LegacyImageState& state);

    // The format of a bitmap by its file name: "jpeg" for the extensions jpg and jpeg in any
    // case, "png" for anything else.
    static QString imageFormatForFilename(const QString& fileName);
    // A canvas video name usable as an asset identifier: the name itself when it is a UUID
    // (with or without a plain extension), else a fresh UUID with the name's plain extension.
    static QString videoIdentifierForLegacyName(const QString& name);
    // Whether the canvas video `name` of an older package (in the package folder) is left out
    // by the update, naming it with its cause in `leftOut`: an entry that is no regular file (a
    // pipe, a socket, a link, a folder), or a missing one whose name cannot name an asset. A
    // missing video named by a UUID keeps its reference, which the reader names as missing.
    static bool leavesOutLegacyCanvasVideo(const platform::FileWrapper& package, const QString& name, ZLLeftOutParts& leftOut);
};
