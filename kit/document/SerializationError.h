#pragma once
// The error of the package's JSON readers (canvas file, animation files, image library):
// `missing` names a required key that is absent or holds a value of the wrong JSON type;
// `invalid` carries a message and the value that was present but not recognised. The first
// error anywhere in a file ends the read of the whole object.
#include "platform/foundation/JsonValue.h"

#include <QString>
#include <stdexcept>

class SerializationError : public std::runtime_error {
public:
    enum class Kind { missing, invalid };

    static SerializationError missing(const QString& key);
    static SerializationError invalid(const QString& message, platform::JsonValue value);

    Kind kind() const { return m_kind; }
    // The key of `missing`; empty for `invalid`.
    const QString& key() const { return m_key; }
    // The message of `invalid`; empty for `missing`.
    const QString& message() const { return m_message; }
    // The offending value of `invalid`; null for `missing`.
    const platform::JsonValue& value() const { return m_value; }

    // "missing(key: \"name\")" or "invalid(message: \"...\", value: <JSON text>)".
    QString description() const;
    // A sentence for people: "The key \"name\" is missing or has the wrong type." or the message.
    QString localizedDescription() const;

private:
    SerializationError(Kind kind, QString key, QString message, platform::JsonValue value);

    Kind m_kind;
    QString m_key;
    QString m_message;
    platform::JsonValue m_value;
};
