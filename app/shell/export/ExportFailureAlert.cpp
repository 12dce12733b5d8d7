/*
 * Sends failures and refusals through one helper, so that the console line and the alert carry the
 * same text and the two cases differ only in the alert's title.
 */
#include "app/shell/export/ExportFailureAlert.h"

#include "platform/foundation/Alert.h"
#include "platform/foundation/Console.h"

namespace {

void tellExportProblem(const QString& title, const QString& reason)
{
    // An empty reason gets a general sentence, so that neither the console line nor the alert
    // lacks an explanation.
    const QString text = reason.isEmpty() ? QStringLiteral("The export could not be completed.") : reason;
    platform::console::print(QStringLiteral("error: ") + text);
    platform::Alert alert;
    alert.messageText = title;
    alert.informativeText = text;
    alert.buttons = {QStringLiteral("OK")};
    platform::alerts::runModal(alert);
}

} // namespace

void ExportFailureAlert::show(const QString& reason)
{
    tellExportProblem(QStringLiteral("The export failed."), reason);
}

void ExportFailureAlert::showRefusal(const QString& subject, const QString& reason)
{
    tellExportProblem(QStringLiteral("%1 can’t be exported.").arg(subject), reason);
}
