#pragma once
// The legacy version record stored as the package entry "version" (archived under the class
// name "ZLProjectVersion"); one integer under the key "modelVersion".
#include "platform/foundation/KeyedCodable.h"
#include "platform/foundation/KeyedCoding.h"

#include <QByteArray>
#include <cstdint>
#include <memory>

class MockZLProjectVersion : public platform::KeyedCodable {
public:
    MockZLProjectVersion() = default;
    // Reads "modelVersion"; an archive without it gives 0.
    explicit MockZLProjectVersion(const platform::KeyedDecoder& coder);

    void encodeWithCoder(platform::KeyedEncoder& coder) const;
    void encodeWithCoder(platform::KeyedArchiver& archiver) const override;
    QString className() const override { return QStringLiteral("MockZLProjectVersion"); }

    int64_t modelVersion() const { return m_modelVersion; }
    void setModelVersion(int64_t version) { m_modelVersion = version; }

    // The bytes of the package entry "version": the keyed archive of a new record (model
    // version 20) as root object under the class name "ZLProjectVersion". Registers that name
    // for this class on the shared class registry, in both directions, for the process.
    static QByteArray encodedVersion();
    // Registers "ZLProjectVersion" as the archived name of this class and makes the records of
    // that name decode as this class (idempotent).
    static void registerArchivedClassName();
    // The record of a "version" entry; throws platform::KeyedArchiveError when the bytes are
    // not an archive of one.
    static std::shared_ptr<MockZLProjectVersion> decodedVersion(const QByteArray& data);

private:
    int64_t m_modelVersion = 20;
};
