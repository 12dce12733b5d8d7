/*
 * Tests whether a name can be a single path component; the throwing form relies on the yes-or-no
 * one.
 */
#include "platform/foundation/FileNames.h"

namespace platform {

// A NUL is spelled out as \0 because what() would end at it; m_name keeps the name unchanged.
InvalidFileNameError::InvalidFileNameError(const QString& name)
    : std::runtime_error(QStringLiteral("Invalid file name \"%1\"")
                             .arg(QString(name).replace(QChar(u'\0'), QStringLiteral("\\0")))
                             .toStdString())
    , m_name(name)
{
}

bool isValidFileNameComponent(const QString& name)
{
    // Only whole names are refused here: "..." and ".hidden" pass.
    if (name.isEmpty() || name == u"." || name == u"..")
        return false;
    return !name.contains(u'/') && !name.contains(QChar(u'\0'));
}

void requireValidFileNameComponent(const QString& name)
{
    if (!isValidFileNameComponent(name))
        throw InvalidFileNameError(name);
}

} // namespace platform
