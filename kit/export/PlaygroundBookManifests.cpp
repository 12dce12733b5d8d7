/*
 * Builds the property-list manifests for a playground book, its chapters and its pages. Each
 * function fills a map and passes it to one shared serializer, which turns a failed conversion
 * into an exception. The book and chapter manifests refer to their parts by numbered folder names,
 * so the folders on disk must be named the same way.
 */
#include "kit/export/PlaygroundBookManifests.h"

#include "kit/utilities/ZLPlistFileWrappers.h"

#include <QVariantList>
#include <QVariantMap>
#include <stdexcept>

namespace {

// "<prefix>1<suffix>" .. "<prefix><count><suffix>".
QVariantList numberedNames(const QString& prefix, int count, const QString& suffix)
{
    // std::invalid_argument is a logic_error, so a handler for std::runtime_error does not catch
    // it.
    if (count < 1)
        throw std::invalid_argument("a playground book needs at least one chapter and one page");
    QVariantList names;
    // Numbering starts at 1: a count of 2 with "Chapter" gives "Chapter1.playgroundchapter" and
    // "Chapter2.playgroundchapter".
    for (int n = 1; n <= count; ++n)
        names.append(prefix + QString::number(n) + suffix);
    return names;
}

QByteArray serialized(const QVariantMap& manifest)
{
    const auto data = plistData(manifest);
    if (!data)
        throw std::runtime_error("A playground book manifest could not be written as a property list.");
    return *data;
}

} // namespace

// The name serves twice, as the title shown and as the end of the content identifier, so renaming
// a project also changes its book's identifier.
QByteArray PlaygroundBookManifests::book(const QString& name, const QString& imageReference, int chapterCount)
{
    return serialized({
        {QStringLiteral("Version"), QStringLiteral("1.0")},
        {QStringLiteral("ContentVersion"), QStringLiteral("1.0")},
        {QStringLiteral("Name"), name},
        {QStringLiteral("DeploymentTarget"), QStringLiteral("ios10.0")},
        {QStringLiteral("ContentIdentifier"), QString::fromLatin1(kContentIdentifierPrefix) + name},
        {QStringLiteral("Chapters"), numberedNames(QStringLiteral("Chapter"), chapterCount, QStringLiteral(".playgroundchapter"))},
        {QStringLiteral("ImageReference"), imageReference},
    });
}

QByteArray PlaygroundBookManifests::chapter(const QString& name, int pageCount)
{
    return serialized({
        {QStringLiteral("Version"), QStringLiteral("1.0")},
        {QStringLiteral("Name"), name},
        {QStringLiteral("Pages"), numberedNames(QStringLiteral("Page"), pageCount, QStringLiteral(".playgroundpage"))},
    });
}

QByteArray PlaygroundBookManifests::page(const QString& name)
{
    return serialized({
        {QStringLiteral("Version"), QStringLiteral("1.0")},
        {QStringLiteral("Name"), name},
        {QStringLiteral("LiveViewMode"), QStringLiteral("VisibleByDefault")},
    });
}
