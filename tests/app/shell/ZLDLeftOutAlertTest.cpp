// The alert of an opened project that left much out: the counts by reason at once, the parts in
// a list of bounded length, and a box that fits on the screen with its OK button on it.
#include "app/shell/ZLDAlertPresenter.h"
#include "app/shell/ZLDLeftOutAlert.h"
#include "app/ui/support/ZLDAlerts.h"
#include "kit/model/ZLLeftOutParts.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextLayout>
#include <QScreen>
#include <QTextBlock>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

const ZLLeftOutParts::Reason kMissingImage{QStringLiteral("1 image is missing from the images folder"),
                                           QStringLiteral("%1 images are missing from the images folder")};
const ZLLeftOutParts::Reason kKeyframe{QStringLiteral("1 keyframe was left out"), QStringLiteral("%1 keyframes were left out")};

// What the shown box looked like.
struct ShownBox {
    bool shown = false;
    QRect frame;
    QRect screen;
    QRect okButton;   // in global coordinates
    bool okVisible = false;
    qsizetype listedLines = -1;
    QString lastListedLine;
    int sidewaysScroll = -1;   // how far the list scrolls sideways
    int firstLineRows = -1;    // the rows the first listed line takes
    int listWidth = -1;
};

// Presents the alert with the application's presenter, notes the box as it shows, and answers OK.
ShownBox present(const platform::Alert& alert)
{
    ShownBox seen;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        seen.shown = true;
        seen.frame = box->frameGeometry();
        seen.screen = box->screen()->availableGeometry();
        if (const auto* list = box->findChild<QPlainTextEdit*>(ZLDAlertPresenter::detailListName())) {
            seen.listedLines = list->document()->blockCount();
            seen.lastListedLine = list->document()->lastBlock().text();
            seen.sidewaysScroll = list->horizontalScrollBar()->maximum();
            seen.firstLineRows = list->document()->firstBlock().layout()->lineCount();
            seen.listWidth = list->width();
        }
        for (QAbstractButton* button : box->buttons()) {
            if (button->text() != QStringLiteral("OK"))
                continue;
            seen.okVisible = button->isVisible();
            seen.okButton = QRect(button->mapToGlobal(QPoint(0, 0)), button->size());
            button->click();
        }
    });
    EXPECT_EQ(ZLDAlertPresenter::present(alert).button, 0);
    return seen;
}

void expectFitsOnTheScreen(const ShownBox& seen)
{
    ASSERT_TRUE(seen.shown);
    EXPECT_TRUE(seen.screen.contains(seen.frame)) << seen.frame.height() << " px high on " << seen.screen.height();
    EXPECT_TRUE(seen.okVisible);
    EXPECT_TRUE(seen.screen.contains(seen.okButton));
}

TEST(ZLDLeftOutAlert, ManyPartsLeftOutAreCountedByReasonAndListedInABoundedList)
{
    constexpr int kImages = 100'000;
    constexpr int kKeyframes = 250'000;
    ZLLeftOutParts parts;
    for (int i = 0; i < kImages; ++i)
        parts.add(kMissingImage, QStringLiteral("The image file \"%1.png\": it is missing from the images folder.").arg(i));
    for (int i = 0; i < kKeyframes; ++i)
        parts.add(kKeyframe, QStringLiteral("A second opacity keyframe at %1 ms.").arg(i));
    parts.add(ZLLeftOutParts::Reason{QStringLiteral("The canvas video was left out"), QStringLiteral("%1 canvas videos were left out")},
              QStringLiteral("The canvas video \"V.mov\": it is missing from the videos folder."));

    const platform::Alert alert = ZLDLeftOutAlert::alertFor(parts, QStringLiteral("Big.zaltro"));
    EXPECT_EQ(alert.messageText, QStringLiteral("Some parts of “Big.zaltro” could not be read."));
    for (const char* summary : {"100,000 images are missing from the images folder.", "250,000 keyframes were left out.",
                                "The canvas video was left out."})
        EXPECT_TRUE(alert.informativeText.contains(QLatin1String(summary))) << alert.informativeText.toStdString();
    EXPECT_LE(alert.detailLines.size(), ZLDLeftOutAlert::kListedParts + qsizetype(parts.groups().size()));
    // Every reason is named in the list, and how many more of it there are.
    EXPECT_TRUE(alert.detailLines.contains(QStringLiteral("The image file \"0.png\": it is missing from the images folder.")));
    EXPECT_TRUE(alert.detailLines.contains(QStringLiteral("A second opacity keyframe at 0 ms.")));
    EXPECT_TRUE(alert.detailLines.contains(QStringLiteral("The canvas video \"V.mov\": it is missing from the videos folder.")));
    EXPECT_EQ(alert.detailLines.filter(QStringLiteral(" more of these.")).size(), 2) << alert.detailLines.join('\n').toStdString();

    expectFitsOnTheScreen(present(alert));
}

// Whoever hands the presenter a long list: the box lists a bounded number of lines, says how many
// more there are, and fits on the screen with its button on it.
TEST(ZLDLeftOutAlert, ThePresenterBoundsAnyListAndKeepsTheBoxOnTheScreen)
{
    struct Case {
        qsizetype lines;
        qsizetype listed;
        const char* lastLine;
    };
    const Case cases[] = {
        {3, 3, "line 2"},
        {100'000, ZLDAlertPresenter::kMostListedLines + 1, "… and 99,000 more."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        platform::Alert alert;
        alert.messageText = QStringLiteral("Some parts of “Big.zaltro” could not be read.");
        alert.informativeText = QStringLiteral("They are left out of the project:");
        for (qsizetype i = 0; i < c.lines; ++i)
            alert.detailLines.append(QStringLiteral("line %1").arg(i));
        alert.buttons = {QStringLiteral("OK")};
        const ShownBox seen = present(alert);
        expectFitsOnTheScreen(seen);
        EXPECT_EQ(seen.listedLines, c.listed);
        EXPECT_EQ(seen.lastListedLine, QString::fromUtf8(c.lastLine));
    }
}

// A line longer than the list is wide wraps within it: the list scrolls only up and down.
TEST(ZLDLeftOutAlert, LongLinesWrapWithinTheList)
{
    ZLLeftOutParts parts;
    parts.add(kMissingImage, QStringLiteral("The image file \"Background picture of the opening title.png\" of the element "
                                            "\"Title background\": it is missing from the images folder."));
    parts.add(kMissingImage, QStringLiteral("The image file \"1.png\": it is missing from the images folder."));
    const ShownBox seen = present(ZLDLeftOutAlert::alertFor(parts, QStringLiteral("Wide.zaltro")));
    expectFitsOnTheScreen(seen);
    EXPECT_EQ(seen.listedLines, 2);
    EXPECT_EQ(seen.sidewaysScroll, 0);
    EXPECT_GT(seen.firstLineRows, 1) << "wrapped at " << seen.listWidth << " px";
}

} // namespace

// Names in an alert's texts (a package called with markup or a link) are shown as they are:
// nothing is rendered, and no link can be opened from the box.
TEST(ZLDAlertTexts, MarkupAndLinksInNamesAreShownAsTheyAre)
{
    const QString message = QStringLiteral("“<b>Bold</b>.zaltro” could not be opened.");
    const QString informative = QStringLiteral("It is in “<a href=\"https://example.invalid/\">here</a>/../x”.");
    QMessageBox box;
    ZLDSetAlertTexts(box, message, informative);
    int plainLabels = 0;
    for (const QLabel* label : box.findChildren<QLabel*>()) {
        if (label->text() != message && label->text() != informative)
            continue;
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
        EXPECT_FALSE(label->openExternalLinks());
        ++plainLabels;
    }
    EXPECT_EQ(plainLabels, 2);
}
