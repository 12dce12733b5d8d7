#pragma once
// Loads the snippet web view module on first use (see app/snippetview/ZLSnippetWebView.h): it is
// looked for next to the executable, then where the build put it. Run as root, the web engine
// is told to start without its sandbox (which it refuses to use as root, ending the process).
#include <QString>
#include <QUrl>

#include <functional>

class QWidget;

class ZLSnippetWebViewModule {
public:
    // A new web view, child of `parent`; nullptr when the module cannot be loaded (errorString()
    // says why). `failed` is called when the view cannot show its page after all.
    static QWidget* createView(QWidget* parent, std::function<void()> failed = {});
    // The environment variable the web engine reads for starting without its sandbox.
    static constexpr const char* kDisableSandboxVariable = "QTWEBENGINE_DISABLE_SANDBOX";
    // Shows `html` in a view made by createView.
    static void showPage(QWidget* view, const QString& html, const QUrl& baseURL);
    static QString errorString();
};
