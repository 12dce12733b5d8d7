#pragma once
// Reads the welcome window's list of samples: an XML property list holding an array of
// dictionaries of strings. Entries that are not dictionaries and values that are not strings are
// left out; a missing or malformed file gives an empty list.
#include <QList>
#include <QString>
#include <QVariantMap>

class SamplesPlistReader {
public:
    SamplesPlistReader() = delete;

    static QList<QVariantMap> readFile(const QString& path);
    static QList<QVariantMap> readData(const QByteArray& data);
};
