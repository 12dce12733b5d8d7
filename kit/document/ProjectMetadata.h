#pragma once
// The package formats the system knows and the record stored as "meta.json": the format
// version and the application that wrote the package.
#include "platform/foundation/JsonValue.h"

#include <QString>
#include <QVariantMap>
#include <cstdint>
#include <optional>

// Package formats, ordered by raw value.
enum class ModelVersion : int64_t {
    v14 = 14,
    v15 = 15,
    v16 = 16,
    v17 = 17,
    v18 = 18,
    v19 = 19,
    v20 = 20,
    v21 = 21,
    v22 = 22,
};

// The version of a raw value, none outside 14...22.
std::optional<ModelVersion> modelVersionFromRawValue(int64_t rawValue);
inline int64_t rawValue(ModelVersion version) { return int64_t(version); }
// The text form in log lines: "v19".
QString caseName(ModelVersion version);

class ProjectMetadata {
public:
    // The format this system writes: v22.
    static ModelVersion currentModelVersion() { return ModelVersion::v22; }

    // The record of the running application: the current version and the five strings of the
    // application's information dictionary ("GitCommit", "CFBundleIdentifier",
    // "CFBundleShortVersionString", "CFBundleVersion", "Variant"); a missing dictionary, key or
    // string value gives the empty string.
    static ProjectMetadata current(const std::optional<QVariantMap>& infoDictionary);
    // The record of this application: current(applicationInfo()).
    static ProjectMetadata current() { return current(applicationInfo()); }
    // The information values this application has: its identifier (the organisation domain)
    // and its version, under "CFBundleIdentifier" and "CFBundleShortVersionString".
    static QVariantMap applicationInfo();

    ModelVersion modelVersion() const { return m_modelVersion; }
    const QString& commitHash() const { return m_commitHash; }
    const QString& appIdentifier() const { return m_appIdentifier; }
    const QString& appVersion() const { return m_appVersion; }
    const QString& build() const { return m_build; }
    const QString& variant() const { return m_variant; }

    // The six members of "meta.json"; "modelVersion" is the integer raw value.
    platform::JsonObject toJson() const;

private:
    ModelVersion m_modelVersion = ModelVersion::v22;
    QString m_commitHash;
    QString m_appIdentifier;
    QString m_appVersion;
    QString m_build;
    QString m_variant;
};
