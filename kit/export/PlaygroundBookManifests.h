#pragma once
// The manifests of a playground book, as XML property lists. Throws std::runtime_error when a
// manifest has no property-list form.
#include <QByteArray>
#include <QString>

class PlaygroundBookManifests {
public:
    // The reverse-DNS prefix of a book's content identifier; the project name follows it.
    static constexpr const char* kContentIdentifierPrefix = "app.zaltro.zaltro.";

    static QByteArray book(const QString& name, const QString& imageReference, int chapterCount);
    static QByteArray chapter(const QString& name, int pageCount);
    static QByteArray page(const QString& name);
};
