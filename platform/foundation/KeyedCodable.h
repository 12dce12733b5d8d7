#pragma once
// Objects that can be stored in a keyed archive, and the error every archive reader and
// writer reports.
#include <QString>
#include <QStringList>
#include <stdexcept>
#include <string>

namespace platform {

class KeyedArchiver;

// A keyed archive that cannot be written or read: malformed bytes, a broken object graph, a
// class that is not allowed, a value of the wrong kind. The message says which.
class KeyedArchiveError : public std::runtime_error {
public:
    explicit KeyedArchiveError(const QString& message)
        : std::runtime_error(message.toStdString())
    {
    }
};

class KeyedCodable {
public:
    virtual ~KeyedCodable() = default;
    // The name the object is archived under, unless a class-name mapping replaces it.
    virtual QString className() const = 0;
    // The names of the superclasses, nearest first, recorded in the class record after the
    // class name.
    virtual QStringList superclassNames() const { return {QStringLiteral("NSObject")}; }
    virtual void encodeWithCoder(KeyedArchiver& archiver) const = 0;
};

} // namespace platform
