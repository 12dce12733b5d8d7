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
    // The same error, said to people as "the number 1e+300 of the key "float_value" is out of
    // range": for a number that is there but beyond what the key can hold.
    SerializationError outOfRange(const QString& key, const platform::JsonValue& number) const;
    // The same error, said as "the number 2.5 of the key "time_in_ms" is not a whole number": for
    // a number that is there, within range, where only whole numbers are read.
    SerializationError notWholeNumber(const QString& key, const platform::JsonValue& number) const;

    Kind kind() const { return m_kind; }
    // The key of `missing`; empty for `invalid`.
    const QString& key() const { return m_key; }
    // The message of `invalid`; empty for `missing`.
    const QString& message() const { return m_message; }
    // The offending value of `invalid`; null for `missing`.
    const platform::JsonValue& value() const { return m_value; }

    // "missing(key: \"name\")" or "invalid(message: \"...\", value: <JSON text>)".
    QString description() const;
    // A sentence for people: "The key \"name\" is missing or has the wrong type." or the message;
    // for a number out of range, what reason() says.
    QString localizedDescription() const;
    // Why the value was refused, in people's words, when the error was made with outOfRange or
    // notWholeNumber; empty otherwise. No capital, no full stop: "the number 1e+308 of the key "time_in_ms" is out of range".
    const QString& reason() const { return m_reason; }

private:
    SerializationError(Kind kind, QString key, QString message, platform::JsonValue value);
    SerializationError withNumberReason(const QString& key, const platform::JsonValue& number, const char* what) const;

    Kind m_kind;
    QString m_key;
    QString m_message;
    platform::JsonValue m_value;
    QString m_reason;
};
