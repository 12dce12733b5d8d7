#pragma once
// The one check for every name that becomes a path component: not empty, not "." or "..",
// no "/" and no NUL.
#include <QString>
#include <stdexcept>

namespace platform {

class InvalidFileNameError : public std::runtime_error {
public:
    explicit InvalidFileNameError(const QString& name);
    QString name() const { return m_name; }

private:
    QString m_name;
};

bool isValidFileNameComponent(const QString& name);

// Throws InvalidFileNameError when `name` is not a valid file name component.
void requireValidFileNameComponent(const QString& name);

} // namespace platform
