/*
 * Strips a file extension by looking at the text alone.
 */
#include "kit/codegen/ZLCodeNames.h"

namespace zlcodenames {

QString deletingPathExtension(const QString& fileName)
{
    if (fileName.isNull())
        return fileName;
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    const qsizetype slash = fileName.lastIndexOf(QLatin1Char('/'));
    // Keeps dot-files whole: in "a/.b" the dot at 2 is below 1 + 2.
    if (dot <= 0 || dot < slash + 2)
        return fileName;
    return fileName.left(dot);
}

} // namespace zlcodenames
