/*
 * Percent-encodes a local path as a file URL in plain ASCII.
 */
#include "media/utilities/QFFileURL.h"

#include <QUrl>

QString qf_fileURLText(const QString& path)
{
    return QString::fromUtf8(QUrl::fromLocalFile(path).toEncoded());
}
