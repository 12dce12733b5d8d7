/*
 * Returns the version macro, which must be a string literal.
 */
#include "app/shell/AppVersion.h"

QString zaltroApplicationVersion()
{
    return QStringLiteral(ZALTRO_VERSION);
}
