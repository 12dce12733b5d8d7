// A package holding a text of one line a million characters long opens, and its first picture
// shapes only the part of the line in sight: the line is measured once, piece by piece, and the
// pieces the window shows are shaped.
#include "kit/canvas/ZLLayer.h"
#include "kit/document/ZLDocument.h"
#include "kit/model/ZLCanvasElement.h"
#include "kit/model/ZLTextElement.h"
#include "platform/graphics/ShapedLine.h"

#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

QString megabyteOfWords()
{
    QString text;
    while (text.size() < 1000000)
        text += QStringLiteral("breaking news: the quick brown fox jumps over the lazy dog, markets closed higher. ");
    text.truncate(1000000);
    return text;
}

// Whether anything other than white is in `image`.
bool showsInk(const QImage& image)
{
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) != qRgb(255, 255, 255))
                return true;
        }
    }
    return false;
}

} // namespace

TEST(MegabyteTextLine, APackageOfItOpensAndItsFirstPictureShapesOnlyThePartInSight)
{
    const QString string = megabyteOfWords();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Megabyte.zaltro"));
    {
        const std::shared_ptr<ZLDocument> document = ZLDocument::createWithType(QStringLiteral("package"));
        const std::shared_ptr<ZLCanvasElement> canvas = document->project()->canvas();
        auto element = ZLTextElement::create();
        canvas->insertSubelement(element, 0);
        element->setFont(QStringLiteral("Helvetica"));
        element->setFontSize(18);
        element->setString(string); // sized to fit it
        element->setPosition(QPointF(100, 100));
        document->saveToURL(path, QStringLiteral("package"));
        document->close();
    }
    const platform::ShapedLine::Counts before = platform::ShapedLine::counts();
    const std::shared_ptr<ZLDocument> document = ZLDocument::create();
    document->readFromURL(path, QStringLiteral("package"));
    ASSERT_EQ(document->project()->canvas()->subelementCount(), 1u);
    const std::shared_ptr<ZLElement> element = document->project()->canvas()->subelements().front();
    ASSERT_EQ(*std::dynamic_pointer_cast<ZLTextElement>(element)->string(), string);
    EXPECT_GT(element->size().width(), 5e6) << "the whole line's width";

    // The first picture: a window of 1600 x 1000 over the canvas at zoom 1.
    element->viewLayer()->syncWithModel();
    QImage window(1600, 1000, QImage::Format_ARGB32_Premultiplied);
    window.fill(Qt::white);
    {
        QPainter painter(&window);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
        painter.setClipRect(window.rect());
        element->viewLayer()->render(painter, platform::LayerTime::model());
    }
    EXPECT_TRUE(showsInk(window));
    const platform::ShapedLine::Counts after = platform::ShapedLine::counts();
    EXPECT_EQ(after.linesMeasured - before.linesMeasured, 1u);
    EXPECT_GT(after.charactersShaped, before.charactersShaped);
    EXPECT_LE(after.charactersShaped - before.charactersShaped, 4096u) << "of 1,000,000: the piece in sight";
}
