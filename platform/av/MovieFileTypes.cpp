#include "platform/av/MovieFileTypes.h"

namespace platform {

const QStringList& movieFileExtensions()
{
    static const QStringList extensions = {
        // Everyday containers.
        QStringLiteral("mov"), QStringLiteral("mp4"), QStringLiteral("m4v"), QStringLiteral("avi"), QStringLiteral("mkv"),
        QStringLiteral("webm"), QStringLiteral("mpg"), QStringLiteral("mpeg"), QStringLiteral("3gp"),
        // Camcorders and broadcast: raw DV, MPEG transport streams (with and without the 4-byte
        // time codes of camcorder files), DVD programme streams and MXF.
        QStringLiteral("dv"), QStringLiteral("m2t"), QStringLiteral("mts"), QStringLiteral("m2ts"), QStringLiteral("ts"),
        QStringLiteral("vob"), QStringLiteral("mxf"),
        // Others seen in the wild.
        QStringLiteral("flv"), QStringLiteral("wmv"), QStringLiteral("ogv")};
    return extensions;
}

} // namespace platform
