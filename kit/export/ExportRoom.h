#pragma once
// Whether the disks have room for an export, told before it begins. An export assembles its
// output in its own temporary folder and then copies it into the folder chosen for it, so each of
// the two needs the whole output (twice on one disk). What an output takes is estimated from what
// it holds: frames by their pixels at rates that err on the large side for drawn animation, image
// files by their pixels, source and page text by the elements.
#include <QSizeF>
#include <QString>
#include <cstdint>
#include <optional>

class ExportRoom {
public:
    ExportRoom() = delete;

    // A QuickTime movie of `seconds` at 30 frames a second, with or without sound.
    static qint64 movieBytes(const QSizeF& frameSize, double seconds, bool sound);
    // A PNG sequence of `frames`; frames over a canvas video (camera pictures) compress less.
    static qint64 pngSequenceBytes(const QSizeF& frameSize, int64_t frames, bool overVideo);
    static qint64 gifBytes(const QSizeF& frameSize, int64_t frames);
    // An image file written beside code or a page.
    static qint64 imageFileBytes(const QSizeF& pixels, bool jpeg);
    // The source or page text (and the page's script) of a project of `elements`.
    static qint64 textBytes(int64_t elements, bool page);

    // Why an output of `bytes` cannot be written in `temporaryFolder` and then copied into
    // `destination` (empty when the caller delivers it nowhere, or a folder still to be made):
    // the folders, the room needed and the room there. None when it fits, or when a disk does
    // not tell its room.
    static std::optional<QString> shortage(qint64 bytes, const QString& temporaryFolder, const QString& destination);
};
