/*
 * Walks an XML property list with one forward-only stream reader. readFile checks that the file
 * opens and its size, then hands the bytes to readData, which lends the reader to readDictionary
 * for each dict. Each element must be consumed up to its end tag, by reading or skipping it, or
 * the enclosing loop would lose its place.
 */
#include "app/shell/SamplesPlistReader.h"

#include <QFile>
#include <QXmlStreamReader>

namespace {

// Larger lists are not a samples list.
constexpr qint64 kMaximumFileSize = 1 << 20;

// Reads one <dict> whose start tag was just read; string values only.
QVariantMap readDictionary(QXmlStreamReader& xml)
{
    QVariantMap entry;
    QString key;
    while (xml.readNextStartElement()) {
        if (xml.name() == QLatin1String("key")) {
            key = xml.readElementText();
        } else if (xml.name() == QLatin1String("string")) {
            const QString value = xml.readElementText();
            if (!key.isNull())
                entry.insert(key, value);
            // A key serves one value: a second string without its own key is dropped.
            key = QString();
        } else {
            xml.skipCurrentElement();
            key = QString();
        }
    }
    return entry;
}

} // namespace

QList<QVariantMap> SamplesPlistReader::readData(const QByteArray& data)
{
    QList<QVariantMap> samples;
    QXmlStreamReader xml(data);
    if (!xml.readNextStartElement() || xml.name() != QLatin1String("plist"))
        return {};
    if (!xml.readNextStartElement() || xml.name() != QLatin1String("array"))
        return {};
    while (xml.readNextStartElement()) {
        if (xml.name() == QLatin1String("dict"))
            samples.append(readDictionary(xml));
        else
            xml.skipCurrentElement();
    }
    // An XML error ends the loop just as the array's end tag does, so a truncated list is noticed
    // only here.
    if (xml.hasError())
        return {};
    return samples;
}

QList<QVariantMap> SamplesPlistReader::readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaximumFileSize)
        return {};
    return readData(file.readAll());
}
