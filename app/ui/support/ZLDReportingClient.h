#pragma once
// Crash and usage reporting, kept on this machine: while the user default "LocalReportLog" is
// on (it is off unless the user turns it on), custom values, events and recorded errors are
// appended to "report.log" in the application's data folder. Nothing is sent anywhere, there
// is no key, and values that name files are reduced to a fixed placeholder before they are
// written.
#include <QString>
#include <cstdint>

class ZLDReportingClient {
public:
    static ZLDReportingClient& shared();
    static const QString& enabledDefaultsKey();

    bool isEnabled() const;
    // The log file's path (whether or not it exists).
    QString logPath() const;

    void start();
    void setCustomValue(const QString& key, const QString& value);
    void logEvent(const QString& name);
    void recordError(const QString& domain, int64_t code);

private:
    ZLDReportingClient() = default;
    void append(const QString& line);
};
