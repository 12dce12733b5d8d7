/*
 * Builds the sample projects in code and renders a movie of each. A table pairs every sample with
 * a function that fills an empty project with elements and keyframes; writeSamples runs these,
 * saves each document as a package, copies its thumbnail out as a PNG and lists the results in
 * Samples.plist. writeTutorialMovies then opens the saved packages again and exports their first
 * animation. The two share nothing but the list of entries and the files on disk, so writeSamples
 * has to run first, with the same resources folder.
 */
#include "app/shell/ZLDSampleProjects.h"

#include "kit/assets/ImageSet.h"
#include "kit/assets/ImageSetManager.h"
#include "kit/canvas/CoreQFAVComposition.h"
#include "kit/canvas/ZaltroLayerController.h"
#include "kit/document/ZLDocument.h"
#include "kit/document/ZLProjectPackageLayout.h"
#include "kit/export/ZaltroExporter.h"
#include "kit/model/ZLAnimationsManager.h"
#include "kit/model/ZLCanvasElement.h"
#include "kit/model/ZLElement.h"
#include "kit/model/ZLImageElement.h"
#include "kit/model/ZLProject.h"
#include "kit/model/ZLTextElement.h"
#include "kit/timelines/ZLAnimation.h"
#include "kit/timelines/ZLElementTimelines.h"
#include "kit/timelines/ZLKeyedPropertyTimeline.h"
#include "kit/timelines/ZLPropertyKeyframe.h"
#include "platform/foundation/FileWriting.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QXmlStreamWriter>
#include <stdexcept>

namespace {

using Easing = ZLPropertyKeyframeEasingMode;
using TimelinePtr = std::shared_ptr<ZLKeyedPropertyTimeline>;

// One keyframe of the tables below. These put the easing of a move on the key where the move ends:
// the ball's fall from 0 to 600 ms is eased by the EaseIn of the 600 ms key.
struct Key {
    int32_t timeInMS;
    double value;
    Easing easing;
};

// Puts the keys on the timeline one by one, then sets how it repeats. Callers that leave out
// `repeat` get a loop; an animation that should play once must pass Never.
void keyTimeline(const TimelinePtr& timeline, const std::vector<Key>& keys,
                 ZLKeyedPropertyTimelineRepeatBehavior repeat = ZLKeyedPropertyTimelineRepeatBehavior::Forever)
{
    for (const Key& key : keys) {
        // The timeline may return no keyframe for a key; its easing is then skipped and the
        // remaining keys are still set.
        if (const auto keyframe = timeline->setFloatPropertyValueAtTimeInMS(key.value, key.timeInMS))
            keyframe->setEasingMode(key.easing);
    }
    timeline->setRepeatBehavior(repeat);
}

// An image element showing a picture drawn here: a filled ellipse (`round`) or rectangle in the
// colour, added to the project's image library.
std::shared_ptr<ZLElement> shape(ZLProject& project, const QString& name, QSizeF size, QPointF position, QColor color,
                                 bool round)
{
    // The picture has whole pixels, so a fractional size is rounded here while the drawing below
    // still uses the exact size. Whole sizes, as all callers pass, make the two agree.
    QImage picture(size.toSize(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised memory; without this fill the corners around an ellipse
    // would show whatever was there.
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    if (round)
        painter.drawEllipse(QRectF(QPointF(0, 0), size));
    else
        painter.drawRect(QRectF(QPointF(0, 0), size));
    // Painting has to be finished before the picture is handed to the image set.
    painter.end();
    const auto imageSet = std::make_shared<ImageSet>(picture, ImageSet::Scale::x1, ImageSet::Format::png);
    // Named like its element: code exports name the image files after their sets.
    imageSet->setName(name);
    // The element below refers to its picture by identifier, so the set is put in the project's
    // library before the identifier is used.
    project.imageSetManager()->addImageSet(imageSet);

    auto element = ZLImageElement::create();
    element->setName(name);
    element->setImageIdentifier(imageSet->identifier());
    element->setSize(size);
    element->setPosition(position);
    return element;
}

// The element's timelines in the animation, made and linked as the editor makes them.
std::shared_ptr<ZLElementTimelines> timelinesFor(ZLProject& project, const std::shared_ptr<ZLAnimation>& animation,
                                                 const std::shared_ptr<ZLElement>& element)
{
    // The animation is selected before the timelines are applied to the element, and it stays
    // selected on return. A builder that calls this therefore leaves the project with a selected
    // animation, which writeSamples clears before saving.
    project.animationsManager()->setSelectedAnimation(animation);
    auto timelines = ZLElementTimelines::create();
    timelines->applyToElement(element);
    // The group is stored under the element's identifier, which is what ties these timelines to
    // this element within the animation.
    animation->addTimelineGroup(timelines, element->identifier());
    return timelines;
}

// The new animation is renamed through the manager rather than directly, after the manager has
// added it.
std::shared_ptr<ZLAnimation> namedAnimation(ZLProject& project, const QString& name)
{
    const auto animation = project.animationsManager()->addNewEmptyAnimation();
    project.animationsManager()->renameAnimation(animation, name);
    return animation;
}

void buildBouncingBall(ZLProject& project)
{
    const auto canvas = project.canvas();
    canvas->setSize(QSizeF(800, 600));
    canvas->setBackgroundColor(platform::Color{0.95, 0.93, 0.88, 1.0});
    // Positions are centres here: 40 points high around y 580, the floor covers y 560 to 600, the
    // bottom edge of the canvas.
    const auto floor = shape(project, QStringLiteral("Floor"), QSizeF(800, 40), QPointF(400, 580), QColor(89, 71, 61), false);
    // With its centre at y 150 and a height of 120, the ball's bottom is at 150 + 60 = 210.
    // Changing its size or position, or the floor's, changes the 350 points of fall keyed below.
    const auto ball = shape(project, QStringLiteral("Ball"), QSizeF(120, 120), QPointF(400, 150), QColor(219, 51, 41), true);
    // Anchored at its bottom, so the squash on landing keeps the ball on the floor.
    ball->setAnchorPoint(QPointF(0.5, 1.0));
    canvas->insertSubelement(floor, 0);
    canvas->insertSubelement(ball, 1);
    const auto bounce = namedAnimation(project, QStringLiteral("Bounce"));
    const auto timelines = timelinesFor(project, bounce, ball);
    // Position keyframes hold translations from the setup position: the ball's bottom falls 350
    // points, from y 210 to the floor's top at y 560, and rises back.
    keyTimeline(timelines->yPosition(), {{0, 0, Easing::Linear}, {600, 350, Easing::EaseIn}, {1200, 0, Easing::EaseOut}});
    // The squash meets the landing: full height until 540 ms, 0.8 (96 of 120 points) at 600 ms
    // when the fall ends, full again at 680 ms. The last key changes no value but makes this
    // timeline end at 1200 ms like the position's, so that both loop over the same span.
    keyTimeline(timelines->yScale(), {{0, 1, Easing::Linear}, {540, 1, Easing::Linear}, {600, 0.8, Easing::EaseIn},
                                      {680, 1, Easing::EaseOut}, {1200, 1, Easing::Linear}});
}

// Builds a greeting that fades and turns into place while a bar grows beneath it. Each timeline is
// set to Never, so the intro plays once and rests on its last keys, which show the text opaque and
// upright and the bar at full width.
void buildHelloText(ZLProject& project)
{
    const auto canvas = project.canvas();
    canvas->setSize(QSizeF(1000, 500));
    canvas->setBackgroundColor(platform::Color{0.12, 0.14, 0.2, 1.0});
    const auto text = ZLTextElement::create();
    text->setName(QStringLiteral("Greeting"));
    text->setFontSize(120);
    text->setForegroundColor(platform::Color{1.0, 0.8, 0.3, 1.0});
    text->setString(QStringLiteral("Hello"));
    text->setPosition(QPointF(500, 250));
    // The text is sized by its string only once it is in a project; a fresh element is sized here.
    text->sizeToFitText();
    const auto bar = shape(project, QStringLiteral("Underline"), QSizeF(400, 12), QPointF(500, 340), QColor(0, 153, 245), false);
    canvas->insertSubelement(bar, 0);
    canvas->insertSubelement(text, 1);
    const auto intro = namedAnimation(project, QStringLiteral("Intro"));
    const auto textTimelines = timelinesFor(project, intro, text);
    keyTimeline(textTimelines->opacity(), {{0, 0, Easing::Linear}, {800, 1, Easing::EaseOut}},
                ZLKeyedPropertyTimelineRepeatBehavior::Never);
    keyTimeline(textTimelines->zRotation(), {{0, -0.2, Easing::Linear}, {800, 0, Easing::Overshoot}},
                ZLKeyedPropertyTimelineRepeatBehavior::Never);
    // The bar joins the same animation as the text, so both run on one clock. It stays at 0.05 of
    // its width (20 of 400 points) until 400 ms, halfway through the text's entrance, and reaches
    // full width at 1000 ms, 200 ms after the text has settled.
    const auto barTimelines = timelinesFor(project, intro, bar);
    keyTimeline(barTimelines->xScale(), {{0, 0.05, Easing::Linear}, {400, 0.05, Easing::Linear}, {1000, 1, Easing::EaseInOut}},
                ZLKeyedPropertyTimelineRepeatBehavior::Never);
}

// What writeSamples needs for one sample. `title` also names the movie file, and `previewName` has
// no extension: ".png" is added for the file, while the plist entry carries the bare name.
struct Sample {
    QString title;
    QString packageName;
    QString previewName;
    void (*build)(ZLProject&);
};

const Sample kSamples[] = {
    {QStringLiteral("Bouncing Ball"), QStringLiteral("Bouncing Ball.zaltro"), QStringLiteral("sample_bouncing_ball"), buildBouncingBall},
    {QStringLiteral("Hello Text"), QStringLiteral("Hello Text.zaltro"), QStringLiteral("sample_hello_text"), buildHelloText},
};

// writeWholeFile answers with the reason for a failure, or an empty string when the file was
// written; a reason is turned into an exception that names the path.
void writeFile(const QString& path, const QByteArray& data)
{
    if (const QString failure = platform::writeWholeFile(path, data); !failure.isEmpty())
        throw std::runtime_error(("Couldn't write " + path + ": " + failure).toStdString());
}

} // namespace

// Each sample goes through build, deselect, save, close and thumbnail in that order. An exception
// at any sample ends the run before Samples.plist is written, so a new list appears only after the
// loop has handled every sample.
QList<QVariantMap> ZLDSampleProjects::writeSamples(const QString& resourcesFolder)
{
    const QDir samplesFolder(QDir(resourcesFolder).filePath(QStringLiteral("samples")));
    QDir().mkpath(samplesFolder.path());
    QList<QVariantMap> entries;
    for (const Sample& sample : kSamples) {
        const auto document = ZLDocument::createWithType(QStringLiteral("package"));
        sample.build(*document->project());
        // Saved in setup mode, so the preview shows the setup values.
        document->project()->animationsManager()->setSelectedAnimation(nullptr);
        // A document may have no layer controller. Where there is one, it is given a display link
        // call by hand after the deselection and before the save, since no event loop is run here.
        if (const auto controller = document->layerController())
            controller->displayLinkCall();
        const QString packagePath = samplesFolder.filePath(sample.packageName);
        document->saveToURL(packagePath, QStringLiteral("package"));
        document->close();

        // The preview is read from the package just saved, so this must come after saveToURL. When
        // no image can be loaded from there, no PNG is written and the sample is still listed.
        const QImage thumbnail(QDir(packagePath).filePath(ZLProjectPackageLayout::quickLookDirectoryName + QLatin1Char('/')
                                                          + ZLProjectPackageLayout::largeThumbnailFileName));
        if (!thumbnail.isNull())
            thumbnail.save(samplesFolder.filePath(sample.previewName + QStringLiteral(".png")));
        // Paths are relative to the resources folder, with forward slashes. The movie, such as
        // "samples/Bouncing Ball.mov", is only named here; writeTutorialMovies later uses this
        // value as its target.
        entries.append(QVariantMap{{QStringLiteral("Title"), sample.title},
                                   {QStringLiteral("Project"), QStringLiteral("samples/") + sample.packageName},
                                   {QStringLiteral("Video"), QStringLiteral("samples/") + sample.title + QStringLiteral(".mov")},
                                   {QStringLiteral("Preview"), sample.previewName}});
    }
    writeFile(QDir(resourcesFolder).filePath(QStringLiteral("Samples.plist")), samplesPlistData(entries));
    return entries;
}

// Exports one movie per sample, one after another, blocking until each is finished. The first
// export or copy that fails throws, and the samples after it get no movie.
void ZLDSampleProjects::writeTutorialMovies(const QString& resourcesFolder, const QList<QVariantMap>& samples)
{
    const QDir resources(resourcesFolder);
    for (const QVariantMap& sample : samples) {
        const auto document = ZLDocument::create();
        document->readFromURL(resources.filePath(sample.value(QStringLiteral("Project")).toString()), QStringLiteral("package"));
        const auto project = document->project();
        const auto animations = project->animationsManager()->allAnimations();
        // A project without animations has nothing to play: it is closed and passed over, not
        // treated as an error.
        if (animations.empty()) {
            document->close();
            continue;
        }
        const auto composition = std::make_shared<CoreQFAVComposition>(project);
        composition->apply(*animations.front());
        const auto exporter = ZaltroExporter::create(project->canvas(), animations.front(), composition);
        const QString target = resources.filePath(sample.value(QStringLiteral("Video")).toString());
        // The export reports through a callback, and this local loop makes the function wait for
        // it. The callback captures these locals by reference, so the function must not leave this
        // scope before the final state has arrived. That state has to come while exec() runs,
        // because a quit() before it has no effect.
        QEventLoop loop;
        bool copied = false;
        QString failure;
        exporter->exportWith(ExportOptions::video(), [&](const QFRenderState<QUrl>& state) {
            if (state.isProgress())
                return;
            if (state.isCompleted()) {
                // QFile::copy does not overwrite, so a movie from an earlier run is removed first.
                // The exporter's own result is removed once the copy has been tried, whether or
                // not it succeeded.
                QFile::remove(target);
                copied = QFile::copy(state.result().toLocalFile(), target);
                ZaltroExporter::removeResult(state.result());
            } else {
                failure = state.isFailed() ? state.failureReason() : QStringLiteral("cancelled");
            }
            loop.quit();
        });
        loop.exec();
        // Closed before the check below, so that the document is also closed when a failed export
        // throws.
        document->close();
        if (!copied)
            throw std::runtime_error(("Couldn't write " + target + ": " + failure).toStdString());
    }
}

// Makes the property list in memory: an array with one dict per sample, where each map entry
// becomes a key element followed by a string element. Values are all written as strings, whatever
// their QVariant type. No samples gives an empty array.
QByteArray ZLDSampleProjects::samplesPlistData(const QList<QVariantMap>& samples)
{
    QByteArray data;
    QXmlStreamWriter xml(&data);
    xml.setAutoFormatting(true);
    xml.writeStartDocument();
    xml.writeDTD(QStringLiteral("<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                                "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">"));
    xml.writeStartElement(QStringLiteral("plist"));
    // Attributes must follow their start element directly, before any child is written.
    xml.writeAttribute(QStringLiteral("version"), QStringLiteral("1.0"));
    xml.writeStartElement(QStringLiteral("array"));
    for (const QVariantMap& sample : samples) {
        xml.writeStartElement(QStringLiteral("dict"));
        // QVariantMap iterates in key order, so the entries come out as Preview, Project, Title,
        // Video, whatever order they were inserted in, and the same samples give the same text
        // each time.
        for (auto it = sample.constBegin(); it != sample.constEnd(); ++it) {
            xml.writeTextElement(QStringLiteral("key"), it.key());
            xml.writeTextElement(QStringLiteral("string"), it.value().toString());
        }
        xml.writeEndElement();
    }
    xml.writeEndElement();
    xml.writeEndElement();
    xml.writeEndDocument();
    return data;
}
