/*
 * Builds the alert about parts that were left out. Both public makers differ only in their message
 * and share alertWithMessage, which puts one summary line per reason in the text and a shortened
 * list of the parts in the details.
 */
#include "app/shell/ZLDLeftOutAlert.h"

#include "kit/model/ZLLeftOutParts.h"

#include <QLocale>

#include <algorithm>

namespace {

// At least a few parts of every reason are named, however many reasons there are.
constexpr qsizetype kLeastListedPerReason = 10;

QString counted(qint64 count)
{
    // The fixed locale groups digits the same way on every system: 499900 reads "499,900".
    return QLocale(QLocale::English, QLocale::UnitedStates).toString(count);
}

QString summaries(const ZLLeftOutParts& leftOut)
{
    QStringList lines;
    for (const ZLLeftOutParts::Group& group : leftOut.groups())
        lines.append(QStringLiteral("• ") + group.summary() + QLatin1Char('.'));
    return lines.join(QLatin1Char('\n'));
}

QStringList listedParts(const ZLLeftOutParts& leftOut)
{
    const qsizetype reasons = qsizetype(leftOut.groups().size());
    // Three reasons get 100 lines each; 40 would get 7, so the minimum of 10 applies. With no
    // reasons the inner maximum prevents a division by zero.
    const qsizetype perReason = std::max(kLeastListedPerReason, ZLDLeftOutAlert::kListedParts / std::max<qsizetype>(reasons, 1));
    QStringList lines;
    for (const ZLLeftOutParts::Group& group : leftOut.groups()) {
        const qsizetype shown = std::min(perReason, group.lines.size());
        lines.append(group.lines.mid(0, shown));
        // The rest is taken from the group's count, not from its stored lines: a count of 500000
        // with 100 shown gives "499,900 more".
        if (group.count > shown)
            lines.append(QStringLiteral("… and %1 more of these.").arg(counted(group.count - shown)));
    }
    return lines;
}

} // namespace

platform::Alert ZLDLeftOutAlert::alertFor(const ZLLeftOutParts& leftOut, const QString& documentName)
{
    return alertWithMessage(leftOut, QStringLiteral("Some parts of “%1” could not be read.").arg(documentName));
}

platform::Alert ZLDLeftOutAlert::importAlertFor(const ZLLeftOutParts& notImported)
{
    return alertWithMessage(notImported, QStringLiteral("Some files could not be imported."));
}

platform::Alert ZLDLeftOutAlert::alertWithMessage(const ZLLeftOutParts& leftOut, const QString& messageText)
{
    platform::Alert alert;
    alert.messageText = messageText;
    alert.informativeText = QStringLiteral("They are left out of the project:\n\n") + summaries(leftOut);
    alert.detailLines = listedParts(leftOut);
    alert.buttons = {QStringLiteral("OK")};
    return alert;
}
