#include "app/shell/AppVersion.h"

QString zaltroApplicationVersion()
{
    return QStringLiteral("0.1");
}
