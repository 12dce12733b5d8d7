#pragma once
// Keyed coding interfaces for archiving objects by key, and an in-memory archive that
// implements both sides.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <cstdint>
#include <optional>

namespace platform {

// How an archive stores a key: keys that start with "$" are reserved for the archive's own
// records, so such a key is stored with one more "$" in front.
inline QByteArray keyedArchiveStoredKey(const QString& key)
{
    if (key.startsWith(QLatin1Char('$')))
        return QByteArray("$") + key.toUtf8();
    return key.toUtf8();
}

class KeyedEncoder {
public:
    virtual ~KeyedEncoder() = default;
    virtual void encodeBool(bool value, const QString& key) = 0;
    virtual void encodeInt64(int64_t value, const QString& key) = 0;
    virtual void encodeDouble(double value, const QString& key) = 0;
    virtual void encodeFloat(float value, const QString& key) = 0;
    // nullopt encodes an absent object: the key is present and decodes to no string.
    virtual void encodeString(const std::optional<QString>& value, const QString& key) = 0;
};

// Numbers convert between kinds as far as the value allows (a double that an int64 cannot
// hold answers nullopt); a value of another kind answers nullopt.
class KeyedDecoder {
public:
    virtual ~KeyedDecoder() = default;
    virtual bool containsValueForKey(const QString& key) const = 0;
    virtual std::optional<bool> decodeBool(const QString& key) const = 0;
    virtual std::optional<int64_t> decodeInt64(const QString& key) const = 0;
    // Also answers for stored floats, integers and booleans.
    virtual std::optional<double> decodeDouble(const QString& key) const = 0;
    // nullopt when absent or not a string.
    virtual std::optional<QString> decodeString(const QString& key) const = 0;
};

// Keeps the encoded values in a map; used by tests and for in-memory copies.
class MemoryKeyedArchive : public KeyedEncoder, public KeyedDecoder {
public:
    void encodeBool(bool value, const QString& key) override;
    void encodeInt64(int64_t value, const QString& key) override;
    void encodeDouble(double value, const QString& key) override;
    void encodeFloat(float value, const QString& key) override;
    void encodeString(const std::optional<QString>& value, const QString& key) override;

    bool containsValueForKey(const QString& key) const override;
    std::optional<bool> decodeBool(const QString& key) const override;
    std::optional<int64_t> decodeInt64(const QString& key) const override;
    std::optional<double> decodeDouble(const QString& key) const override;
    std::optional<QString> decodeString(const QString& key) const override;

    QStringList keys() const { return m_values.keys(); }

private:
    QVariantMap m_values;
};

} // namespace platform
