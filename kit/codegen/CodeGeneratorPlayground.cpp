/*
 * Writes the text of a Swift playground page that rebuilds a project's canvas as UIKit views and,
 * when an animation was given, plays it with Core Animation. Each run of generateCode() resets the
 * shared name tables, gives every element under the canvas a constant name, and then appends the
 * page to m_code from top to bottom: imports, views, the optional animate function, the view
 * controller and the live view line. The later steps only look names up, so the naming has to come
 * first. The keyframe and value helpers near the end turn model numbers into Swift text.
 */
#include "kit/codegen/CodeGeneratorPlayground.h"

#include "kit/assets/Asset.h"
#include "kit/codegen/ZLCodeDialect.h"
#include "kit/codegen/ZLCodePropertyTable.h"
#include "kit/codegen/ZLCodeTemplate.h"
#include "kit/assets/AssetManager.h"
#include "kit/assets/ImageSet.h"
#include "kit/assets/ImageSetManager.h"
#include "kit/document/ZaltroDocument.h"
#include "kit/model/ZLCanvasElement.h"
#include "kit/model/ZLImageElement.h"
#include "kit/model/ZLProject.h"
#include "kit/model/ZLTextElement.h"
#include "kit/timelines/ZLAnimation.h"
#include "kit/timelines/ZLElementTimelines.h"
#include "kit/timelines/ZLKeyedPropertyTimeline.h"
#include "kit/timelines/ZLPropertyKeyframe.h"
#include "kit/utilities/ZLStringExtensions.h"
#include "platform/foundation/Console.h"
#include "platform/foundation/Strings.h"
#include "platform/graphics/Color.h"
#include "platform/foundation/Cancellation.h"

#include <QFileInfo>
#include <QSet>

using Type = ZLKeyedPropertyType;
namespace strings = platform::strings;

namespace {

const QPointF defaultPosition(0.0, 0.0);
// The default rotation and scale together are the identity transform. transformCode() compares
// with them exactly, so a scale of 1.001 still gets a transform on the page although it prints as
// 1.00.
constexpr double defaultRotation = 0.0;
const QPointF defaultScale(1.0, 1.0);

using Code = ZLCodeTemplate::Code;
using zlcode::id;
using zlcode::lit;
using zlcode::raw;

// The page is Swift for iOS.
const ZLCodeDialect& pageDialect()
{
    return ZLCodeDialect::forTarget(ZLCodeLanguage::Swift, ZLCodePlatform::iOS);
}

// Placeholders are positional, so a template may use an argument twice or out of order. The kind
// of each argument matters: id for constants, lit for text that must become a Swift string
// literal, raw only for pieces that are already finished Swift.
QString page(const char* templateText, std::initializer_list<Code> arguments)
{
    return ZLCodeTemplate::fill(pageDialect(), templateText, arguments);
}




// Two decimals serve lengths, points, seconds and keyframe values. Angles and key times use the
// three of f3, because they are small numbers where the third digit shows: a third of the duration
// is 0.333.
QString f2(double value) { return zlcode::numberText(value, "%.2f"); }
QString f3(double value) { return zlcode::numberText(value, "%.3f"); }

} // namespace

// Both pointers may be null. Without a project generateCode() returns an empty page; without an
// animation the page shows the views but has no animate function, tap gesture or handler.
CodeGeneratorPlayground::CodeGeneratorPlayground(std::shared_ptr<ZLProject> project,
                                                 std::shared_ptr<ZLAnimation> animationToExport)
    : m_project(std::move(project))
    , m_animationToExport(std::move(animationToExport))
{
}

// --- names

namespace {

// The page's own numbering: the number after the last letter counts up (var, var1, var2).
template <class Taken>
QString pageNumbered(QString result, Taken isTaken)
{
    while (isTaken(result)) {
        // Stays -1 when the text has no letter at all; mid(0) below then reads the whole text as
        // the number.
        qsizetype lastLetter = -1;
        for (qsizetype i = result.size() - 1; i >= 0; --i) {
            if (result.at(i).isLetter()) {
                lastLetter = i;
                break;
            }
        }
        // The conversion fails for an empty or non-numeric tail and for one too large for the
        // type. All of these count as 0, so a taken "var" is followed by "var1".
        bool ok = false;
        const qlonglong number = result.mid(lastLetter + 1).toLongLong(&ok);
        result += QString::number((ok ? number : 0) + 1);
    }
    return result;
}

} // namespace

namespace {

// Names the page itself declares, or calls without a qualifier, where element constants are
// visible: an element constant of one of these names would hide what the page means by it
// (`let scale = min(xScale, yScale)` beside a constant `min`, `view.addSubview(view)`).
bool isPlaygroundPageOwnName(const QString& name)
{
    // Built once and compared case-sensitively. When a template in this generator starts to
    // declare or use another bare name where the constants are visible, that name has to be added
    // here as well.
    static const QSet<QString> names = {
        // declared by the page
        QStringLiteral("videoPlayer"), QStringLiteral("videoPlayerLayer"), QStringLiteral("videoURL"),
        QStringLiteral("animate"), QStringLiteral("xScale"), QStringLiteral("yScale"), QStringLiteral("scale"),
        QStringLiteral("handleTap"), QStringLiteral("animated"), QStringLiteral("viewDidLoad"),
        QStringLiteral("viewDidLayoutSubviews"), QStringLiteral("viewDidAppear"), QStringLiteral("override"),
        // modules, types, functions and properties the page uses by their bare names
        QStringLiteral("UIKit"), QStringLiteral("PlaygroundSupport"), QStringLiteral("AVFoundation"),
        QStringLiteral("UIView"), QStringLiteral("UIImageView"), QStringLiteral("UILabel"), QStringLiteral("UIFont"),
        QStringLiteral("UIColor"), QStringLiteral("UIViewController"), QStringLiteral("UITapGestureRecognizer"),
        QStringLiteral("CGRect"), QStringLiteral("CGPoint"), QStringLiteral("CGAffineTransform"),
        QStringLiteral("CAKeyframeAnimation"), QStringLiteral("CAMediaTimingFillMode"), QStringLiteral("AVPlayer"),
        QStringLiteral("AVPlayerLayer"), QStringLiteral("CMTime"), QStringLiteral("Bundle"), QStringLiteral("Float"),
        QStringLiteral("Bool"), QStringLiteral("PlaygroundPage"), QStringLiteral("min"), QStringLiteral("view"),
        QStringLiteral("self"), QStringLiteral("super"),
    };
    return names.contains(name);
}

} // namespace

QString CodeGeneratorPlayground::codeFriendlyName(const QString& text) const
{
    // A candidate must pass all three tests, and a numbered one is tested again from the start.
    // The result is not reserved here: the caller has to pass it to takeCodeName() before asking
    // for another name, or two constants could end up with the same one.
    return pageNumbered(ZLCodeDialect::camelCasedIdentifier(text, false), [this](const QString& candidate) {
        return m_takenCodeNames.contains(candidate) || pageDialect().isKeyword(candidate)
            || isPlaygroundPageOwnName(candidate);
    });
}

void CodeGeneratorPlayground::buildCodeFriendlyNames()
{
    if (!m_project || !m_project->canvas())
        return;
    // Each element has a constant of its own, also where several share a name.
    for (const std::shared_ptr<ZLElement>& element : m_project->canvas()->elementAndAllDescendants()) {
        // Cancelling leaves by an exception with the tables partly filled. That does no harm to a
        // later run, since generateCode() clears them before naming.
        platform::throwIfCancelled();
        const QString codeName = codeFriendlyName(element->name());
        // Must be asked before the insert below, which would make the answer true every time. It
        // keeps one entry per user name, in order of first appearance, for the printed list.
        if (!m_codeFriendlyNamesByUserDefinedNames.contains(element->name()))
            m_mapOrder.append(element->name());
        // Elements sharing a name overwrite each other here: with two called "Box", named box and
        // box1, this table ends with box1. Code that needs the constant of a particular element
        // has to use the table keyed by element.
        m_codeFriendlyNamesByUserDefinedNames.insert(element->name(), codeName);
        // The key is the bare address and owns nothing, so the entries mean something only while
        // the project keeps these elements alive.
        m_codeNamesByElement.insert(element.get(), codeName);
        // Reserved inside the loop so that the next element already sees this name as taken.
        takeCodeName(codeName);
    }
    for (const QString& name : m_mapOrder)
        platform::console::print(name + QStringLiteral(" --> ") + m_codeFriendlyNamesByUserDefinedNames.value(name));
}

void CodeGeneratorPlayground::takeCodeName(const QString& name)
{
    // The list keeps the names in the order they were taken; the set answers the lookups made
    // while numbering.
    m_existingCodeFriendlyNames.append(name);
    m_takenCodeNames.insert(name);
}

// Valid only after buildCodeFriendlyNames(); before that the lookup finds nothing and gives an
// empty name.
QString CodeGeneratorPlayground::canvasCodeName() const
{
    return m_codeNamesByElement.value(m_project->canvas().get());
}

// --- the page

QString CodeGeneratorPlayground::generateCode()
{
    QString projectName;
    if (m_project) {
        if (const std::shared_ptr<ZaltroDocument> document = m_project->document())
            projectName = document->projectName();
    }
    const QString classBase = pageNumbered(ZLCodeDialect::camelCasedIdentifier(projectName, false), [this](const QString& candidate) {
        return m_takenCodeNames.contains(candidate);
    });
    // A base of myDemo gives MyDemoView here, and generateControllerCode() adds its own ending to
    // make MyDemoViewController. The live view line builds the same name from its template, so the
    // two endings must stay alike.
    m_generatedClassName = zl_stringByUppercasingFirstLetter(classBase) + QStringLiteral("View");
    // Clears the output and all name tables, so that a second call does not append to the old page
    // or number the elements against their own earlier names.
    m_code.clear();
    m_existingCodeFriendlyNames.clear();
    m_takenCodeNames.clear();
    m_codeFriendlyNamesByUserDefinedNames.clear();
    m_codeNamesByElement.clear();
    m_mapOrder.clear();
    // The generating methods below use the project and its canvas without checking them, so this
    // return is what they rely on. The result is then an empty string.
    if (!m_project || !m_project->canvas())
        return m_code;

    // Has to run before any generating method, since each of them looks up constants by element.
    buildCodeFriendlyNames();
    m_code += QStringLiteral("import UIKit\n");
    m_code += QStringLiteral("import PlaygroundSupport\n");
    if (!videoExtension().isNull())
        m_code += QStringLiteral("import AVFoundation\n");
    // The views become top-level constants of the page. They are written ahead of the animate
    // function and the controller because both refer to them.
    generateSetupCode();
    if (m_animationToExport)
        generateAnimateFunction(m_animationToExport);
    // Opens the hidden section around the controller and the live view line. The marker after them
    // depends on the same flag, so the two are written as a pair or not at all.
    if (m_hideCode)
        m_code += QStringLiteral("//#-hidden-code\n");
    generateControllerCode();
    appendLine(page("PlaygroundPage.current.liveView = %1$@Controller()", {Code::type(m_generatedClassName)}));
    if (m_hideCode)
        m_code += QStringLiteral("//#-end-hidden-code\n");
    platform::console::print(m_code);
    return m_code;
}

void CodeGeneratorPlayground::appendLine(const QString& text)
{
    m_code += text;
    m_code += QLatin1Char('\n');
}

// A null result means there is no video to show, while an empty one means there is a video whose
// file has no extension. Callers must therefore test isNull() and not isEmpty().
QString CodeGeneratorPlayground::videoExtension() const
{
    const std::shared_ptr<ZLCanvasElement> canvas = m_project->canvas();
    const std::shared_ptr<AssetManager> assets = m_project->videoManager();
    if (!canvas->videoSet() || !assets)
        return QString();
    const std::shared_ptr<Asset> asset = assets->assetForIdentifier(canvas->videoIdentifier());
    if (!asset)
        return QString();
    const QString suffix = QFileInfo(asset->managedPath()).suffix();
    // Turns a null suffix into an empty, non-null string, so that a file without an extension is
    // not mistaken for a missing video.
    return suffix.isNull() ? QStringLiteral("") : suffix;
}

void CodeGeneratorPlayground::generateSetupCode()
{
    const std::shared_ptr<ZLCanvasElement> canvas = m_project->canvas();
    const Code c = id(canvasCodeName());
    m_code += QStringLiteral("\n");
    appendLine(page("let %1$@ = UIView(frame: CGRect(x: 0, y: 0, width: %2$@, height: %3$@))",
                    {c, raw(f2(canvas->size().width())), raw(f2(canvas->size().height()))}));
    // A canvas without a colour gets a checkerboard image as its background, which the page
    // expects among its resources as checkerboard.jpg.
    if (const std::optional<platform::Color> color = canvas->backgroundColor())
        appendLine(page("%1$@.backgroundColor = %2$@", {c, raw(colorLiteralCode(*color))}));
    else
        appendLine(page("%1$@.backgroundColor = UIColor(patternImage: #imageLiteral(resourceName: \"checkerboard.jpg\"))", {c}));
    appendLine(page("%1$@.layer.borderWidth = 1", {c}));

    const QString extension = videoExtension();
    if (!extension.isNull()) {
        m_code += QStringLiteral("\n");
        // Declared outside the block below and optional, because animate() refers to it as well.
        // If the page does not find the video file it stays nil, and the optional calls on it do
        // nothing.
        m_code += QStringLiteral("var videoPlayer: AVPlayer?\n");
        // The resource name is fixed and only the extension comes from the asset, so an mp4 has to
        // lie beside the page as video.mp4, whatever its own name is.
        appendLine(page("if let videoURL = Bundle.main.url(forResource: \"video\", withExtension: %1$@) {", {lit(extension)}));
        m_code += QStringLiteral("\tvideoPlayer = AVPlayer(url: videoURL)\n");
        m_code += QStringLiteral("\tvideoPlayer?.seek(to: CMTime.zero)\n");
        m_code += QStringLiteral("\tlet videoPlayerLayer = AVPlayerLayer(player: videoPlayer)\n");
        appendLine(page("\tvideoPlayerLayer.frame = %1$@.bounds", {c}));
        // Stretched over the canvas, as the editor and the exports show the canvas video.
        m_code += QStringLiteral("\tvideoPlayerLayer.videoGravity = .resize\n");
        appendLine(page("\t%1$@.layer.addSublayer(videoPlayerLayer)", {c}));
        m_code += QStringLiteral("}\n");
    }
    // The order of this list becomes the order of the page. Each element's code names its parent's
    // constant, so a parent has to come before its children; among siblings, a view added later
    // lies on top.
    for (const std::shared_ptr<ZLElement>& element : canvas->elementAndAllDescendants()) {
        platform::throwIfCancelled();
        generateElementCode(element);
    }
}

void CodeGeneratorPlayground::generateElementCode(const std::shared_ptr<ZLElement>& element)
{
    // The canvas is in the list too, but its view has already been written, and an element without
    // a parent has no view to be added to.
    const std::shared_ptr<ZLElement> parent = element->parentElement();
    if (!parent || element->isCanvas())
        return;
    const Code e = id(m_codeNamesByElement.value(element.get()));
    const Code p = id(m_codeNamesByElement.value(parent.get()));
    const Code width = raw(f2(element->size().width()));
    const Code height = raw(f2(element->size().height()));

    m_code += QStringLiteral("\n");
    // The element's name is the user's free text, so it goes in as a comment argument and not as
    // raw: a line break in it would otherwise end the comment.
    appendLine(page("// Create %1$@", {Code::comment(element->name())}));

    // Stays null for anything but an image, and also for an image whose set the project does not
    // hold. Such an image falls through to the last branch and becomes a plain view of the
    // element's size.
    std::shared_ptr<ImageSet> imageSet;
    if (const auto image = std::dynamic_pointer_cast<ZLImageElement>(element); image && element->isImage()) {
        const std::shared_ptr<ZLProject> project = element->project();
        const std::shared_ptr<ImageSetManager> images = project ? project->imageSetManager() : nullptr;
        if (images && images->imageSetExists(image->imageIdentifier()))
            imageSet = images->imageSetByIdentifier(image->imageIdentifier());
    }
    if (imageSet) {
        // No frame is written here: UIImageView takes its size from the image it is made with.
        appendLine(page("let %1$@ = UIImageView(image: #imageLiteral(resourceName: %2$@))",
                        {e, lit(imageSet->filenameIncludingScaleAndExtension())}));
    } else if (const auto text = std::dynamic_pointer_cast<ZLTextElement>(element); text && element->isText()) {
        appendLine(page("let %1$@ = UILabel(frame: CGRect(x: 0, y: 0, width: %2$@, height: %3$@))", {e, width, height}));
        if (text->string()) {
            const QString string = *text->string();
            const qsizetype lines = zl_lineCount(string);
            appendLine(page("%1$@.text = %2$@", {e, lit(string)}));
            // A UILabel shows one line by default, so the count is written only for longer text;
            // two lines give numberOfLines = 2. The cast matches the integer placeholder.
            if (lines > 1)
                appendLine(page("%1$@.numberOfLines = %2$d", {e, int64_t(lines)}));
        }
        appendLine(page("%1$@.textColor = %2$@", {e, raw(colorLiteralCode(text->foregroundColor()))}));
        QString alignment;
        switch (text->alignmentMode()) {
        case ZLTextElement::AlignmentMode::left:
            alignment = QStringLiteral(".left");
            break;
        case ZLTextElement::AlignmentMode::right:
            alignment = QStringLiteral(".right");
            break;
        case ZLTextElement::AlignmentMode::justified:
            alignment = QStringLiteral(".justified");
            break;
        // Centre is also the result for every mode not listed above.
        default:
            alignment = QStringLiteral(".center");
            break;
        }
        appendLine(page("%1$@.textAlignment = %2$@", {e, raw(alignment)}));
        // The font size skips the two-decimal form, so a size of 17 is written as 17.0 and 12.5
        // stays as it is.
        appendLine(page("%1$@.font = UIFont(name: %2$@, size: %3$@)", {e, lit(text->font()), raw(defaultDecimalText(text->fontSize()))}));
    } else {
        appendLine(page("let %1$@ = UIView(frame: CGRect(x: 0, y: 0, width: %2$@, height: %3$@))", {e, width, height}));
    }

    const QPointF position = element->position();
    if (position.x() != defaultPosition.x() || position.y() != defaultPosition.y())
        appendLine(page("%1$@.center = %2$@", {e, raw(pointCode(position.x(), position.y()))}));
    const QPointF anchor = element->anchorPoint();
    // The middle is the default anchor in UIKit and needs no line. Setting another one after the
    // centre leaves the layer's position alone and shifts the frame around it.
    if (anchor.x() != 0.5 || anchor.y() != 0.5)
        appendLine(page("%1$@.layer.anchorPoint = %2$@", {e, raw(pointCode(anchor.x(), anchor.y()))}));
    // A null text means the identity transform, which a new view already has.
    const QString transform = transformCode(element->scale().x(), element->scale().y(), element->zRotation());
    if (!transform.isNull())
        appendLine(page("%1$@.transform = %2$@", {e, raw(transform)}));
    // The view goes into its parent's view and not straight into the canvas, so its position and
    // transform are relative to the parent.
    appendLine(page("%2$@.addSubview(%1$@)", {e, p}));
}

void CodeGeneratorPlayground::generateControllerCode()
{
    const Code c = id(canvasCodeName());
    const Code controller = Code::type(m_generatedClassName + QStringLiteral("Controller"));
    m_code += QStringLiteral("\n");
    // Leaves the body of viewDidLoad open. The gesture line below still belongs inside it, and the
    // next template begins with the closing brace, so these pieces must keep their order.
    appendLine(page("class %1$@: UIViewController {\n\n    override func viewDidLoad() {\n"
                    "        view.addSubview(%2$@)\n        view.backgroundColor = UIColor.clear",
                    {controller, c}));
    if (m_animationToExport) {
        m_code += QStringLiteral("\t");
        m_code += QStringLiteral("\t");
        m_code += QStringLiteral("view.addGestureRecognizer(UITapGestureRecognizer(target: self, action: #selector(handleTap)))\n");
    }
    // The page fits the whole canvas into the view by the smaller ratio: a 200 by 200 canvas in a
    // 400 by 800 view has ratios 2 and 4 and is scaled by 2. It measures bounds, which a transform
    // does not change, so repeated layouts do not add up.
    appendLine(page("    }\n\n    override func viewDidLayoutSubviews() {\n        super.viewDidLayoutSubviews()\n"
                    "        let xScale = view.bounds.size.width / %1$@.bounds.size.width\n"
                    "        let yScale = view.bounds.size.height / %1$@.bounds.size.height\n"
                    "        let scale = min(xScale, yScale)\n"
                    "        %1$@.transform = CGAffineTransform(scaleX: scale, y: scale)\n"
                    "        %1$@.center = CGPoint(x:view.bounds.midX, y:view.bounds.midY)\n    }",
                    {c}));
    // The tap's target is found by the Objective-C runtime, so the handler is exposed to it.
    if (m_animationToExport)
        m_code += QStringLiteral("    override func viewDidAppear(_ animated: Bool) {\n        super.viewDidAppear(animated)\n"
                                 "        animate()\n    }\n\n    @objc func handleTap() {\n        animate()\n    }\n");
    // Closes the class, whose last method is either the layout method or, with an animation, the
    // tap handler.
    m_code += QStringLiteral("}\n");
}

void CodeGeneratorPlayground::generateAnimateFunction(const std::shared_ptr<ZLAnimation>& animation)
{
    m_code += QStringLiteral("\n");
    m_code += QStringLiteral("func animate() {\n");
    // The same test as in the setup code, because videoPlayer is declared on the page only when
    // there is a video. Seeking to zero before playing keeps the video in step with animations
    // that start over.
    if (!videoExtension().isNull()) {
        m_code += QStringLiteral("\t");
        m_code += QStringLiteral("videoPlayer?.seek(to: CMTime.zero)\n");
        m_code += QStringLiteral("\t");
        m_code += QStringLiteral("videoPlayer?.play()\n");
    }
    // Every element and mask of the project, in tree order so the page is the same each time.
    for (const std::shared_ptr<ZLElement>& element : m_project->canvas()->elementAndAllDescendantsIncludingMasks()) {
        platform::throwIfCancelled();
        // Masks have no view of their own on the page.
        if (!m_codeNamesByElement.contains(element.get()))
            continue;
        // An element that the animation does not touch has no timelines here and keeps the look
        // from the setup code.
        const std::shared_ptr<ZLElementTimelines> timelines = animation->timelinesForElementIdentifier(element->identifier());
        if (!timelines)
            continue;
        const QString elementName = m_codeNamesByElement.value(element.get());
        const Code e = id(elementName);
        for (const std::shared_ptr<ZLKeyedPropertyTimeline>& timeline : timelines->allTimelines()) {
            // Contents and children z positions have no page form.
            const ZLCodeProperty& property = zlCodeProperty(timeline ? timeline->propertyType() : Type::KeyAll);
            if (!timeline || timeline->isEmpty() || !property.pageKeyPath)
                continue;
            // The constant is a name of the page too: it must not hide an element.
            const QString animationName = codeFriendlyName(elementName + QString::fromLatin1(property.pageSuffix));
            // Reserves the animation constant as well, so that timelines of later elements are
            // numbered around it.
            takeCodeName(animationName);
            const Code a = id(animationName);
            const KeyframeArrays arrays = playgroundKeyframeArrays(*timeline);
            appendLine(page("\tlet %1$@ = CAKeyframeAnimation(keyPath: %2$@)", {a, lit(QString::fromLatin1(property.pageKeyPath))}));
            // Core Animation counts in seconds: 1500 ms is written as 1.50.
            appendLine(page("\t%1$@.duration = %2$@", {a, raw(f2(arrays.durationInMS / 1000.0))}));
            appendLine(page("\t%1$@.values = %2$@", {a, raw(arrays.values)}));
            appendLine(page("\t%1$@.keyTimes = %2$@", {a, raw(arrays.keyTimes)}));
            if (timeline->autoreverses())
                appendLine(page("\t%1$@.autoreverses = true", {a}));
            // A timeline of zero length repeats forever even when it is not set to. Its page
            // animation can still have a length, since a lone keyframe at 0 is stretched to 1000
            // ms by playgroundKeyframes().
            if (timeline->repeats() || timeline->durationInMS() == 0)
                appendLine(page("\t%1$@.repeatCount = Float.greatestFiniteMagnitude", {a}));
            // Together with the fill mode below this keeps the last value on screen after the end.
            // If the animation were removed, the view would jump back to its look from the setup
            // code.
            appendLine(page("\t%1$@.isRemovedOnCompletion = false", {a}));
            appendLine(page("\t%1$@.fillMode = CAMediaTimingFillMode.both", {a}));
            // The key path doubles as the key, so running animate() again replaces the running
            // animation instead of stacking a second one. Two properties of one element must
            // therefore not share a key path.
            appendLine(page("\t%2$@.layer.add(%1$@, forKey: %1$@.keyPath)", {a, e}));
            m_code += QStringLiteral("\n");
        }
    }
    m_code += QStringLiteral("}\n");
}

// --- keyframes

std::vector<CodeGeneratorPlayground::PageKeyframe> CodeGeneratorPlayground::playgroundKeyframes(const ZLKeyedPropertyTimeline& timeline)
{
    std::vector<PageKeyframe> keyframes;
    for (const auto& keyframe : timeline.keyframesSortedByTime())
        keyframes.push_back({keyframe->timeInMS(), keyframe->easingMode() == ZLPropertyKeyframeEasingMode::Instant});
    // Key times have to start at 0, so a timeline that begins later gets a keyframe there. This
    // comes before the size test below: a lone keyframe at 500 becomes 0 and 500 and is not
    // stretched further.
    if (!keyframes.empty() && keyframes.front().timeInMS > 0)
        keyframes.insert(keyframes.begin(), PageKeyframe{0, false});
    // A lone keyframe at 0 gets a partner at 1000 ms, which gives the animation a length. An empty
    // timeline stays empty.
    if (keyframes.size() == 1)
        keyframes.push_back({1000, false});
    return keyframes;
}

CodeGeneratorPlayground::KeyframeArrays CodeGeneratorPlayground::playgroundKeyframeArrays(const ZLKeyedPropertyTimeline& timeline)
{
    KeyframeArrays arrays;
    const std::vector<PageKeyframe> keyframes = playgroundKeyframes(timeline);
    arrays.values = QStringLiteral("[");
    arrays.keyTimes = QStringLiteral("[");
    // The length comes from the page's keyframes, including any added one, and not from the
    // timeline's own duration.
    if (!keyframes.empty())
        arrays.durationInMS = keyframes.back().timeInMS;
    QString previousValue;
    for (size_t i = 0; i < keyframes.size(); ++i) {
        const PageKeyframe& keyframe = keyframes[i];
        if (i > 0) {
            arrays.values += QStringLiteral(", ");
            arrays.keyTimes += QStringLiteral(", ");
        }
        // The time is a fraction of the length: 500 of 1500 ms gives 0.333. The cast prevents an
        // integer division, and a zero length gives 0.000 instead of a division by zero.
        const QString keyTime = arrays.durationInMS == 0 ? f3(0.0) : f3(double(keyframe.timeInMS) / arrays.durationInMS);
        // An instant keyframe is written as a step: the previous value is repeated at the same
        // time, just ahead of the new one. Values 10, 20 and 30 at 0, 1000 and 2000 ms, the second
        // instant, give values 10.00, 10.00, 20.00, 30.00 and times 0.000, 0.500, 0.500, 1.000.
        // The first keyframe has no previous value to hold. Both arrays grow together, as they
        // must have equal length.
        if (keyframe.instant && i > 0) {
            arrays.keyTimes += keyTime + QStringLiteral(", ");
            arrays.values += previousValue + QStringLiteral(", ");
        }
        arrays.keyTimes += keyTime;
        // Sampled from the timeline by time and not read from a keyframe, because the keyframes
        // added for the page do not exist in the model.
        const QString value = f2(timeline.floatValueAtTimeInMS(keyframe.timeInMS));
        arrays.values += value;
        previousValue = value;
    }
    arrays.values += QStringLiteral("]");
    arrays.keyTimes += QStringLiteral("]");
    return arrays;
}

// --- value texts

QString CodeGeneratorPlayground::defaultDecimalText(double value)
{
    QString text = zlcode::numberText(value);
    // Whole numbers get a decimal part, so 12 becomes 12.0. Text with a point or an exponent is
    // left alone, as adding to 1e-07 would spoil the number.
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')))
        text += QStringLiteral(".0");
    return text;
}

QString CodeGeneratorPlayground::colorLiteralCode(const platform::Color& color)
{
    // The components go in without rounding to two decimals, and alpha is a fixed 1 on the page.
    return QStringLiteral("#colorLiteral(red: ") + defaultDecimalText(color.red) + QStringLiteral(", green: ")
        + defaultDecimalText(color.green) + QStringLiteral(", blue: ") + defaultDecimalText(color.blue)
        + QStringLiteral(", alpha: 1)");
}

QString CodeGeneratorPlayground::pointCode(double x, double y)
{
    return QStringLiteral("CGPoint(x: ") + f2(x) + QStringLiteral(", y: ") + f2(y) + QStringLiteral(")");
}

QString CodeGeneratorPlayground::transformCode(double scaleX, double scaleY, double rotation)
{
    // With the default scale only the rotation is written, and with the default rotation as well
    // the result is null, which the caller takes as no transform line.
    if (scaleX == defaultScale.x() && scaleY == defaultScale.y()) {
        if (rotation == defaultRotation)
            return QString();
        return QStringLiteral("CGAffineTransform(rotationAngle: ") + f3(rotation) + QStringLiteral(")");
    }
    const QString scale = QStringLiteral("CGAffineTransform(scaleX: ") + f2(scaleX) + QStringLiteral(", y: ") + f2(scaleY)
        + QStringLiteral(")");
    // The rotation is chained to the scale: a scale of 2 with a rotation of 1.5708 gives
    // CGAffineTransform(scaleX: 2.00, y: 2.00).rotated(by: 1.571).
    if (rotation != defaultRotation)
        return scale + QStringLiteral(".rotated(by: ") + f3(rotation) + QStringLiteral(")");
    return scale;
}
