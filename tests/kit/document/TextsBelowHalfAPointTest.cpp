// Texts below half a point: the font engines round such a size to no pixels, measure nothing and
// search every installed font for each character (minutes for a word). They are set at half a
// point and scaled, so a package holding them opens, and its texts measure and draw.
#include "kit/canvas/ZLContentsLayer.h"
#include "kit/canvas/ZLLayer.h"
#include "kit/document/ZLDocument.h"
#include "kit/model/ZLCanvasElement.h"
#include "kit/model/ZLTextElement.h"

#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

const QString kMixedScripts = QStringLiteral("Hello \u041F\u0440\u0438\u0432\u0435\u0442 \u0645\u0631\u062D\u0628\u0627 \u4F60\u597D "
                                             "\u05E9\u05DC\u05D5\u05DD \u3053\u3093\u306B\u3061\u306F \u0928\u092E\u0938\u094D\u0924\u0947 \U0001F389");

struct TinyText {
    QString name;
    QString string;
    double points;
};

// Whether anything is drawn in `image`.
bool hasInk(const QImage& image)
{
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(image.pixel(x, y)) > 0)
                return true;
        }
    }
    return false;
}

QImage drawnAt(const ZLElement& element, double zoom)
{
    element.viewLayer()->syncWithModel();
    const auto& contents = dynamic_cast<const ZLTextContentsLayer&>(*element.viewLayer()->contentsLayer());
    return contents.renderToImage(zoom, platform::LayerTime::model());
}

} // namespace

TEST(TextsBelowHalfAPoint, APackageOfThemOpensAndItsTextsMeasureAndDrawAsAtHalfAPointScaled)
{
    const std::vector<TinyText> texts = {
        {QStringLiteral("Hello 0.4"), QStringLiteral("Hello"), 0.4},
        {QStringLiteral("Hello 0.5"), QStringLiteral("Hello"), 0.5},
        {QStringLiteral("Mixed 0.01"), kMixedScripts, 0.01},
        {QStringLiteral("Mixed 0.4"), kMixedScripts, 0.4},
        {QStringLiteral("Mixed 0.49"), kMixedScripts, 0.49},
        {QStringLiteral("Mixed 0.5"), kMixedScripts, 0.5},
    };
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Tiny.zaltro"));
    {
        const std::shared_ptr<ZLDocument> document = ZLDocument::createWithType(QStringLiteral("package"));
        const std::shared_ptr<ZLCanvasElement> canvas = document->project()->canvas();
        for (const TinyText& text : texts) {
            auto element = ZLTextElement::create();
            element->setName(text.name);
            canvas->insertSubelement(element, canvas->subelementCount());
            element->setString(text.string);
            element->setFont(QStringLiteral("Helvetica"));
            element->setFontSize(text.points); // sized to fit its text
        }
        document->saveToURL(path, QStringLiteral("package"));
        document->close();
    }
    const std::shared_ptr<ZLDocument> document = ZLDocument::create();
    document->readFromURL(path, QStringLiteral("package"));
    std::map<QString, std::shared_ptr<ZLElement>> byName;
    for (const std::shared_ptr<ZLElement>& element : document->project()->canvas()->subelements())
        byName[element->name()] = element;
    ASSERT_EQ(byName.size(), texts.size());

    for (const TinyText& text : texts) {
        SCOPED_TRACE(text.name.toStdString());
        const ZLElement& element = *byName.at(text.name);
        const QString atHalf = text.string == kMixedScripts ? QStringLiteral("Mixed 0.5") : QStringLiteral("Hello 0.5");
        const ZLElement& half = *byName.at(atHalf);
        EXPECT_GT(element.size().width(), 0.0);
        EXPECT_DOUBLE_EQ(element.size().width(), half.size().width() * text.points / 0.5);
        EXPECT_DOUBLE_EQ(element.size().height(), half.size().height() * text.points / 0.5);
        // Its glyphs are those of half a point: drawn at a zoom that makes both the same size, the
        // pictures are the same.
        const double zoom = 100.0 / text.points;
        const QImage drawn = drawnAt(element, zoom);
        EXPECT_TRUE(hasInk(drawn));
        EXPECT_TRUE(drawn == drawnAt(half, 100.0 / 0.5));
    }
}
