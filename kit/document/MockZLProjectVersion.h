#pragma once
// The legacy version record stored as the package entry "version" (archived under the class
// name "ZLProjectVersion"); one integer under the key "modelVersion".
#include "platform/foundation/KeyedCoding.h"

#include <cstdint>

class MockZLProjectVersion {
public:
    MockZLProjectVersion() = default;
    // Reads "modelVersion"; an archive without it gives 0.
    explicit MockZLProjectVersion(const platform::KeyedDecoder& coder);

    void encodeWithCoder(platform::KeyedEncoder& coder) const;

    int64_t modelVersion() const { return m_modelVersion; }
    void setModelVersion(int64_t version) { m_modelVersion = version; }

private:
    int64_t m_modelVersion = 20;
};
