/*
 * Writes and reads an archive holding a single version number, under a class name different from
 * the C++ one. Encoding and decoding both register the name mapping first; it sits in a shared
 * registry, so it stays in force for other archives too.
 */
#include "kit/document/MockZLProjectVersion.h"

#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"

#include <QString>
#include <mutex>

namespace {
const QString kModelVersionKey = QStringLiteral("modelVersion");
const QString kClassName = QStringLiteral("MockZLProjectVersion");
const QString kArchivedName = QStringLiteral("ZLProjectVersion");
} // namespace

// An archive without the number gives version 0 rather than an error.
MockZLProjectVersion::MockZLProjectVersion(const platform::KeyedDecoder& coder)
    : m_modelVersion(coder.decodeInt64(kModelVersionKey).value_or(0))
{
}

void MockZLProjectVersion::encodeWithCoder(platform::KeyedEncoder& coder) const
{
    coder.encodeInt64(m_modelVersion, kModelVersionKey);
}

void MockZLProjectVersion::encodeWithCoder(platform::KeyedArchiver& archiver) const
{
    // The cast selects the KeyedEncoder overload; without it the call would resolve to this same
    // function and recurse without end.
    encodeWithCoder(static_cast<platform::KeyedEncoder&>(archiver));
}

void MockZLProjectVersion::registerArchivedClassName()
{
    static std::once_flag registered;
    std::call_once(registered, [] {
        platform::KeyedClassRegistry& registry = platform::KeyedClassRegistry::shared();
        registry.registerClass(kClassName, [](platform::KeyedUnarchiver& coder) {
            return std::make_shared<MockZLProjectVersion>(coder);
        });
        // Two mappings are needed: this one sets the name that is written, the next leads that
        // name back to this class on reading.
        registry.setArchivedNameForClass(kArchivedName, kClassName);
        registry.setClassForArchivedName(kClassName, kArchivedName);
    });
}

QByteArray MockZLProjectVersion::encodedVersion()
{
    registerArchivedClassName();
    return platform::KeyedArchiver::archivedData(std::make_shared<MockZLProjectVersion>());
}

std::shared_ptr<MockZLProjectVersion> MockZLProjectVersion::decodedVersion(const QByteArray& data)
{
    registerArchivedClassName();
    platform::KeyedUnarchiver unarchiver(data);
    std::shared_ptr<MockZLProjectVersion> record
        = unarchiver.decodeObjectOfType<MockZLProjectVersion>(QStringLiteral("root"), {kClassName});
    // A null result becomes an exception, so a returned record is non-null.
    if (!record)
        throw platform::KeyedArchiveError(QStringLiteral("the archive holds no version record"));
    return record;
}
