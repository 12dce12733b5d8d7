#pragma once
// What the welcome window asks of the application's document controller; the application fills
// these in when it makes the window. Unset entries do nothing (no recents, nothing opens).
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <optional>

struct OnboardDocumentActions {
    // The recently opened documents' paths, most recent first.
    std::function<QStringList()> recentDocumentURLs;
    // Opens and shows the document at the path; answers an error text when the document was not
    // already open and could not be opened.
    std::function<std::optional<QString>(const QString& path)> openDocument;
    // Opens and shows a new untitled document.
    std::function<void()> newDocument;
    // Opens an address with its default handler; calls `failed`, at once or later, when no
    // handler takes it or the handler fails. Unset, the desktop's opener is used.
    std::function<void(const QUrl& url, std::function<void()> failed)> openURL;
};
