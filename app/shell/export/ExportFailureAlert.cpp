#include "app/shell/export/ExportFailureAlert.h"

#include "platform/foundation/Alert.h"
#include "platform/foundation/Console.h"

void ExportFailureAlert::show(const QString& reason)
{
    const QString text = reason.isEmpty() ? QStringLiteral("The export could not be completed.") : reason;
    platform::console::print(QStringLiteral("error: ") + text);
    platform::Alert alert;
    alert.messageText = QStringLiteral("The export failed.");
    alert.informativeText = text;
    alert.buttons = {QStringLiteral("OK")};
    platform::alerts::runModal(alert);
}
