#pragma once
// The modal window that shows the source animating one element, highlighted in a web page, with a
// line describing the export options and a button that copies the plain code. The page can only
// be looked at: nothing in it is selectable, it has no context menu, opens no windows and follows
// no links. The web view comes from a module loaded when the window first opens; until it has
// loaded its page the window shows the plain code in the theme's colours (the web engine takes
// seconds to start, showing white meanwhile), and keeps showing it when there is no module or
// the view cannot show its page.
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QStackedWidget>
#include <QString>
#include <QWidget>

class QEventLoop;

class ZLDExportCodeSnippetWC : public QObject {
    Q_OBJECT
public:
    explicit ZLDExportCodeSnippetWC(QObject* parent = nullptr);
    ~ZLDExportCodeSnippetWC() override;

    // The snippet page for `code`: the bundle's "highlight_template.html" with the code, escaped
    // for HTML, in place of "{{GENERATED_CODE}}" and "language-swift" for "{{LANGUAGE_DIRECTIVE}}".
    // Empty when the template is missing.
    static QString snippetPageForCode(const QString& code);
    // The same with a given template.
    static QString snippetPageForCode(const QString& code, const QString& templateHTML);

    // Shows the page, keeps the code for copying and runs the window modally; returns when the
    // window was closed or the code copied.
    void displayHTML(const QString& html, const QString& generatedCode, const QString& optionsString);

    // The copy button: only the plain code goes to the clipboard; then the window closes.
    void copyCode();

    QString HTML() const { return m_HTML; }
    QString generatedCode() const { return m_generatedCode; }
    QString optionsString() const { return m_optionsString; }
    QWidget* window() const { return m_window; }
    QWidget* snippetView() const { return m_snippetView; }
    // What the window shows now: the web view once its page has loaded, else the plain code.
    QWidget* shownView() const;
    QLabel* exportOptionsLabel() const { return m_exportOptionsLabel; }

private:
    void loadWindow();
    void showPage();
    // The web view could not show its page: the plain code takes its place.
    void showPlainCodeInstead(const QString& reason);
    void windowWillClose();
    Q_SLOT void pageLoadFinished(bool loaded);

    QString m_HTML;
    QString m_generatedCode;
    QString m_optionsString;
    QPointer<QWidget> m_window;
    QPointer<QWidget> m_snippetView;
    QPointer<QStackedWidget> m_views;
    QPointer<QPlainTextEdit> m_plainView;
    QPointer<QLabel> m_exportOptionsLabel;
    QPointer<QEventLoop> m_modalLoop;
};
