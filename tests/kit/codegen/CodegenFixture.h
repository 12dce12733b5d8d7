/*
 * Builds in-memory projects that tests can fill with a few calls and pass to the generator.
 * Project creates the document and the project and ties them together, and its helpers then insert
 * elements, register image sets and animations, and attach timelines. The links between these
 * parts are identifiers: an image element names its image set by string, and an animation stores
 * its timelines under the element's identifier. An element and an animation must therefore exist
 * before keyframes are written for them.
 */
#pragma once
// A small project for the code generation tests: a document with a chosen name, elements
// added by name, image sets, and animations whose timelines are written keyframe by keyframe.
#include "kit/assets/ImageSet.h"
#include "kit/assets/ImageSetManager.h"
#include "kit/assets/ZLCompositionManager.h"
#include "kit/codegen/ZLCocoaLanguageProvider.h"
#include "kit/document/ZaltroDocument.h"
#include "kit/model/ZLAnimationsManager.h"
#include "kit/model/ZLCanvasElement.h"
#include "kit/model/ZLGroupElement.h"
#include "kit/model/ZLImageElement.h"
#include "kit/model/ZLKeyframeManager.h"
#include "kit/model/ZLProject.h"
#include "kit/model/ZLTextElement.h"
#include "kit/timelines/ZLAnimation.h"
#include "kit/timelines/ZLElementTimelines.h"
#include "kit/timelines/ZLKeyedPropertyTimeline.h"
#include "kit/timelines/ZLPropertyKeyframe.h"
#include "platform/foundation/UndoManager.h"

#include <QImage>
#include <QString>
#include <map>
#include <memory>

namespace codegentest {

// Answers from two public fields, which Project fills in after construction. There is no keyframe
// or composition manager, and requests to mark the project as unsaved are dropped, so code run
// against this document must cope with null for both managers.
class NamedDocument : public ZaltroDocument {
public:
    std::shared_ptr<ZLProject> project() const override { return m_project; }
    QString projectName() const override { return m_name; }
    std::shared_ptr<ZLKeyframeManager> keyframeManager() const override { return nullptr; }
    std::shared_ptr<ZLCompositionManager> compositionManager() const override { return nullptr; }
    void markProjectAsNeedsSave() override {}

    // Null until the Project constructor assigns it, so project() returns null while the project
    // is still being created.
    std::shared_ptr<ZLProject> m_project;
    QString m_name = QStringLiteral("Intro");
};

using Easing = ZLPropertyKeyframeEasingMode;
using Type = ZLKeyedPropertyType;
using Repeat = ZLKeyedPropertyTimelineRepeatBehavior;

// Owns both halves through shared pointers, so the document lives at least as long as this object.
struct Project {
    std::shared_ptr<NamedDocument> document = std::make_shared<NamedDocument>();
    std::shared_ptr<ZLProject> project;

    explicit Project(const QString& name = QStringLiteral("Intro"), QSizeF canvasSize = QSizeF(320, 480))
    {
        // The name goes in first so that it is already right for anything that asks while the
        // project is being created. The document can be given its project only afterwards, because
        // creating the project takes the document as its argument.
        document->m_name = name;
        project = ZLProject::newProjectForDocument(document);
        document->m_project = project;
        // Turns off undo grouping by event, as the fixture makes its edits in plain successive
        // calls.
        project->undoManager()->setGroupsByEvent(false);
        project->canvas()->setSize(canvasSize);
    }

    std::shared_ptr<ZLCanvasElement> canvas() const { return project->canvas(); }

    // Appends to the parent, or to the canvas when none is given, so siblings keep the order of
    // the calls. The element's own type is returned, which lets callers go on with setters of the
    // subclass. The default position (10, 20) and size 40 by 30 appear as numbers in the expected
    // texts, so changing them breaks those tests.
    template <class T>
    std::shared_ptr<T> add(std::shared_ptr<T> element, const QString& name, const std::shared_ptr<ZLElement>& parent = nullptr,
                           QPointF position = QPointF(10, 20), QSizeF size = QSizeF(40, 30))
    {
        const std::shared_ptr<ZLElement> into = parent ? parent : std::static_pointer_cast<ZLElement>(canvas());
        into->insertSubelement(element, into->subelements().size());
        element->setName(name);
        element->setSize(size);
        element->setPosition(position);
        return element;
    }
    std::shared_ptr<ZLGroupElement> group(const QString& name, const std::shared_ptr<ZLElement>& parent = nullptr)
    {
        return add(ZLGroupElement::create(), name, parent);
    }

    // An image set named `name` (file "<name>.png") with a fixed identifier.
    std::shared_ptr<ImageSet> imageSet(const QString& identifier, const QString& name)
    {
        QImage pixels(2, 2, QImage::Format_ARGB32);
        // A QImage built from a size starts with uninitialised pixels, so it is filled to give
        // defined contents.
        pixels.fill(Qt::red);
        auto set = std::make_shared<ImageSet>(identifier, pixels, ImageSet::Scale::scale1X, ImageSet::Format::png);
        set->setName(name);
        project->imageSetManager()->add(set);
        return set;
    }
    // The identifier is not checked against the image sets, which lets a test create an element
    // whose image is missing.
    std::shared_ptr<ZLImageElement> image(const QString& name, const QString& imageIdentifier,
                                          const std::shared_ptr<ZLElement>& parent = nullptr)
    {
        auto element = add(ZLImageElement::create(), name, parent);
        element->setImageIdentifier(imageIdentifier);
        // Repeated after the identifier so that the final size is 40 by 30 even if assigning an
        // image changes it.
        element->setSize(QSizeF(40, 30));
        return element;
    }

    // The name is stored exactly as given, including suffixes such as "_sliced_4" that the
    // generator reads.
    std::shared_ptr<ZLAnimation> animation(const QString& name)
    {
        auto animation = ZLAnimation::create();
        animation->setName(name);
        project->animationsManager()->addAnimation(animation);
        return animation;
    }

    // The element's timeline of the type in the animation, made on first use.
    static std::shared_ptr<ZLKeyedPropertyTimeline> timeline(const std::shared_ptr<ZLAnimation>& animation,
                                                             const std::shared_ptr<ZLElement>& element, Type type)
    {
        // One bundle holds all timelines of an element within an animation. It is created for the
        // first property and found again for the next, so adding opacity keeps an x position added
        // earlier.
        auto bundle = animation->timelinesForElementIdentifier(element->identifier());
        if (!bundle) {
            bundle = ZLElementTimelines::create();
            animation->addTimelineGroup(bundle, element->identifier());
        }
        // Only the bundle is reused; the timeline is new on each call. Give all keyframes of a
        // property in a single keyframes() call.
        auto timeline = ZLKeyedPropertyTimeline::create(element, type, animation);
        // Each type has its own slot in the bundle. A type not listed here leaves the bundle
        // unchanged, and the caller still receives the timeline.
        switch (type) {
        case Type::ImageContents: bundle->setContents(timeline); break;
        case Type::Opacity: bundle->setOpacity(timeline); break;
        case Type::Rotation: bundle->setZRotation(timeline); break;
        case Type::ChildrenZPositions: bundle->setChildrenZPositions(timeline); break;
        case Type::XScale: bundle->setXScale(timeline); break;
        case Type::YScale: bundle->setYScale(timeline); break;
        case Type::XPosition: bundle->setXPosition(timeline); break;
        case Type::YPosition: bundle->setYPosition(timeline); break;
        default: break;
        }
        return timeline;
    }
    // Absolute keyframe values.
    static std::shared_ptr<ZLKeyedPropertyTimeline> keyframes(const std::shared_ptr<ZLAnimation>& animation,
                                                              const std::shared_ptr<ZLElement>& element, Type type,
                                                              std::initializer_list<std::tuple<int32_t, double, Easing>> frames,
                                                              Repeat repeat = Repeat::Never)
    {
        auto line = timeline(animation, element, type);
        // Tuples put the time in milliseconds first, whereas the setter takes the value first. The
        // easing is set on the keyframe that the setter returns.
        for (const auto& [time, value, easing] : frames)
            line->setFloatPropertyValueAtTimeInMS(value, time)->setEasingMode(easing);
        line->setRepeatBehavior(repeat);
        return line;
    }
};

// The text after the banner (which carries today's date).
inline QString withoutBanner(const QString& text)
{
    // The marker includes the line break and the slashes of the following line, so the result
    // starts right after those slashes. Text without the marker comes back unchanged.
    const QString end = QStringLiteral("WILL BE OVERWRITTEN\n//");
    const qsizetype at = text.indexOf(end);
    return at < 0 ? text : text.mid(at + end.size());
}

} // namespace codegentest
