/*
 * Turns raw format numbers into known versions and fills the record of the running application
 * from an information dictionary, which toJson then lays out as JSON members. When applicationInfo
 * is the source, it supplies just two of the five strings, so commit hash, build and variant stay
 * empty.
 */
#include "kit/document/ProjectMetadata.h"

#include <QCoreApplication>

namespace {

QString infoString(const std::optional<QVariantMap>& info, const char* key)
{
    if (!info)
        return QString();
    const QVariant value = info->value(QString::fromLatin1(key));
    // QVariant::toString would also convert numbers, so the exact type is tested first: a build
    // stored as the integer 42 gives an empty string, not "42".
    if (value.typeId() != QMetaType::QString)
        return QString();
    return value.toString();
}

} // namespace

std::optional<ModelVersion> modelVersionFromRawValue(int64_t rawValue)
{
    // Checked before the cast, since the enum's int64_t base would accept any number: 22 gives
    // v22, 23 gives none. Both bounds must match the enum's ends.
    if (rawValue < 14 || rawValue > 22)
        return std::nullopt;
    return ModelVersion(rawValue);
}

QString caseName(ModelVersion version)
{
    return QStringLiteral("v") + QString::number(rawValue(version));
}

ProjectMetadata ProjectMetadata::current(const std::optional<QVariantMap>& infoDictionary)
{
    ProjectMetadata metadata;
    metadata.m_modelVersion = currentModelVersion();
    metadata.m_commitHash = infoString(infoDictionary, "GitCommit");
    metadata.m_appIdentifier = infoString(infoDictionary, "CFBundleIdentifier");
    metadata.m_appVersion = infoString(infoDictionary, "CFBundleShortVersionString");
    metadata.m_build = infoString(infoDictionary, "CFBundleVersion");
    metadata.m_variant = infoString(infoDictionary, "Variant");
    return metadata;
}

platform::JsonObject ProjectMetadata::toJson() const
{
    return platform::JsonObject{
        {QStringLiteral("modelVersion"), rawValue(m_modelVersion)},
        {QStringLiteral("commitHash"), m_commitHash},
        {QStringLiteral("appIdentifier"), m_appIdentifier},
        {QStringLiteral("appVersion"), m_appVersion},
        {QStringLiteral("build"), m_build},
        {QStringLiteral("variant"), m_variant},
    };
}

QVariantMap ProjectMetadata::applicationInfo()
{
    QVariantMap info;
    info.insert(QStringLiteral("CFBundleIdentifier"), QCoreApplication::organizationDomain());
    info.insert(QStringLiteral("CFBundleShortVersionString"), QCoreApplication::applicationVersion());
    return info;
}
