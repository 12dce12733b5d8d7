/*
 * Runs a modal window that shows generated code and can copy it. displayHTML stores the texts,
 * builds the window on first use, reuses it later, and then blocks in a nested event loop until
 * copying, closing or destruction of this object quits it. Two views share a stack: the plain one
 * comes up first for a page, and the web view replaces it when its load succeeds. After a failure
 * the plain view takes over the web view's role.
 */
#include "app/ui/snippet/ZLDExportCodeSnippetWC.h"

#include "app/ui/snippet/ZLSnippetWebViewModule.h"

#include "kit/assets/ZaltroBundle.h"
#include "kit/codegen/ZLHTMLPreviewGenerator.h"
#include "platform/foundation/Console.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// The snippet window; closing it ends the modal run without copying.
class SnippetWindow : public QWidget {
public:
    explicit SnippetWindow(std::function<void()> willClose) : m_willClose(std::move(willClose)) {}

protected:
    void closeEvent(QCloseEvent* event) override
    {
        if (m_willClose)
            m_willClose();
        // The window is not set to delete itself on close, so it is only hidden and the next
        // displayHTML finds it again.
        QWidget::closeEvent(event);
    }

private:
    std::function<void()> m_willClose;
};

// Code as text of the page: markup characters become entities, and braces too, so that no part
// of the code reads as a placeholder of the template.
QString escapedForPage(const QString& code)
{
    // This has to come first: run after the replacements below, it would escape the ampersands of
    // their entities and the page would show the entity source.
    QString escaped = code.toHtmlEscaped();
    escaped.replace(QLatin1Char('\''), QStringLiteral("&#39;"));
    escaped.replace(QLatin1Char('{'), QStringLiteral("&#123;"));
    escaped.replace(QLatin1Char('}'), QStringLiteral("&#125;"));
    return escaped;
}

QWidget* makePlainCodeView(QWidget* window)
{
    auto* plain = new QPlainTextEdit(window);
    plain->setReadOnly(true);
    return plain;
}

} // namespace

ZLDExportCodeSnippetWC::ZLDExportCodeSnippetWC(QObject* parent)
    : QObject(parent)
{
}

ZLDExportCodeSnippetWC::~ZLDExportCodeSnippetWC()
{
    // Ends a modal run still in progress, so that displayHTML can return after this object is
    // gone.
    if (m_modalLoop)
        m_modalLoop->quit();
    // The window has no Qt parent, so it is owned here; its views, label and button go with it.
    delete m_window;
}

QString ZLDExportCodeSnippetWC::snippetPageForCode(const QString& code, const QString& templateHTML)
{
    return ZLHTMLPreviewGenerator::HTMLStringForCode(escapedForPage(code), templateHTML);
}

QString ZLDExportCodeSnippetWC::snippetPageForCode(const QString& code)
{
    const auto path = ZaltroBundle::mainBundle().pathForResource(QStringLiteral("highlight_template"), QStringLiteral("html"));
    if (!path)
        return {};
    QFile file(*path);
    // A template that exists but cannot be opened gives an empty page too.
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
    // loadWindow ends with showPage itself, so only a reused window needs the call here.
    if (!m_window)
        loadWindow();
    else
        showPage();
    // Subtracting the window's own middle centres it: on a free area of 1920 by 1080 at the
    // origin, a 640 by 480 window lands at (640, 300).
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        m_window->move(screen->availableGeometry().center() - m_window->rect().center());
    m_window->show();
    m_window->raise();
    QEventLoop loop;
    // The loop lives on this stack frame. The QPointer clears itself when the loop is destroyed,
    // so a null m_modalLoop means no run is in progress.
    m_modalLoop = &loop;
    // This object may be destroyed while the loop runs, so no member may be touched after it
    // returns.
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
    m_views = new QStackedWidget(window);
    m_plainView = qobject_cast<QPlainTextEdit*>(makePlainCodeView(m_views));
    m_views->addWidget(m_plainView);
    // The callback holds a guarded pointer, so a failure reported after this object is gone does
    // nothing.
    m_snippetView = ZLSnippetWebViewModule::createView(m_views, [self = QPointer<ZLDExportCodeSnippetWC>(this)] {
        if (self)
            self->showPlainCodeInstead(QStringLiteral("The code view could not show its page."));
    });
    if (m_snippetView) {
        m_views->addWidget(m_snippetView);
        // The view's own signal, found by name: this library does not link the web engine.
        connect(m_snippetView, SIGNAL(loadFinished(bool)), this, SLOT(pageLoadFinished(bool)));
    } else {
        platform::console::print(QStringLiteral("The code view could not be loaded: ") + ZLSnippetWebViewModule::errorString());
        // Both pointers naming the plain view is the mark for having no web view: showPage then
        // loads no HTML and pageLoadFinished does not switch.
        m_snippetView = m_plainView;
    }
    m_exportOptionsLabel = new QLabel(window);
    // Plain text keeps markup characters in the options from being read as rich text.
    m_exportOptionsLabel->setTextFormat(Qt::PlainText);
    auto* copy = new QPushButton(tr("Copy Code"), window);
    connect(copy, &QPushButton::clicked, this, [this] { copyCode(); });
    layout->addWidget(m_views, 1);
    layout->addWidget(m_exportOptionsLabel);
    layout->addWidget(copy, 0, Qt::AlignRight);
    m_window = window;
    // Comes last because showPage returns early until the view and the label exist.
    showPage();
}

QWidget* ZLDExportCodeSnippetWC::shownView() const { return m_views ? m_views->currentWidget() : nullptr; }

void ZLDExportCodeSnippetWC::pageLoadFinished(bool loaded)
{
    // A failed load leaves the plain code up.
    if (loaded && m_views && m_snippetView && m_snippetView != m_plainView)
        m_views->setCurrentWidget(m_snippetView);
}

void ZLDExportCodeSnippetWC::showPlainCodeInstead(const QString& reason)
{
    // Once the plain view has taken over, a further failure report changes nothing.
    if (!m_window || !m_snippetView || m_snippetView == m_plainView)
        return;
    platform::console::print(reason + QStringLiteral(" It shows the plain code."));
    m_views->setCurrentWidget(m_plainView);
    m_views->removeWidget(m_snippetView);
    // Deletion is deferred because the failure may be reported from the view's own code, which
    // must be able to return first.
    m_snippetView->deleteLater();
    m_snippetView = m_plainView;
    showPage();
}

void ZLDExportCodeSnippetWC::showPage()
{
    if (!m_snippetView || !m_exportOptionsLabel)
        return;
    // The plain code shows until the web view has loaded the new page.
    m_plainView->setPlainText(m_generatedCode);
    m_views->setCurrentWidget(m_plainView);
    if (m_snippetView != m_plainView) {
        const QString resources = ZaltroBundle::mainBundle().resourceDirectory();
        // The trailing slash makes the resource directory itself the base; without it, relative
        // addresses in the page would resolve against its parent.
        ZLSnippetWebViewModule::showPage(m_snippetView, m_HTML, QUrl::fromLocalFile(resources + QLatin1Char('/')));
    }
    m_exportOptionsLabel->setText(m_optionsString);
}

void ZLDExportCodeSnippetWC::copyCode()
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    auto* data = new QMimeData;
    data->setText(m_generatedCode);
    // The clipboard takes ownership of the data here, so it is not deleted.
    clipboard->setMimeData(data);
    // Hiding does not run closeEvent, so the loop has to be quit separately below.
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
