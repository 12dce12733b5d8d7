/*
 * Writes timestamped lines to a local text log. The recording methods only format their text;
 * append() decides whether it is written and reads the user default on every call, so switching it
 * takes effect from the next line.
 */
#include "app/ui/support/ZLDReportingClient.h"

#include "platform/foundation/UserDefaults.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

ZLDReportingClient& ZLDReportingClient::shared()
{
    static ZLDReportingClient client;
    return client;
}

const QString& ZLDReportingClient::enabledDefaultsKey()
{
    static const QString key = QStringLiteral("LocalReportLog");
    return key;
}

bool ZLDReportingClient::isEnabled() const
{
    return platform::UserDefaults::standard().boolForKey(enabledDefaultsKey());
}

QString ZLDReportingClient::logPath() const
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation)).filePath(QStringLiteral("report.log"));
}

void ZLDReportingClient::start()
{
    append(QStringLiteral("start"));
}

void ZLDReportingClient::setCustomValue(const QString& key, const QString& value)
{
    // Project names are file names: only whether one was set is kept.
    const bool namesAFile = key == QLatin1StringView("ProjectName");
    // Both values are filled in one pass, so a "%2" inside the key stays as it is. The value is
    // cut to 200 characters, the key is not.
    append(QStringLiteral("key %1 = %2").arg(key, namesAFile ? QStringLiteral("<project>") : value.left(200)));
}

void ZLDReportingClient::logEvent(const QString& name)
{
    append(QStringLiteral("event %1").arg(name.left(200)));
}

void ZLDReportingClient::recordError(const QString& domain, int64_t code)
{
    append(QStringLiteral("error %1 %2").arg(domain.left(200)).arg(code));
}

void ZLDReportingClient::append(const QString& line)
{
    // Tested before the path is touched: while off, neither folder nor file is created.
    if (!isEnabled())
        return;
    const QString path = logPath();
    // Opening for append creates a missing file, but not a missing folder.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::Append | QIODevice::Text))
        return;
    QString clean = line;
    // Keeps one record to one line: "a\nb" is logged as "a b".
    clean.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
    file.write((QDateTime::currentDateTimeUtc().toString(Qt::ISODate) + QLatin1Char(' ') + clean + QLatin1Char('\n')).toUtf8());
}
