#include "kit/document/MockZLProjectVersion.h"

#include <QString>

namespace {
const QString kModelVersionKey = QStringLiteral("modelVersion");
}

MockZLProjectVersion::MockZLProjectVersion(const platform::KeyedDecoder& coder)
    : m_modelVersion(coder.decodeInt64(kModelVersionKey).value_or(0))
{
}

void MockZLProjectVersion::encodeWithCoder(platform::KeyedEncoder& coder) const
{
    coder.encodeInt64(m_modelVersion, kModelVersionKey);
}
