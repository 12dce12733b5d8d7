#pragma once
// The web view of the code snippet window lives in a module of its own ("zaltrosnippetview"), loaded
// the first time the window opens, so that starting the application never loads the web engine.
// These are the module's entry points; the application resolves them by name.
#include <QString>
#include <QUrl>

#include <functional>

class QWidget;

extern "C" {
// A read-only web view, child of `parent`: nothing in it is selectable, it has no context menu,
// opens no windows and follows no links. `failed` is called (later, on the event loop) when the
// view cannot show its page: its page process could not start or ended abnormally.
using ZLCreateSnippetWebViewFunction = QWidget* (*)(QWidget* parent, std::function<void()> failed);
// Shows `html` in a view made by the function above, with `baseURL` for its relative references.
using ZLShowSnippetPageFunction = void (*)(QWidget* view, const QString& html, const QUrl& baseURL);
}

inline constexpr const char* kZLCreateSnippetWebViewSymbol = "zlCreateSnippetWebView";
inline constexpr const char* kZLShowSnippetPageSymbol = "zlShowSnippetPage";
