// The update of format 19 to 21 packages: image set folders with "Contents.json" become flat
// image files listed in "images.json", the canvas video named by "video_name" moves into
// "videos" and is named by "videoIdentifier", and "user.json" goes.
#include "kit/document/ZLElementIdentifierRepair.h"
#include "kit/document/ZLPackageEntryContents.h"
#include "kit/document/ZLProjectModelUpdate.h"
#include "kit/document/ZLProjectPackageLayout.h"
#include "media/utilities/QFFileWrapperJSON.h"
#include "platform/foundation/Console.h"
#include "platform/foundation/FileWrapper.h"
#include "platform/foundation/Uuid.h"

#include <QHash>

namespace Layout = ZLProjectPackageLayout;
using platform::FileWrapper;
using platform::JsonObject;
using platform::JsonValue;

namespace {

const QString kContentsFileName = QStringLiteral("Contents.json");
const QString kVideoNameKey = QStringLiteral("video_name");
const QString kVideoIdentifierKey = QStringLiteral("videoIdentifier");

// The JSON record `name` of the directory, checked as the package reader checks its files: a
// record that is no regular file or is too large fails the update before it is read (`place`
// says where it is, `code` which check failed). None when it is missing or holds no JSON object.
std::optional<JsonObject> childJSON(const FileWrapper& directory, const QString& name, const QString& place = {},
                                    const char* code = "Error 1")
{
    if (!directory.isDirectory())
        return std::nullopt;
    std::optional<ZLPackageEntryProblem> problem;
    std::optional<JsonObject> json = packageEntryJSONObject(directory, name, &problem);
    if (problem && problem->kind != ZLPackageEntryProblem::Kind::Missing)
        failUpdate(code, place + problem->text);
    return json;
}

// Replaces (never duplicates) a JSON child, so the reader finds the new one under its name.
void replaceJSON(FileWrapper& directory, const JsonObject& json, const QString& name)
{
    qf_removeSubfileWrapperIfNeeded(directory, name);
    if (!qf_addSubfileWrapperForJSON(directory, json, name))
        failUpdate("Error 1", QStringLiteral("%1 could not be written").arg(name));
}

struct ChosenBitmap {
    std::shared_ptr<FileWrapper> file;
    int scale;
    QString fileName;
};

std::optional<ChosenBitmap> chooseBitmap(const FileWrapper& folder, const JsonObject& contents)
{
    static const std::pair<const char*, int> candidates[] = {
        {"scale_3x_filename", 3}, {"scale_2x_filename", 2}, {"scale_1x_filename", 1}};
    for (const auto& [key, scale] : candidates) {
        const std::optional<QString> fileName = contents.string(QLatin1StringView(key));
        if (!fileName)
            continue;
        std::shared_ptr<FileWrapper> file = folder.child(*fileName);
        if (file && file->isRegularFile())
            return ChosenBitmap{file, scale, *fileName};
    }
    return std::nullopt;
}

JsonObject imageTypeRecord(bool mask, const std::optional<QString>& sourceTemplate)
{
    if (!mask)
        return JsonObject{{QStringLiteral("type"), 0}};
    if (!sourceTemplate)
        return JsonObject{{QStringLiteral("type"), 1}};
    return JsonObject{{QStringLiteral("type"), 2}, {QStringLiteral("value"), *sourceTemplate}};
}

// One image set folder N: checks everything first, then moves the chosen bitmap into
// "images" as N.png or N.jpeg and answers its metadata record.
void convertImageSetFolder(FileWrapper& images, const QString& identifier, const std::shared_ptr<FileWrapper>& folder,
                           JsonObject& metadata)
{
    const std::optional<JsonObject> contents
        = childJSON(*folder, kContentsFileName, QStringLiteral("the image set \"%1\": ").arg(identifier), "Error 4");
    if (!contents)
        failUpdate("Error 4", QStringLiteral("the image set \"%1\" has no readable Contents.json").arg(identifier));
    const std::optional<QString> name = contents->string("name");
    if (!name)
        failUpdate("Error 7", QStringLiteral("the image set \"%1\" has no name that is text").arg(identifier));
    const std::optional<bool> mask = contents->boolean("mask");
    if (!mask)
        failUpdate("Error 6", QStringLiteral("the image set \"%1\" does not say whether it is a mask").arg(identifier));
    const std::optional<QString> sourceTemplate = contents->string("source_template");
    const std::optional<ChosenBitmap> bitmap = chooseBitmap(*folder, *contents);
    if (!bitmap)
        failUpdate("Error 5", QStringLiteral("the image set \"%1\" names no bitmap it holds").arg(identifier));

    const QString format = ZLProjectModelUpdate::imageFormatForFilename(bitmap->fileName);
    const QString fileName = identifier + QLatin1Char('.') + format;
    images.removeFileWrapper(folder);
    folder->removeFileWrapper(bitmap->file);
    bitmap->file->setPreferredFilename(fileName);
    images.addFileWrapper(bitmap->file);

    metadata.insert(fileName, JsonObject{{QStringLiteral("name"), *name},
                                         {QStringLiteral("identifier"), identifier},
                                         {QStringLiteral("scale"), bitmap->scale},
                                         {QStringLiteral("format"), format},
                                         {QStringLiteral("imageType"), imageTypeRecord(*mask, sourceTemplate)}});
}

// Replaces, anywhere in the tree, the string values of members named `key` that `renamed` lists.
void renameStrings(JsonValue& value, QLatin1StringView key, const QHash<QString, QString>& renamed)
{
    if (JsonObject* object = value.object()) {
        for (JsonObject::Member& member : *object) {
            const QString* text = member.value.stringPointer();
            if (text && member.key == key && renamed.contains(*text))
                member.value = renamed.value(*text);
            else
                renameStrings(member.value, key, renamed);
        }
    } else if (platform::JsonArray* array = value.array()) {
        for (JsonValue& item : *array)
            renameStrings(item, key, renamed);
    }
}

// The canvas names image sets in "image_identifier"; animations in the string values of their
// image keyframes.
void renameImageReferences(FileWrapper& package, const QHash<QString, QString>& renamed)
{
    if (std::optional<JsonObject> canvas = childJSON(package, Layout::canvasFileName)) {
        JsonValue value(std::move(*canvas));
        renameStrings(value, QLatin1StringView("image_identifier"), renamed);
        replaceJSON(package, *value.object(), Layout::canvasFileName);
    }
    const std::shared_ptr<FileWrapper> animations = package.child(Layout::animationsDirectoryName);
    if (!animations || !animations->isDirectory())
        return;
    const std::map<QString, std::shared_ptr<FileWrapper>> files = animations->fileWrappers();
    for (const auto& [name, file] : files) {
        std::optional<JsonObject> animation = file->isRegularFile() ? childJSON(*animations, name) : std::nullopt;
        if (!animation)
            continue;
        JsonValue value(std::move(*animation));
        renameStrings(value, QLatin1StringView("string_value"), renamed);
        replaceJSON(*animations, *value.object(), name);
    }
}

void convertImageLibrary(FileWrapper& package)
{
    const std::shared_ptr<FileWrapper> images = package.child(Layout::imagesDirectoryName);
    if (!images) {
        qf_ensureSubDirectoryExists(package, Layout::imagesDirectoryName);
        replaceJSON(package, JsonObject(), Layout::imagesFileName);
        return;
    }
    if (!images->isDirectory())
        failUpdate("Error 2", QStringLiteral("\"images\" is not a folder"));
    JsonObject metadata;
    QHash<QString, QString> renamed;
    const std::map<QString, std::shared_ptr<FileWrapper>> folders = images->fileWrappers();
    for (const auto& [folderName, folder] : folders) {
        // The identifier names the image file and must be a UUID; a folder of another name
        // gets a fresh one, as a video does, and what refers to the old name follows it.
        QString identifier = folderName;
        if (!platform::isCanonicalUuidString(folderName)) {
            identifier = platform::newUuidString();
            renamed.insert(folderName, identifier);
        }
        convertImageSetFolder(*images, identifier, folder, metadata);
    }
    replaceJSON(package, metadata, Layout::imagesFileName);
    if (!renamed.isEmpty())
        renameImageReferences(package, renamed);
}

void moveCanvasVideo(FileWrapper& package, const FileWrapper& asRead, ZLLeftOutParts& leftOut)
{
    if (!qf_isMissing(package, Layout::videosDirectoryName))
        return;
    std::optional<JsonObject> canvas = childJSON(package, Layout::canvasFileName);
    if (!canvas)
        return;
    std::optional<JsonValue> videoName;
    if (const JsonValue* value = canvas->find(kVideoNameKey))
        videoName = *value;
    canvas->remove(kVideoNameKey);

    const std::shared_ptr<FileWrapper> videos = qf_ensureSubDirectoryExists(package, Layout::videosDirectoryName);
    const std::optional<QString> name = videoName ? videoName->string() : std::nullopt;
    const bool leftOutVideo = name && ZLProjectModelUpdate::leavesOutLegacyCanvasVideo(asRead, *name, leftOut);
    const std::shared_ptr<FileWrapper> video = name && !leftOutVideo ? package.child(*name) : nullptr;
    if (leftOutVideo) {
        canvas->remove(kVideoIdentifierKey);
    } else if (video) {
        const QString identifier = ZLProjectModelUpdate::videoIdentifierForLegacyName(*name);
        package.removeFileWrapper(video);
        video->setPreferredFilename(identifier);
        videos->addFileWrapper(video);
        canvas->insert(kVideoIdentifierKey, identifier);
    } else if (videoName && !(name && !platform::isUuidFileName(*name, /*extensionRequired=*/false))) {
        canvas->insert(kVideoIdentifierKey, *videoName);
    } else {
        canvas->remove(kVideoIdentifierKey);
    }
    replaceJSON(package, *canvas, Layout::canvasFileName);
}

} // namespace

ZLLeftOutParts ZLProjectModelUpdate::updateProjectFileWrapperFromImageSetFolderFormat(FileWrapper& package, const FileWrapper* asRead)
{
    if (!package.isDirectory())
        failUpdate("Error 2", QStringLiteral("the package is not a folder"));
    ZLLeftOutParts leftOut;
    convertImageLibrary(package);
    moveCanvasVideo(package, asRead ? *asRead : package, leftOut);
    qf_removeSubfileWrapperIfNeeded(package, Layout::userFileName);
    ZLElementIdentifierRepair::repairPackage(package, ZLElementIdentifierRepair::Scope::RepeatedAndNoUuidIdentifiers).addTo(leftOut);
    return leftOut;
}
