#pragma once
// Opens a file or an address with the desktop's opener (xdg-open) and learns whether it failed:
// the opener missing, not starting, or ending with a failure status (no application for the
// file, the application failing). It runs detached from the caller: the application it starts
// may outlive the window that asked.
#include <QString>
#include <QUrl>
#include <functional>

class ZLDDesktopOpener {
public:
    ZLDDesktopOpener() = delete;

    // Starts `opener` (a program name looked up in PATH, or a path) on `url`; `failed` runs on
    // the calling thread, at once or later, when it fails, and never when it succeeds.
    static void open(const QUrl& url, std::function<void()> failed, const QString& opener = QStringLiteral("xdg-open"));
};
