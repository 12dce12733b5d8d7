#pragma once
// Loads the snippet web view module on first use (see app/snippetview/ZLSnippetWebView.h): it is
// looked for next to the executable, then where the build put it.
#include <QString>
#include <QUrl>

class QWidget;

class ZLSnippetWebViewModule {
public:
    // A new web view, child of `parent`; nullptr when the module cannot be loaded (errorString()
    // says why).
    static QWidget* createView(QWidget* parent);
    // Shows `html` in a view made by createView.
    static void showPage(QWidget* view, const QString& html, const QUrl& baseURL);
    static QString errorString();
};
