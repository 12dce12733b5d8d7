#include "app/snippetview/ZLSnippetWebView.h"

#include <QCoreApplication>
#include <QOpenGLContext>
#include <QSurfaceFormat>
#include <QWebEnginePage>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include <type_traits>

// Exported by the GUI library; the web engine draws through the context set here.
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext* context);

namespace {

// The web engine needs the application-wide shared context that the GUI application makes at
// start when asked to; the application does not ask (it would cost every launch), so the first
// view makes it here, as the application would have.
void ensureSharedGraphicsContext()
{
    if (QOpenGLContext::globalShareContext())
        return;
    auto* context = new QOpenGLContext(QCoreApplication::instance());
    context->setFormat(QSurfaceFormat::defaultFormat());
    context->create();
    qt_gl_set_global_share_context(context);
}

// A page that shows only what it is given: no links or forms followed, no new windows.
class SnippetPage : public QWebEnginePage {
public:
    using QWebEnginePage::QWebEnginePage;

protected:
    bool acceptNavigationRequest(const QUrl&, NavigationType type, bool isMainFrame) override
    {
        return isMainFrame && type != NavigationTypeLinkClicked && type != NavigationTypeFormSubmitted
            && type != NavigationTypeBackForward;
    }
    QWebEnginePage* createWindow(WebWindowType) override { return nullptr; }
};

} // namespace

extern "C" Q_DECL_EXPORT QWidget* zlCreateSnippetWebView(QWidget* parent, std::function<void()> failed)
{
    ensureSharedGraphicsContext();
    auto* view = new QWebEngineView(parent);
    auto* page = new SnippetPage(view);
    view->setPage(page);
    if (failed) {
        QObject::connect(page, &QWebEnginePage::renderProcessTerminated, view,
                         [failed](QWebEnginePage::RenderProcessTerminationStatus status, int) {
                             if (status != QWebEnginePage::NormalTerminationStatus)
                                 failed();
                         }, Qt::QueuedConnection);
        QObject::connect(view, &QWebEngineView::loadFinished, view, [failed](bool loaded) {
            if (!loaded)
                failed();
        }, Qt::QueuedConnection);
    }
    view->setContextMenuPolicy(Qt::NoContextMenu);
    view->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    view->settings()->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    return view;
}

extern "C" Q_DECL_EXPORT void zlShowSnippetPage(QWidget* view, const QString& html, const QUrl& baseURL)
{
    if (auto* webView = qobject_cast<QWebEngineView*>(view))
        webView->setHtml(html, baseURL);
}

static_assert(std::is_same_v<decltype(&zlCreateSnippetWebView), ZLCreateSnippetWebViewFunction>);
static_assert(std::is_same_v<decltype(&zlShowSnippetPage), ZLShowSnippetPageFunction>);
