#include "app/ui/snippet/ZLDExportCodeSnippetWC.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QProcess>
#include <QPlainTextEdit>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// The text of the element with id "snippet" as an HTML parser reads it, and the number of
// elements in the whole page.
std::pair<QString, int> parseSnippet(const QString& page)
{
    const QString script = QStringLiteral(
        "import sys, html.parser\n"
        "class P(html.parser.HTMLParser):\n"
        "    def __init__(self):\n"
        "        super().__init__(convert_charrefs=True); self.depth = 0; self.text = ''; self.tags = 0\n"
        "    def handle_starttag(self, tag, attrs):\n"
        "        self.tags += 1\n"
        "        if self.depth or ('id', 'snippet') in attrs: self.depth += 1\n"
        "    def handle_endtag(self, tag):\n"
        "        if self.depth: self.depth -= 1\n"
        "    def handle_data(self, data):\n"
        "        if self.depth: self.text += data\n"
        "p = P(); p.feed(sys.stdin.read()); sys.stdout.write(str(p.tags) + '\\n' + p.text)\n");
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script});
    python.write(page.toUtf8());
    python.closeWriteChannel();
    EXPECT_TRUE(python.waitForFinished(10000));
    const QString output = QString::fromUtf8(python.readAllStandardOutput());
    const qsizetype newline = output.indexOf(QLatin1Char('\n'));
    return {output.mid(newline + 1), output.left(newline).toInt()};
}

TEST(ZLDExportCodeSnippetWCTest, HostileCodeStaysTextOfThePage)
{
    const QString templateHTML = ZLDExportCodeSnippetWC::snippetPageForCode(QString());
    ASSERT_FALSE(templateHTML.isEmpty()) << "highlight_template.html is missing";
    const int templateElements = parseSnippet(templateHTML).second;

    const QStringList hostile = {
        QStringLiteral("let a = \"</script><script>alert(1)</script>\""),
        QStringLiteral("// <b>bold</b> & <i>"),
        QStringLiteral("let s = \"quote \\\" and 'single'\"\nlet t = `tick`"),
        QStringLiteral("</code></pre><img src=x onerror=alert(1)>"),
        QStringLiteral("let x = \"{{LANGUAGE_DIRECTIVE}} {{GENERATED_CODE}}\""),
        QStringLiteral("<!-- comment --> &amp; &lt;"),
        QStringLiteral(""),
        QStringLiteral("line\r\nbreaks\ttabs \u00e9\u6f22"),
    };
    for (const QString& code : hostile) {
        const QString page = ZLDExportCodeSnippetWC::snippetPageForCode(code);
        const auto [text, elements] = parseSnippet(page);
        EXPECT_EQ(text, code) << code.toStdString();
        EXPECT_EQ(elements, templateElements) << code.toStdString(); // no element came from the code
        EXPECT_TRUE(page.contains(QStringLiteral("class=\"language-swift\""))) << code.toStdString();
    }
}

} // namespace

namespace {

TEST(ZLDExportCodeSnippetWCTest, CopyPutsOnlyThePlainCodeOnTheClipboard)
{
    // Run as root (a container), the window's web engine starts at all only because the module
    // turns the sandbox off for root; otherwise the engine ends this process here.
    ZLDExportCodeSnippetWC snippet;
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    const QString code = QStringLiteral("let a = \"<b>\" // </script>");
    // Copy once the modal run has started and the page has loaded; displayHTML returns when it
    // is done. Until the page has loaded the window shows the plain code, never a blank view.
    QString shownAtOnce;
    bool pageShown = false;
    QTimer::singleShot(0, &snippet, [&] {
        if (const auto* plain = qobject_cast<const QPlainTextEdit*>(snippet.shownView()))
            shownAtOnce = plain->toPlainText();
        // The view tells of its loaded page as the engine would (the engine itself is not
        // waited for: a test run should not depend on its start-up time).
        QMetaObject::invokeMethod(snippet.snippetView(), "loadFinished", Qt::DirectConnection, Q_ARG(bool, true));
        pageShown = snippet.shownView() == snippet.snippetView();
        snippet.copyCode();
    });
    snippet.displayHTML(ZLDExportCodeSnippetWC::snippetPageForCode(code), code, QStringLiteral("Export Options: iOS, Bounded"));
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    ASSERT_TRUE(data);
    EXPECT_EQ(data->text(), code);
    EXPECT_FALSE(data->hasHtml());
    EXPECT_EQ(snippet.exportOptionsLabel()->text(), QStringLiteral("Export Options: iOS, Bounded"));
    EXPECT_FALSE(snippet.window()->isVisible());
    // The page is shown by the web view module, found from the test program as from the
    // application, not by the plain-text stand-in used when the module is missing.
    ASSERT_TRUE(snippet.snippetView());
    EXPECT_TRUE(snippet.snippetView()->inherits("QWebEngineView"));
    EXPECT_EQ(shownAtOnce, code);
    EXPECT_TRUE(pageShown) << "the loaded page takes the plain code's place";

    // Closing the window returns without copying; the second page replaces the first.
    QGuiApplication::clipboard()->setText(QStringLiteral("kept"));
    QTimer::singleShot(0, &snippet, [&] { snippet.window()->close(); });
    snippet.displayHTML(QStringLiteral("<p>second</p>"), QStringLiteral("second"), QStringLiteral("other"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("kept"));
    EXPECT_EQ(snippet.HTML(), QStringLiteral("<p>second</p>"));
    EXPECT_EQ(snippet.exportOptionsLabel()->text(), QStringLiteral("other"));
}

} // namespace
