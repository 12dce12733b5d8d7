// The exported page plays what the editor plays: fixture projects are exported, rendered in
// headless chromium at chosen times, and compared with the layer engine's frames of the same
// projects at the same times.
//
// Text is compared by the place of each line's ink, as the two sides draw glyphs with their own
// font machinery: the centre and the lowest row of its ink within 1 pixel (the baseline sits where
// the editor puts it, in every font and size), its top row within 2, its columns within 3. Without a GPU the page draws with the browser's 2D canvas, and a
// page with masks with WebGL: the fixtures compare both.
//
// Measure, per frame: the mean absolute difference over every pixel and colour channel is at
// most 2/255; and every pixel that lies more than 2 pixels from an edge (a place where either
// frame changes by more than 24/255 between neighbours) differs by at most 10/255 in every channel.
#include "kit/canvas/ZLPreviewAnimations.h"
#include "kit/canvas/ZLPreviewPackage.h"
#include "kit/export/HTMLExportWriter.h"
#include "platform/graphics/FontTable.h"
#include "platform/layers/KeyframeAnimation.h"
#include "platform/layers/LayerRenderer.h"

#include "tests/kit/export/HTMLExportFixtures.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace htmltest;

namespace {

constexpr int kTextRowWidth = 220;

struct Fixture {
    const char* name;
    std::function<std::shared_ptr<ZLAnimation>(Project&)> build;
    std::vector<double> times;
    bool fromDisk = false; // the page opened as a file rather than served
    QSizeF canvasSize{240, 220};
};

std::shared_ptr<ZLGroupElement> box(Project& p, const QString& name, QPointF position, QSizeF size, QColor color,
                                    const std::shared_ptr<ZLElement>& parent = nullptr)
{
    auto element = p.add(ZLGroupElement::create(), name, parent, position, size);
    element->setBackgroundColor(platform::Color::fromQColor(color));
    return element;
}

std::shared_ptr<ZLAnimation> everyEasing(Project& p)
{
    auto animation = p.animation(QStringLiteral("Eases"));
    const QColor colors[] = {Qt::red, Qt::darkGreen, Qt::blue, Qt::magenta, Qt::darkCyan, Qt::darkYellow, Qt::black, Qt::darkRed};
    for (int mode = -1; mode <= 6; ++mode) {
        auto element = box(p, QStringLiteral("Mode %1").arg(mode), QPointF(30, 20 + 22 * (mode + 1)), QSizeF(16, 16), colors[mode + 1]);
        Project::keyframes(animation, element, Type::XPosition, {{1000, 150.0, Easing(mode)}});
    }
    return animation;
}

std::shared_ptr<ZLAnimation> everyRepeat(Project& p)
{
    auto animation = p.animation(QStringLiteral("Repeats"));
    const Repeat repeats[] = {Repeat::Never, Repeat::Forever, Repeat::ForeverAutoreverse};
    // Named like the page script's own names: the animation builder's parameter and two globals.
    const char* names[] = {"A", "page", "zaltro"};
    for (int i = 0; i < 3; ++i) {
        auto element = box(p, QString::fromLatin1(names[i]), QPointF(50 + 70 * i, 60), QSizeF(40, 24), QColor(40 + 80 * i, 90, 200));
        Project::keyframes(animation, element, Type::Rotation, {{800, 1.5, Easing::EaseInOut}}, repeats[i]);
        Project::keyframes(animation, element, Type::YScale, {{400, 1.8, Easing::Linear}, {800, 1.0, Easing::Overshoot}}, repeats[i]);
        Project::keyframes(animation, element, Type::Opacity, {{300, 1.0, Easing::Linear}, {800, 0.4, Easing::EaseOut}}, repeats[i]);
    }
    // A cycle of 500 ms, whose length single precision holds exactly: every multiple is a boundary.
    auto half = box(p, QStringLiteral("canvas"), QPointF(120, 150), QSizeF(40, 24), QColor(200, 120, 40));
    Project::keyframes(animation, half, Type::Rotation, {{500, 1.2, Easing::Linear}}, Repeat::Forever);
    Project::keyframes(animation, half, Type::Opacity, {{500, 0.3, Easing::Linear}}, Repeat::Forever);
    return animation;
}

// A 60 x 60 picture of 10-pixel stripes running `direction`, alternately `first` and `second`.
QImage stripes(Qt::Orientation direction, QColor first, QColor second)
{
    QImage image(60, 60, QImage::Format_ARGB32);
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 60; ++x)
            image.setPixelColor(x, y, ((direction == Qt::Vertical ? x : y) / 10) % 2 ? first : second);
    return image;
}

std::shared_ptr<ZLAnimation> structure(Project& p)
{
    // A rotated, scaled group holding a rotated, scaled group holding an animated box.
    auto outer = box(p, QStringLiteral("Outer"), QPointF(70, 70), QSizeF(80, 60), QColor(230, 200, 160));
    outer->setZRotation(0.3);
    outer->setScale(QPointF(1.3, 0.8));
    outer->setAnchorPoint(QPointF(0.25, 0.75));
    auto inner = box(p, QStringLiteral("Inner"), QPointF(40, 30), QSizeF(40, 30), QColor(120, 160, 230), outer);
    inner->setZRotation(-0.5);
    inner->setScale(QPointF(0.7, 1.2));
    auto dot = box(p, QStringLiteral("Dot"), QPointF(10, 10), QSizeF(12, 12), QColor(200, 30, 30), inner);

    // An image that swaps to another at 500 ms, and a striped image.
    imageSetOf(p, QStringLiteral("11111111-1111-1111-1111-111111111111"), QStringLiteral("first"), solidImage(QSize(40, 30), QColor(20, 120, 20)));
    imageSetOf(p, QStringLiteral("22222222-2222-2222-2222-222222222222"), QStringLiteral("second"), solidImage(QSize(40, 30), QColor(220, 120, 20)));
    // Named like the animation builder's parameter: its image steps must still reach the builder.
    auto swap = p.image(QStringLiteral("a"), QStringLiteral("11111111-1111-1111-1111-111111111111"));
    swap->setPosition(QPointF(170, 40));
    imageSetOf(p, QStringLiteral("33333333-3333-3333-3333-333333333333"), QStringLiteral("stripes"),
               stripes(Qt::Vertical, QColor(30, 30, 160), QColor(250, 220, 40)));
    auto masked = p.image(QStringLiteral("Striped"), QStringLiteral("33333333-3333-3333-3333-333333333333"));
    masked->setPosition(QPointF(170, 130));
    masked->setSize(QSizeF(60, 60));

    // Two overlapping boxes that change places at 600 ms.
    auto back = box(p, QStringLiteral("Back"), QPointF(60, 170), QSizeF(40, 30), QColor(10, 10, 10));
    auto front = box(p, QStringLiteral("Front"), QPointF(80, 180), QSizeF(40, 30), QColor(240, 240, 240));

    auto animation = p.animation(QStringLiteral("Structure"));
    Project::keyframes(animation, inner, Type::XScale, {{1000, 1.6, Easing::EaseIn}});
    Project::keyframes(animation, dot, Type::YPosition, {{1000, 25.0, Easing::Linear}});
    Project::timeline(animation, swap, Type::ImageContents)
        ->setStringPropertyValueAtTimeInMS(QStringLiteral("22222222-2222-2222-2222-222222222222"), 500);
    Project::timeline(animation, p.canvas(), Type::ChildrenZPositions)
        ->setArrayPropertyValueAtTimeInMS({front->identifier(), back->identifier(), outer->identifier(), swap->identifier(), masked->identifier()}, 600);
    return animation;
}

// Mask pictures are black, so only their alpha can let anything through.
QImage disc(int diameter)
{
    QImage image(diameter, diameter, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    painter.drawEllipse(QRectF(0, 0, diameter, diameter));
    return image;
}

QImage fadeAcross(QSize size)
{
    QImage image(size, QImage::Format_ARGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixelColor(x, y, QColor(0, 0, 0, 255 * x / (size.width() - 1)));
    return image;
}

std::shared_ptr<ZLAnimation> masks(Project& p)
{
    // A group with a child, masked by a disc that moves, turns, grows and fades on its own.
    auto card = box(p, QStringLiteral("Card"), QPointF(70, 80), QSizeF(100, 80), QColor(40, 90, 200));
    card->setZRotation(0.2);
    box(p, QStringLiteral("Spot"), QPointF(70, 40), QSizeF(40, 40), QColor(240, 200, 30), card);
    card->setMaskImage(imageSetOf(p, QStringLiteral("44444444-4444-4444-4444-444444444444"), QStringLiteral("disc"), disc(64)));
    auto discMask = card->mask();
    discMask->setAnchorPoint(QPointF(0.3, 0.6));
    discMask->setZRotation(-0.3);
    discMask->setScale(QPointF(1.2, 0.8));

    // An image masked by a picture whose alpha rises from left to right.
    imageSetOf(p, QStringLiteral("55555555-5555-5555-5555-555555555555"), QStringLiteral("rows"),
               stripes(Qt::Horizontal, QColor(200, 30, 30), QColor(30, 160, 60)));
    auto photo = p.image(QStringLiteral("Photo"), QStringLiteral("55555555-5555-5555-5555-555555555555"));
    photo->setPosition(QPointF(180, 150));
    photo->setSize(QSizeF(60, 60));
    photo->setMaskImage(imageSetOf(p, QStringLiteral("66666666-6666-6666-6666-666666666666"), QStringLiteral("fade"), fadeAcross(QSize(60, 60))));

    auto animation = p.animation(QStringLiteral("Masks"));
    Project::keyframes(animation, discMask, Type::XPosition, {{1000, 30.0, Easing::EaseInOut}});
    Project::keyframes(animation, discMask, Type::Rotation, {{1000, 1.0, Easing::Linear}});
    Project::keyframes(animation, discMask, Type::XScale, {{500, 1.5, Easing::Linear}, {1000, 1.0, Easing::Linear}});
    Project::keyframes(animation, discMask, Type::Opacity, {{1000, 0.5, Easing::Linear}});
    Project::keyframes(animation, photo, Type::Rotation, {{1000, 0.6, Easing::EaseOut}});
    return animation;
}

// A text in a box of its own: the font, its size, the words and their alignment, and where the
// box lies in its row when it is narrower than the row (the text reaches out of it).
struct TextRow {
    const char* font;
    double size;
    const char* words;
    ZLTextElement::AlignmentMode alignment;
    int boxLeft = 0;
    int boxWidth = kTextRowWidth;
};

const TextRow kTextRows[] = {
    {"Helvetica", 28.0, "Left", ZLTextElement::AlignmentMode::left},
    {"Helvetica", 28.0, "Right", ZLTextElement::AlignmentMode::right},
    {"Helvetica", 28.0, "Center", ZLTextElement::AlignmentMode::center},
    {"Helvetica", 11.0, "Small print", ZLTextElement::AlignmentMode::left},
    {"Helvetica", 17.0, "Seventeen", ZLTextElement::AlignmentMode::center},
    {"Helvetica", 52.0, "Big", ZLTextElement::AlignmentMode::left},
    {"Helvetica-Bold", 36.0, "Bold", ZLTextElement::AlignmentMode::left},
    {"TimesNewRomanPSMT", 24.0, "Serif type", ZLTextElement::AlignmentMode::left},
    {"CourierNewPSMT", 20.0, "Mono type", ZLTextElement::AlignmentMode::right},
    // Lines the user broke: each line set on its own, each aligned in the box.
    {"Helvetica", 20.0, "Line one\nLine two", ZLTextElement::AlignmentMode::left},
    {"Helvetica", 20.0, "Centred\r\nlines, three\nof them", ZLTextElement::AlignmentMode::center},
    {"TimesNewRomanPSMT", 18.0, "Right\u2028aligned", ZLTextElement::AlignmentMode::right},
    // Wider than the box: clipped to it, on the side the alignment leaves over.
    {"Helvetica", 28.0, "Wider than its box", ZLTextElement::AlignmentMode::left, 0, 120},
    {"Helvetica", 28.0, "Wider, and right", ZLTextElement::AlignmentMode::right, 110, 110},
};

int lineCount(const TextRow& row) { return int(platform::Font::lines(QString::fromUtf8(row.words)).size()); }

// Where each row lies on the canvas: rows as wide as the canvas's middle, 1.5 times as tall as the
// type per line, 8 pixels apart.
std::vector<QRect> textRowBands()
{
    std::vector<QRect> bands;
    int top = 8;
    for (const TextRow& row : kTextRows) {
        const int height = int(std::ceil(row.size * 1.5)) * lineCount(row);
        bands.emplace_back(10, top, kTextRowWidth, height);
        top += height + 8;
    }
    return bands;
}

QRect textBox(const TextRow& row, const QRect& band)
{
    return QRect(band.left() + row.boxLeft, band.top(), row.boxWidth, band.height());
}

std::shared_ptr<ZLAnimation> texts(Project& p)
{
    const std::vector<QRect> bands = textRowBands();
    for (size_t i = 0; i < bands.size(); ++i) {
        const TextRow& row = kTextRows[i];
        const QRect box = textBox(row, bands[i]);
        auto text = ZLTextElement::create();
        p.add(text, QString::fromUtf8(row.words), nullptr, QRectF(box).center(), QSizeF(box.size()));
        text->setFont(QString::fromLatin1(row.font));
        text->setFontSize(row.size);
        text->setString(QString::fromUtf8(row.words));
        text->setSize(QSizeF(box.size()));
        text->setAlignmentMode(row.alignment);
        text->setBackgroundColor(platform::Color{0.9, 0.95, 1.0, 1.0});
    }
    return p.animation(QStringLiteral("Still"));
}

QImage editorFrame(const Project& p, const ZLAnimation& animation, double seconds)
{
    const auto package = createPreviewPackage(*p.canvas());
    ZLPreviewAnimations::applyToPreviewPackage(animation, package, platform::KeyframeAnimation::kBeginTimeAtZero);
    const QSize size = p.canvas()->size().toSize();
    QImage frame(size, QImage::Format_ARGB32_Premultiplied);
    frame.fill(Qt::white);
    QPainter painter(&frame);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    platform::LayerRenderer(platform::LayerTime::at(seconds)).render(*package.contentsLayer, seconds, painter);
    painter.end();
    return frame.convertToFormat(QImage::Format_RGB32);
}

// Pixels within `radius` of a place where the frame changes sharply between neighbours.
std::vector<bool> edgesOf(const QImage& a, const QImage& b, int radius)
{
    const int w = a.width(), h = a.height();
    std::vector<bool> sharp(size_t(w * h), false);
    auto differs = [](QRgb p, QRgb q) {
        return std::abs(qRed(p) - qRed(q)) > 24 || std::abs(qGreen(p) - qGreen(q)) > 24 || std::abs(qBlue(p) - qBlue(q)) > 24;
    };
    for (const QImage* image : {&a, &b}) {
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const QRgb p = image->pixel(x, y);
                if ((x + 1 < w && differs(p, image->pixel(x + 1, y))) || (y + 1 < h && differs(p, image->pixel(x, y + 1))))
                    sharp[size_t(y * w + x)] = true;
            }
        }
    }
    std::vector<bool> near(size_t(w * h), false);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (sharp[size_t(y * w + x)])
                for (int dy = -radius; dy <= radius + 1; ++dy)
                    for (int dx = -radius; dx <= radius + 1; ++dx)
                        if (x + dx >= 0 && x + dx < w && y + dy >= 0 && y + dy < h)
                            near[size_t((y + dy) * w + x + dx)] = true;
    return near;
}

struct Difference {
    double mean = 0.0;         // over pixels and channels, in 1/255
    int worstOutsideEdges = 0; // largest channel difference away from edges
    QPoint worstAt;
};

Difference compare(const QImage& editor, const QImage& page)
{
    const std::vector<bool> edges = edgesOf(editor, page, 2);
    Difference d;
    double total = 0.0;
    for (int y = 0; y < editor.height(); ++y) {
        for (int x = 0; x < editor.width(); ++x) {
            const QRgb a = editor.pixel(x, y), b = page.pixel(x, y);
            const int dr = std::abs(qRed(a) - qRed(b)), dg = std::abs(qGreen(a) - qGreen(b)), db = std::abs(qBlue(a) - qBlue(b));
            total += dr + dg + db;
            const int worst = std::max({dr, dg, db});
            if (!edges[size_t(y * editor.width() + x)] && worst > d.worstOutsideEdges) {
                d.worstOutsideEdges = worst;
                d.worstAt = QPoint(x, y);
            }
        }
    }
    d.mean = total / (3.0 * editor.width() * editor.height());
    return d;
}

// The bounding box of the dark pixels (the text's ink) inside `band`.
QRect inkExtent(const QImage& image, const QRect& band)
{
    QRect extent;
    for (int y = band.top(); y <= band.bottom(); ++y)
        for (int x = band.left(); x <= band.right(); ++x)
            if (qGray(image.pixel(x, y)) < 110)
                extent |= QRect(x, y, 1, 1);
    return extent;
}

// The row of the ink's centre inside `band`, each pixel weighing by how much darker than the
// (light) box it is.
double inkCentreRow(const QImage& image, const QRect& band)
{
    double weight = 0.0;
    double rows = 0.0;
    for (int y = band.top(); y <= band.bottom(); ++y)
        for (int x = band.left(); x <= band.right(); ++x) {
            const double darkness = std::max(0, 230 - qGray(image.pixel(x, y)));
            weight += darkness;
            rows += darkness * y;
        }
    return weight > 0.0 ? rows / weight : -1.0;
}

// Renders the jobs (see render_pages.mjs) in chromium, their list written to a file in `folder`;
// answers the script's exit code, and its output in `log`.
int renderPages(const QString& folder, const QJsonArray& jobs, QString* log)
{
    const QString jobsFile = QDir(folder).filePath(QStringLiteral("jobs.json"));
    QFile file(jobsFile);
    if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(jobs).toJson()) < 0)
        return -1;
    file.close();
    return runNode({testsupport::sourcePath(QStringLiteral("tests/kit/export/render_pages.mjs")), jobsFile}, log);
}

} // namespace

TEST(PageMatchesEditorTest, ExportedPagesShowTheEditorsFrames)
{
    const Fixture fixtures[] = {
        {"eases", everyEasing, {0.0, 0.25, 0.5, 0.75, 0.9, 1.3}},
        // Loop boundaries of the repeating timelines (0.8 s and 0.5 s long).
        {"repeats", everyRepeat, {0.2, 0.6, 0.8, 1.0, 1.35, 1.5, 1.6, 1.9, 2.0, 2.4, 2.5}},
        {"structure", structure, {0.0, 0.45, 0.55, 0.75, 1.2}},
        {"structure-on-disk", structure, {0.0, 0.55}, true},
        {"masks", masks, {0.0, 0.3, 0.5, 0.8, 1.2}},
        {"texts", texts, {0.0}, false, QSizeF(240, textRowBands().back().bottom() + 9)},
    };
    // Text is drawn by each side with its own font machinery: its frames are compared by where
    // the ink of each line lies, not pixel by pixel.
    const auto isText = [](const Fixture& fixture) { return std::string(fixture.name) == "texts"; };
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    std::vector<std::unique_ptr<Project>> projects;
    std::vector<std::shared_ptr<ZLAnimation>> animations;
    QJsonArray jobs;
    for (const Fixture& fixture : fixtures) {
        auto project = std::make_unique<Project>(QString::fromLatin1(fixture.name), fixture.canvasSize);
        project->canvas()->setBackgroundColor(platform::Color{0.97, 0.96, 0.92, 1.0});
        animations.push_back(fixture.build(*project));
        const QString folder = QDir(work.path()).filePath(QString::fromLatin1(fixture.name));
        HTMLExportWriter::write(project->project, HTMLExportOptions{}, folder);
        QJsonArray times;
        for (double t : fixture.times)
            times.append(t);
        jobs.append(QJsonObject{{"folder", folder},
                                {"times", times},
                                {"output", QDir(work.path()).filePath(QString::fromLatin1(fixture.name) + "-")},
                                {"fromDisk", fixture.fromDisk}});
        // The page autoplays the project's first animation: the one compared.
        projects.push_back(std::move(project));
    }
    QString log;
    ASSERT_EQ(renderPages(work.path(), jobs, &log), 0) << log.toStdString();

    for (size_t f = 0; f < std::size(fixtures); ++f) {
        for (size_t i = 0; i < fixtures[f].times.size(); ++i) {
            const double t = fixtures[f].times[i];
            SCOPED_TRACE(std::string(fixtures[f].name) + " at " + std::to_string(t) + " s");
            const QImage page = QImage(QDir(work.path()).filePath(QStringLiteral("%1-%2.png").arg(fixtures[f].name).arg(i)))
                                    .convertToFormat(QImage::Format_RGB32);
            const QImage editor = editorFrame(*projects[f], *animations[f], t);
            ASSERT_EQ(page.size(), editor.size());
            if (isText(fixtures[f])) {
                const std::vector<QRect> bands = textRowBands();
                for (size_t row = 0; row < bands.size(); ++row) {
                    SCOPED_TRACE(std::string(kTextRows[row].font) + " " + std::to_string(kTextRows[row].size) + " \"" +
                                 kTextRows[row].words + "\"");
                    // Each line of a text of several lines, in a band of its own: a line height
                    // of the editor's font.
                    const int lines = lineCount(kTextRows[row]);
                    const double lineHeight =
                        platform::FontTable::lookup(QString::fromLatin1(kTextRows[row].font), kTextRows[row].size)->lineHeight();
                    for (int line = 0; line < lines; ++line) {
                        SCOPED_TRACE("line " + std::to_string(line + 1));
                        QRect band = bands[row];
                        if (lines > 1) {
                            band.setTop(bands[row].top() + int(std::lround(line * lineHeight)));
                            band.setBottom(bands[row].top() + int(std::lround((line + 1) * lineHeight)) - 1);
                        }
                        const QRect a = inkExtent(editor, band), b = inkExtent(page, band);
                        if (a.isNull() || b.isNull()) {
                            ADD_FAILURE() << "no ink: editor " << a.isNull() << ", page " << b.isNull();
                            continue;
                        }
                        // The line's height: its ink's centre and its lowest row within a pixel; its
                        // top row, where the two sides shade thin strokes differently, within two.
                        EXPECT_NEAR(inkCentreRow(editor, band), inkCentreRow(page, band), 1.0);
                        EXPECT_NEAR(a.bottom(), b.bottom(), 1);
                        EXPECT_NEAR(a.top(), b.top(), 2);
                        EXPECT_NEAR(a.left(), b.left(), 3);
                        EXPECT_NEAR(a.right(), b.right(), 3);
                    }
                    // Nothing of the text outside its box.
                    const QRect box = textBox(kTextRows[row], bands[row]);
                    EXPECT_TRUE(box.contains(inkExtent(editor, bands[row])));
                    EXPECT_TRUE(box.contains(inkExtent(page, bands[row])));
                }
                continue;
            }
            const Difference d = compare(editor, page);
            EXPECT_LE(d.mean, 2.0);
            EXPECT_LE(d.worstOutsideEdges, 10) << "at " << d.worstAt.x() << "," << d.worstAt.y();
            // For a look at a mismatch: ZALTRO_KEEP_PAGE_FRAMES=<folder> keeps both frames there.
            const QString keep = qEnvironmentVariable("ZALTRO_KEEP_PAGE_FRAMES");
            if (!keep.isEmpty() && (d.mean > 2.0 || d.worstOutsideEdges > 10)) {
                editor.save(QDir(keep).filePath(QStringLiteral("%1-%2-editor.png").arg(fixtures[f].name).arg(i)));
                page.save(QDir(keep).filePath(QStringLiteral("%1-%2-page.png").arg(fixtures[f].name).arg(i)));
            }
        }
    }
}

// Animations named like the members every script object has are animations like any other: the
// page lists each and plays each by its name; a name it does not have plays nothing.
TEST(PageMatchesEditorTest, EveryAnimationIsListedAndPlaysByItsName)
{
    const char* names[] = {"__proto__", "constructor", "toString", "hasOwnProperty", "Plain"};
    Project project(QStringLiteral("Names"), QSizeF(240, 120));
    project.canvas()->setBackgroundColor(platform::Color{0.97, 0.96, 0.92, 1.0});
    auto mover = box(project, QStringLiteral("Mover"), QPointF(20, 60), QSizeF(20, 20), QColor(200, 40, 40));
    std::vector<std::shared_ptr<ZLAnimation>> animations;
    for (size_t i = 0; i < std::size(names); ++i) {
        animations.push_back(project.animation(QString::fromLatin1(names[i])));
        Project::keyframes(animations.back(), mover, Type::XPosition, {{1000, 60.0 + 40.0 * double(i), Easing::Linear}});
    }
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    const QString folder = QDir(work.path()).filePath(QStringLiteral("page"));
    HTMLExportWriter::write(project.project, HTMLExportOptions{}, folder);
    QJsonArray jobs;
    std::vector<QString> played(std::begin(names), std::end(names));
    played.push_back(QStringLiteral("valueOf")); // not an animation of the page
    for (size_t i = 0; i < played.size(); ++i)
        jobs.append(QJsonObject{{"folder", folder},
                                {"times", QJsonArray{1.0}},
                                {"output", QDir(work.path()).filePath(QStringLiteral("played-%1-").arg(i))},
                                {"animation", played[i]}});
    QString log;
    ASSERT_EQ(renderPages(work.path(), jobs, &log), 0) << log.toStdString();

    QFile listed(QDir(work.path()).filePath(QStringLiteral("played-0-names.json")));
    ASSERT_TRUE(listed.open(QIODevice::ReadOnly));
    QStringList expectedNames;
    for (const char* name : names)
        expectedNames << QString::fromLatin1(name);
    QStringList listedNames = QJsonDocument::fromJson(listed.readAll()).toVariant().toStringList();
    listedNames.sort();
    expectedNames.sort();
    EXPECT_EQ(listedNames, expectedNames);

    // (The page that was asked for a name it does not have ran without an error: render_pages
    // fails on any.)
    for (size_t i = 0; i < animations.size(); ++i) {
        SCOPED_TRACE(played[i].toStdString());
        const QImage page = QImage(QDir(work.path()).filePath(QStringLiteral("played-%1-0.png").arg(i))).convertToFormat(QImage::Format_RGB32);
        const QImage editor = editorFrame(project, *animations[i], 1.0);
        ASSERT_EQ(page.size(), editor.size());
        const Difference d = compare(editor, page);
        EXPECT_LE(d.mean, 2.0);
        EXPECT_LE(d.worstOutsideEdges, 10) << "at " << d.worstAt.x() << "," << d.worstAt.y();
    }
}

// Playing an animation starts from its own start state, whatever was played before it: elements
// it does not animate show their setup, those it does its values at 0 s, also when it is played
// again after it ran to its end.
TEST(PageMatchesEditorTest, AnAnimationStartsFromItsOwnStartState)
{
    Project project(QStringLiteral("Switch"), QSizeF(240, 160));
    project.canvas()->setBackgroundColor(platform::Color{0.97, 0.96, 0.92, 1.0});
    auto first = box(project, QStringLiteral("First"), QPointF(30, 40), QSizeF(24, 24), QColor(200, 40, 40));
    auto second = box(project, QStringLiteral("Second"), QPointF(120, 110), QSizeF(30, 20), QColor(40, 90, 200));
    auto moves = project.animation(QStringLiteral("Moves"));
    Project::keyframes(moves, first, Type::XPosition, {{1000, 200.0, Easing::Linear}});
    Project::keyframes(moves, first, Type::Rotation, {{1000, 1.2, Easing::EaseIn}});
    Project::keyframes(moves, second, Type::Opacity, {{1000, 0.2, Easing::Linear}});
    auto turns = project.animation(QStringLiteral("Turns"));
    Project::keyframes(turns, second, Type::YPosition, {{0, 60.0, Easing::Linear}, {1000, 20.0, Easing::EaseOut}});
    Project::keyframes(turns, second, Type::XScale, {{1000, 2.0, Easing::Linear}});
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    const QString folder = QDir(work.path()).filePath(QStringLiteral("page"));
    HTMLExportWriter::write(project.project, HTMLExportOptions{}, folder);

    const struct {
        QJsonArray before; // [animation, seconds] played and shown first, in order
        const char* played;
        std::shared_ptr<ZLAnimation> animation;
    } cases[] = {
        {{QJsonArray{"Moves", 0.6}}, "Turns", turns},
        {{QJsonArray{"Moves", 1.0}}, "Moves", moves},
        {{QJsonArray{"Turns", 0.5}, QJsonArray{"Moves", 1.0}}, "Turns", turns},
        {{QJsonArray{"Turns", 1.0}}, "Moves", moves},
    };
    const std::vector<double> times = {0.0, 0.4};
    QJsonArray jobs;
    for (size_t i = 0; i < std::size(cases); ++i)
        jobs.append(QJsonObject{{"folder", folder},
                                {"times", QJsonArray{times[0], times[1]}},
                                {"output", QDir(work.path()).filePath(QStringLiteral("case-%1-").arg(i))},
                                {"before", cases[i].before},
                                {"animation", QString::fromLatin1(cases[i].played)}});
    QString log;
    ASSERT_EQ(renderPages(work.path(), jobs, &log), 0) << log.toStdString();
    for (size_t i = 0; i < std::size(cases); ++i) {
        for (size_t t = 0; t < times.size(); ++t) {
            SCOPED_TRACE("case " + std::to_string(i) + " (" + cases[i].played + ") at " + std::to_string(times[t]) + " s");
            const QImage page = QImage(QDir(work.path()).filePath(QStringLiteral("case-%1-%2.png").arg(i).arg(t)))
                                    .convertToFormat(QImage::Format_RGB32);
            const QImage editor = editorFrame(project, *cases[i].animation, times[t]);
            ASSERT_EQ(page.size(), editor.size());
            const Difference d = compare(editor, page);
            EXPECT_LE(d.mean, 2.0);
            EXPECT_LE(d.worstOutsideEdges, 10) << "at " << d.worstAt.x() << "," << d.worstAt.y();
        }
    }
}

// The page draws its first frame once its images are in and its animation is built: a frame
// drawn while they load draws every element, again and again, and a large page took minutes to
// open. Here the image arrives a second late.
TEST(PageMatchesEditorTest, ThePageDrawsNothingBeforeItIsReady)
{
    Project project(QStringLiteral("Late"), QSizeF(120, 80));
    project.canvas()->setBackgroundColor(platform::Color{0.97, 0.96, 0.92, 1.0});
    auto mover = box(project, QStringLiteral("Mover"), QPointF(20, 40), QSizeF(20, 20), QColor(200, 40, 40));
    imageSetOf(project, QStringLiteral("77777777-7777-7777-7777-777777777777"), QStringLiteral("late"),
               solidImage(QSize(30, 20), QColor(20, 120, 20)));
    project.image(QStringLiteral("Picture"), QStringLiteral("77777777-7777-7777-7777-777777777777"))->setPosition(QPointF(80, 40));
    Project::keyframes(project.animation(QStringLiteral("Moves")), mover, Type::XPosition, {{1000, 60.0, Easing::Linear}});
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    const QString folder = QDir(work.path()).filePath(QStringLiteral("page"));
    HTMLExportWriter::write(project.project, HTMLExportOptions{}, folder);
    const QString output = QDir(work.path()).filePath(QStringLiteral("late-"));
    QString log;
    ASSERT_EQ(renderPages(work.path(), QJsonArray{QJsonObject{{"folder", folder}, {"times", QJsonArray{0.5}}, {"output", output},
                                                              {"imageDelayMs", 1000}}},
                          &log),
              0)
        << log.toStdString();
    QFile draws(output + QStringLiteral("drawsBeforeReady.json"));
    ASSERT_TRUE(draws.open(QIODevice::ReadOnly));
    EXPECT_EQ(draws.readAll().trimmed(), "0");
}
