/*
 * Shows a page of generated code in an application-modal window and puts the plain code on the
 * clipboard on request. snippetPageForCode makes a page by escaping the code and handing it to the
 * template; displayHTML stores a page, the options text and the raw code, builds the window on
 * first use and waits in a nested event loop. Copying, closing the window or destroying the
 * controller ends that wait through m_modalLoop. The window is only hidden between runs and is
 * used again.
 */
#include "app/shell/ZLDExportCodeSnippetWC.h"

#include "kit/assets/ZaltroBundle.h"
#include "kit/codegen/ZLHTMLPreviewGenerator.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QUrl>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineSettings>
#include <QWebEngineView>

namespace {

// A page that shows only what it is given: no links or forms followed, no new windows.
class SnippetPage : public QWebEnginePage {
public:
    using QWebEnginePage::QWebEnginePage;

protected:
    bool acceptNavigationRequest(const QUrl&, NavigationType type, bool isMainFrame) override
    {
        // Subframe navigations are refused whatever their type. In the main frame the load started
        // by setHtml is none of the refused types, so it still goes through.
        return isMainFrame && type != NavigationTypeLinkClicked && type != NavigationTypeFormSubmitted
            && type != NavigationTypeBackForward;
    }
    QWebEnginePage* createWindow(WebWindowType) override { return nullptr; }
};

// The snippet window; closing it ends the modal run without copying.
class SnippetWindow : public QWidget {
public:
    explicit SnippetWindow(std::function<void()> willClose) : m_willClose(std::move(willClose)) {}

protected:
    void closeEvent(QCloseEvent* event) override
    {
        if (m_willClose)
            m_willClose();
        QWidget::closeEvent(event);
    }

private:
    std::function<void()> m_willClose;
};

// Code as text of the page: markup characters become entities, and braces too, so that no part
// of the code reads as a placeholder of the template.
QString escapedForPage(const QString& code)
{
    // This has to run first because it turns "&" into "&amp;": run last, it would spoil the
    // entities added below. For example "{a<b}" becomes "{a&lt;b}" here and "&#123;a&lt;b&#125;"
    // at the end.
    QString escaped = code.toHtmlEscaped();
    escaped.replace(QLatin1Char('\''), QStringLiteral("&#39;"));
    escaped.replace(QLatin1Char('{'), QStringLiteral("&#123;"));
    escaped.replace(QLatin1Char('}'), QStringLiteral("&#125;"));
    return escaped;
}

} // namespace

ZLDExportCodeSnippetWC::ZLDExportCodeSnippetWC(QObject* parent)
    : QObject(parent)
{
}

ZLDExportCodeSnippetWC::~ZLDExportCodeSnippetWC()
{
    if (m_modalLoop)
        m_modalLoop->quit();
    // The window is made without a parent, so no other object deletes it.
    delete m_window;
}

QString ZLDExportCodeSnippetWC::snippetPageForCode(const QString& code, const QString& templateHTML)
{
    return ZLHTMLPreviewGenerator::HTMLStringForCode(escapedForPage(code), templateHTML);
}

QString ZLDExportCodeSnippetWC::snippetPageForCode(const QString& code)
{
    const auto path = ZaltroBundle::mainBundle().pathForResource(QStringLiteral("highlight_template"), QStringLiteral("html"));
    // A template that cannot be found or opened gives an empty page, not an error.
    if (!path)
        return {};
    QFile file(*path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return snippetPageForCode(code, QString::fromUtf8(file.readAll()));
}

void ZLDExportCodeSnippetWC::displayHTML(const QString& html, const QString& generatedCode, const QString& optionsString)
{
    showPage(); // before the window exists this shows nothing; windowDidLoad shows the stored page
    m_HTML = html;
    m_optionsString = optionsString;
    m_generatedCode = generatedCode;
    if (!m_window)
        loadWindow();
    else
        showPage();
    // With an available area of 1920x1080 at the origin and a 640x480 window, this is (959,539)
    // minus (319,239), so the window goes to (640,300).
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        m_window->move(screen->availableGeometry().center() - m_window->rect().center());
    m_window->show();
    m_window->raise();
    QEventLoop loop;
    // The loop lives on this stack frame; the pointer lets the button, the close event and the
    // destructor end it.
    m_modalLoop = &loop;
    // Keep this the last statement: the destructor can be what ends the loop, and members are gone
    // by then.
    loop.exec();
}

void ZLDExportCodeSnippetWC::loadWindow()
{
    auto* window = new SnippetWindow([this] { windowWillClose(); });
    window->setObjectName(QStringLiteral("ZLDExportCodeSnippetWC"));
    window->setWindowTitle(tr("Code Snippet"));
    window->setWindowModality(Qt::ApplicationModal);
    window->resize(640, 480);
    auto* layout = new QVBoxLayout(window);
    m_snippetWebView = new QWebEngineView(window);
    // The page is set before the settings below are changed, because the view's settings are those
    // of its current page.
    m_snippetWebView->setPage(new SnippetPage(m_snippetWebView));
    m_snippetWebView->setContextMenuPolicy(Qt::NoContextMenu);
    m_snippetWebView->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    m_snippetWebView->settings()->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    m_exportOptionsLabel = new QLabel(window);
    // Without this the label would guess the format and could render options text that looks like
    // markup.
    m_exportOptionsLabel->setTextFormat(Qt::PlainText);
    auto* copy = new QPushButton(tr("Copy Code"), window);
    connect(copy, &QPushButton::clicked, this, [this] { copyCode(); });
    layout->addWidget(m_snippetWebView, 1);
    layout->addWidget(m_exportOptionsLabel);
    layout->addWidget(copy, 0, Qt::AlignRight);
    m_window = window;
    showPage();
}

void ZLDExportCodeSnippetWC::showPage()
{
    if (!m_snippetWebView || !m_exportOptionsLabel)
        return;
    const QString resources = ZaltroBundle::mainBundle().resourceDirectory();
    // The trailing slash makes relative addresses in the page resolve inside the resource folder;
    // without it they would resolve beside it.
    m_snippetWebView->setHtml(m_HTML, QUrl::fromLocalFile(resources + QLatin1Char('/')));
    m_exportOptionsLabel->setText(m_optionsString);
}

void ZLDExportCodeSnippetWC::copyCode()
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    auto* data = new QMimeData;
    // The raw code is copied, not the escaped text of the page.
    data->setText(m_generatedCode);
    clipboard->setMimeData(data);
    // Hiding sends no close event, so windowWillClose does not run and the loop is ended here.
    if (m_window)
        m_window->hide();
    if (m_modalLoop)
        m_modalLoop->quit();
}

void ZLDExportCodeSnippetWC::windowWillClose()
{
    if (m_modalLoop)
        m_modalLoop->quit();
}
