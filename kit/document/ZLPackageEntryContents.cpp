/*
 * Decides whether a file that a package names may be read, reads it, and words the messages for
 * one that may not. packageEntryProblem looks at the entry's type first and its size second,
 * before any contents are read; packageEntryContents runs that check with the project file limit
 * and then reads, and packageEntryJSONObject parses what it gets. A failure comes back as an empty
 * result, with the details in an optional out parameter.
 */
#include "kit/document/ZLPackageEntryContents.h"

#include "kit/timelines/ZLAnimationFile.h"
#include "platform/foundation/JsonReader.h"

#include <QLocale>

namespace {

// Only the first letter counts: "animation file" gives "an animation file", "project file" gives
// "a project file". The empty check must come first, since front() may not be called on an empty
// string.
QString withArticle(const QString& noun)
{
    const bool vowel = !noun.isEmpty() && QStringLiteral("aeiou").contains(noun.front().toLower());
    return (vowel ? QStringLiteral("an ") : QStringLiteral("a ")) + noun;
}

// The two sizes in SI units; in bytes when those would read the same ("512.00 MB" against "512 MB"
// for one byte over).
std::pair<QString, QString> sizeTexts(qint64 bytes, qint64 maximum)
{
    const QLocale locale = QLocale::c();
    const auto rounded = [&locale](qint64 size, int decimals) {
        return locale.formattedDataSize(size, decimals, QLocale::DataSizeSIFormat);
    };
    // Both sizes are compared at two decimals, although the limit is then printed with none. With
    // a limit of 50,000,000 bytes, a size of 2,150,000,000 gives "2.15 GB" and "50 MB", while
    // 50,000,001 rounds to "50.00 MB" just like the limit, so both are written out in bytes.
    if (rounded(bytes, 2) != rounded(maximum, 2))
        return {rounded(bytes, 2), rounded(maximum, 0)};
    const QLocale grouped(QLocale::English, QLocale::UnitedStates);
    return {grouped.toString(bytes) + QStringLiteral(" bytes"), grouped.toString(maximum) + QStringLiteral(" bytes")};
}

// "is 2.15 GB; an image file can hold at most 50 MB."
QString sizeLimitText(qint64 bytes, const ZLPackageEntryLimit& limit)
{
    const auto [size, maximum] = sizeTexts(bytes, limit.maximumBytes);
    return QStringLiteral("is %1; %2 can hold at most %3.").arg(size, withArticle(limit.kind), maximum);
}

} // namespace

ZLPackageEntryLimit ZLPackageEntryLimit::projectFile()
{
    return {QStringLiteral("project file"), ZLAnimationFile::maximumFileBytes};
}

std::optional<QString> packageFileSizeProblem(const QString& fileName, qint64 bytes, const ZLPackageEntryLimit& limit)
{
    if (bytes <= limit.maximumBytes)
        return std::nullopt;
    // One arg call fills all three places in a single pass, so a file name that itself contains
    // "%3" stays as it is.
    return QStringLiteral("The %1 \"%2\" %3").arg(limit.kind, fileName, sizeLimitText(bytes, limit));
}

std::optional<ZLPackageEntryProblem> packageEntryProblem(const platform::FileWrapper& directory, const QString& name,
                                                         const ZLPackageEntryLimit& limit)
{
    using Type = platform::FileWrapper::EntryType;
    using Kind = ZLPackageEntryProblem::Kind;
    const platform::FileWrapper::EntryStatus status = directory.entryStatus(name);
    // A regular file that appeared after the package was listed is not part of what was read.
    if (status.type == Type::Missing || (status.type == Type::RegularFile && !directory.child(name)))
        return ZLPackageEntryProblem{Kind::Missing, QStringLiteral("\"%1\" is missing.").arg(name), false,
                                     QStringLiteral("it is missing.")};
    if (status.type != Type::RegularFile) {
        const QString what = QStringLiteral("is %1, not a regular file.").arg(platform::FileWrapper::describeEntryType(status.type));
        return ZLPackageEntryProblem{Kind::NotRegularFile, QStringLiteral("\"%1\" ").arg(name) + what, !directory.child(name),
                                     QStringLiteral("it ") + what};
    }
    if (const std::optional<QString> tooLarge = packageFileSizeProblem(name, status.size, limit))
        return ZLPackageEntryProblem{Kind::TooLarge, *tooLarge, false, QStringLiteral("it ") + sizeLimitText(status.size, limit)};
    return std::nullopt;
}

std::optional<QByteArray> packageEntryContents(const platform::FileWrapper& package, const QString& name,
                                               std::optional<ZLPackageEntryProblem>* problem)
{
    std::optional<ZLPackageEntryProblem> fault = packageEntryProblem(package, name, ZLPackageEntryLimit::projectFile());
    if (!fault) {
        try {
            // child(name) needs no null check here: packageEntryProblem answers none only for a
            // regular file that has a node in the tree.
            return package.child(name)->regularFileContents();
        } catch (const platform::FileWrapperError& error) {
            const QString text = QString::fromUtf8(error.what());
            fault = ZLPackageEntryProblem{ZLPackageEntryProblem::Kind::Unreadable, text, false, text};
        }
    }
    // Reached only on failure. A successful read returns earlier and leaves `problem` as the
    // caller passed it, so a variable used for several reads must be cleared between them.
    if (problem)
        *problem = std::move(fault);
    return std::nullopt;
}

std::optional<platform::JsonObject> packageEntryJSONObject(const platform::FileWrapper& package, const QString& name,
                                                           std::optional<ZLPackageEntryProblem>* problem)
{
    const std::optional<QByteArray> contents = packageEntryContents(package, name, problem);
    if (!contents)
        return std::nullopt;
    try {
        // Not const, so that the object can be moved out rather than copied. A top-level array or
        // number makes object() null and falls through to the empty result.
        platform::JsonValue value = platform::JsonReader::parse(*contents);
        if (platform::JsonObject* object = value.object())
            return std::move(*object);
    } catch (const platform::JsonError&) {
    }
    return std::nullopt;
}

void noteCanvasVideoLeftOut(ZLLeftOutParts& leftOut, const QString& name, const QString& reason)
{
    static const ZLLeftOutParts::Reason canvasVideoLeftOut{QStringLiteral("The canvas video was left out"),
                                                           QStringLiteral("%1 canvas videos were left out")};
    leftOut.add(canvasVideoLeftOut, QStringLiteral("The canvas video \"%1\": %2").arg(name, reason),
                QStringLiteral("WARNING: the canvas video \"%1\" is left out: %2").arg(name, reason));
}

ZLLeftOutParts::Reason leftOutReasonFor(ZLPackageEntryProblem::Kind kind, const QString& one, const QString& many,
                                        const QString& folder)
{
    using Kind = ZLPackageEntryProblem::Kind;
    // The folder is filled in before the parts are joined, so the leading "%1" of the plural
    // survives for the count. A missing "image"/"images" in "the images folder" gives "1 image is
    // missing from the images folder" and "%1 images are missing from the images folder".
    const auto reason = [&](const QString& singular, const QString& plural) {
        return ZLLeftOutParts::Reason{QStringLiteral("1 ") + one + QLatin1Char(' ') + singular.arg(folder),
                                      QStringLiteral("%1 ") + many + QLatin1Char(' ') + plural.arg(folder)};
    };
    switch (kind) {
    case Kind::Missing:
        return reason(QStringLiteral("is missing from %1"), QStringLiteral("are missing from %1"));
    case Kind::NotRegularFile:
        return reason(QStringLiteral("in %1 is no regular file"), QStringLiteral("in %1 are no regular files"));
    case Kind::TooLarge:
        return reason(QStringLiteral("in %1 is too large"), QStringLiteral("in %1 are too large"));
    case Kind::Unreadable:
        // Leaves the switch for the return below it, which also gives the function a result on
        // every path without a default case.
        break;
    }
    return reason(QStringLiteral("in %1 cannot be read"), QStringLiteral("in %1 cannot be read"));
}
