#include "kit/document/ZLPackageEntryContents.h"

#include "kit/timelines/ZLAnimationFile.h"

#include <QLocale>

namespace {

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
    if (rounded(bytes, 2) != rounded(maximum, 2))
        return {rounded(bytes, 2), rounded(maximum, 0)};
    const QLocale grouped(QLocale::English, QLocale::UnitedStates);
    return {grouped.toString(bytes) + QStringLiteral(" bytes"), grouped.toString(maximum) + QStringLiteral(" bytes")};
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
    const auto [size, maximum] = sizeTexts(bytes, limit.maximumBytes);
    return QStringLiteral("The %1 \"%2\" is %3; %4 can hold at most %5.")
        .arg(limit.kind, fileName, size, withArticle(limit.kind), maximum);
}

std::optional<ZLPackageEntryProblem> packageEntryProblem(const platform::FileWrapper& directory, const QString& name,
                                                         const ZLPackageEntryLimit& limit)
{
    using Type = platform::FileWrapper::EntryType;
    using Kind = ZLPackageEntryProblem::Kind;
    const platform::FileWrapper::EntryStatus status = directory.entryStatus(name);
    // A regular file that appeared after the package was listed is not part of what was read.
    if (status.type == Type::Missing || (status.type == Type::RegularFile && !directory.child(name)))
        return ZLPackageEntryProblem{Kind::Missing, QStringLiteral("\"%1\" is missing.").arg(name)};
    if (status.type != Type::RegularFile)
        return ZLPackageEntryProblem{Kind::NotRegularFile,
                                     QStringLiteral("\"%1\" is %2, not a regular file.")
                                         .arg(name, platform::FileWrapper::describeEntryType(status.type)),
                                     !directory.child(name)};
    if (const std::optional<QString> tooLarge = packageFileSizeProblem(name, status.size, limit))
        return ZLPackageEntryProblem{Kind::TooLarge, *tooLarge};
    return std::nullopt;
}

std::optional<QByteArray> packageEntryContents(const platform::FileWrapper& package, const QString& name,
                                               std::optional<ZLPackageEntryProblem>* problem)
{
    std::optional<ZLPackageEntryProblem> fault = packageEntryProblem(package, name, ZLPackageEntryLimit::projectFile());
    if (!fault) {
        try {
            return package.child(name)->regularFileContents();
        } catch (const platform::FileWrapperError& error) {
            fault = ZLPackageEntryProblem{ZLPackageEntryProblem::Kind::Unreadable, QString::fromUtf8(error.what())};
        }
    }
    if (problem)
        *problem = std::move(fault);
    return std::nullopt;
}

ZLLeftOutParts::Reason leftOutReasonFor(ZLPackageEntryProblem::Kind kind, const QString& one, const QString& many,
                                        const QString& folder)
{
    using Kind = ZLPackageEntryProblem::Kind;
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
        break;
    }
    return reason(QStringLiteral("in %1 cannot be read"), QStringLiteral("in %1 cannot be read"));
}
