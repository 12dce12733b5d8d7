#include "kit/codegen/CodeGeneratorPlayground.h"

#include "kit/assets/Asset.h"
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

#include <QFileInfo>

using Type = ZLKeyedPropertyType;
namespace strings = platform::strings;

namespace {

const QPointF defaultPosition(0.0, 0.0);
constexpr double defaultRotation = 0.0;
const QPointF defaultScale(1.0, 1.0);

QString playgroundKeyPath(Type type)
{
    switch (type) {
    case Type::Opacity:
        return QStringLiteral("opacity");
    case Type::Rotation:
        return QStringLiteral("transform.rotation.z");
    case Type::XScale:
        return QStringLiteral("transform.scale.x");
    case Type::YScale:
        return QStringLiteral("transform.scale.y");
    case Type::XPosition:
        return QStringLiteral("transform.translation.x");
    case Type::YPosition:
        return QStringLiteral("transform.translation.y");
    default:
        return QString();
    }
}

QString playgroundNameSuffix(Type type)
{
    switch (type) {
    case Type::Opacity:
        return QStringLiteral("Opacity");
    case Type::Rotation:
        return QStringLiteral("Rotate");
    case Type::XScale:
        return QStringLiteral("XScale");
    case Type::YScale:
        return QStringLiteral("YScale");
    case Type::XPosition:
        return QStringLiteral("X");
    case Type::YPosition:
        return QStringLiteral("Y");
    default:
        return QString();
    }
}

QString f2(double value) { return strings::format("%.2f", value); }
QString f3(double value) { return strings::format("%.3f", value); }

} // namespace

CodeGeneratorPlayground::CodeGeneratorPlayground(std::shared_ptr<ZLProject> project,
                                                 std::shared_ptr<ZLAnimation> animationToExport)
    : m_project(std::move(project))
    , m_animationToExport(std::move(animationToExport))
{
}

// --- names

QString CodeGeneratorPlayground::codeFriendlyName(const QString& text) const
{
    QString result;
    QString piece;
    auto flush = [&]() {
        result += zl_stringByUppercasingFirstLetter(piece);
        piece.clear();
    };
    for (const QChar c : text) {
        if (strings::isLetterOrDigit(c))
            piece.append(c);
        else
            flush();
    }
    flush();
    result = zl_stringByLowercasingFirstLetter(result);
    if (result.isEmpty())
        result = QStringLiteral("var");
    if (strings::isDecimalDigit(result.at(0)))
        result.prepend(QLatin1Char('_'));
    while (m_existingCodeFriendlyNames.contains(result)) {
        qsizetype lastLetter = -1;
        for (qsizetype i = result.size() - 1; i >= 0; --i) {
            if (result.at(i).isLetter()) {
                lastLetter = i;
                break;
            }
        }
        bool ok = false;
        const qlonglong number = result.mid(lastLetter + 1).toLongLong(&ok);
        result += QString::number((ok ? number : 0) + 1);
    }
    return result;
}

void CodeGeneratorPlayground::buildCodeFriendlyNames()
{
    if (!m_project || !m_project->canvas())
        return;
    for (const std::shared_ptr<ZLElement>& element : m_project->canvas()->elementAndAllDescendants()) {
        const QString codeName = codeFriendlyName(element->name());
        if (!m_codeFriendlyNamesByUserDefinedNames.contains(element->name()))
            m_mapOrder.append(element->name());
        m_codeFriendlyNamesByUserDefinedNames.insert(element->name(), codeName);
        m_existingCodeFriendlyNames.append(codeName);
    }
    for (const QString& name : m_mapOrder)
        platform::console::print(name + QStringLiteral(" --> ") + m_codeFriendlyNamesByUserDefinedNames.value(name));
}

QString CodeGeneratorPlayground::canvasCodeName() const
{
    return m_codeFriendlyNamesByUserDefinedNames.value(m_project->canvas()->name());
}

// --- the page

QString CodeGeneratorPlayground::generateCode()
{
    QString projectName;
    if (m_project) {
        if (const std::shared_ptr<ZaltroDocument> document = m_project->document())
            projectName = document->projectName();
    }
    m_generatedClassName = zl_stringByUppercasingFirstLetter(codeFriendlyName(projectName)) + QStringLiteral("View");
    m_code.clear();
    m_existingCodeFriendlyNames.clear();
    m_codeFriendlyNamesByUserDefinedNames.clear();
    m_mapOrder.clear();
    if (!m_project || !m_project->canvas())
        return m_code;

    buildCodeFriendlyNames();
    m_code += QStringLiteral("import UIKit\n");
    m_code += QStringLiteral("import PlaygroundSupport\n");
    if (!videoExtension().isNull())
        m_code += QStringLiteral("import AVFoundation\n");
    generateSetupCode();
    if (m_animationToExport)
        generateAnimateFunction(m_animationToExport);
    if (m_hideCode)
        m_code += QStringLiteral("//#-hidden-code\n");
    generateControllerCode();
    appendLine(QStringLiteral("PlaygroundPage.current.liveView = ") + m_generatedClassName + QStringLiteral("Controller()"));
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
    return suffix.isNull() ? QStringLiteral("") : suffix;
}

void CodeGeneratorPlayground::generateSetupCode()
{
    const std::shared_ptr<ZLCanvasElement> canvas = m_project->canvas();
    const QString c = canvasCodeName();
    m_code += QStringLiteral("\n");
    appendLine(QStringLiteral("let ") + c + QStringLiteral(" = UIView(frame: CGRect(x: 0, y: 0, width: ")
               + f2(canvas->size().width()) + QStringLiteral(", height: ") + f2(canvas->size().height()) + QStringLiteral("))"));
    if (const std::optional<platform::Color> color = canvas->backgroundColor())
        appendLine(c + QStringLiteral(".backgroundColor = ") + colorLiteralCode(*color));
    else
        appendLine(c + QStringLiteral(".backgroundColor = UIColor(patternImage: #imageLiteral(resourceName: \"checkerboard.jpg\"))"));
    appendLine(c + QStringLiteral(".layer.borderWidth = 1"));

    const QString extension = videoExtension();
    if (!extension.isNull()) {
        m_code += QStringLiteral("\n");
        m_code += QStringLiteral("var videoPlayer: AVPlayer?\n");
        appendLine(QStringLiteral("if let videoURL = Bundle.main.url(forResource: \"video\", withExtension: \"") + extension
                   + QStringLiteral("\") {"));
        m_code += QStringLiteral("\tvideoPlayer = AVPlayer(url: videoURL)\n");
        m_code += QStringLiteral("\tvideoPlayer?.seek(to: kCMTimeZero)\n");
        m_code += QStringLiteral("\tlet videoPlayerLayer = AVPlayerLayer(player: videoPlayer)\n");
        appendLine(QStringLiteral("\tvideoPlayerLayer.frame = ") + c + QStringLiteral(".bounds"));
        appendLine(QStringLiteral("\t") + c + QStringLiteral(".layer.addSublayer(videoPlayerLayer)"));
        m_code += QStringLiteral("}\n");
    }
    for (const std::shared_ptr<ZLElement>& element : canvas->elementAndAllDescendants())
        generateElementCode(element);
}

void CodeGeneratorPlayground::generateElementCode(const std::shared_ptr<ZLElement>& element)
{
    const std::shared_ptr<ZLElement> parent = element->parentElement();
    if (!parent || element->isCanvas())
        return;
    const QString e = m_codeFriendlyNamesByUserDefinedNames.value(element->name());
    const QString p = m_codeFriendlyNamesByUserDefinedNames.value(parent->name());
    const QString plainSize = QStringLiteral("(frame: CGRect(x: 0, y: 0, width: ") + f2(element->size().width())
        + QStringLiteral(", height: ") + f2(element->size().height()) + QStringLiteral("))");

    m_code += QStringLiteral("\n");
    appendLine(QStringLiteral("// Create ") + element->name());

    std::shared_ptr<ImageSet> imageSet;
    if (const auto image = std::dynamic_pointer_cast<ZLImageElement>(element); image && element->isImage()) {
        const std::shared_ptr<ZLProject> project = element->project();
        const std::shared_ptr<ImageSetManager> images = project ? project->imageSetManager() : nullptr;
        if (images && images->imageSetExists(image->imageIdentifier()))
            imageSet = images->imageSetByIdentifier(image->imageIdentifier());
    }
    if (imageSet) {
        appendLine(QStringLiteral("let ") + e + QStringLiteral(" = UIImageView(image: #imageLiteral(resourceName: \"")
                   + imageSet->filenameIncludingScaleAndExtension() + QStringLiteral("\"))"));
    } else if (const auto text = std::dynamic_pointer_cast<ZLTextElement>(element); text && element->isText()) {
        appendLine(QStringLiteral("let ") + e + QStringLiteral(" = UILabel") + plainSize);
        if (text->string()) {
            QString string = *text->string();
            const qsizetype lineFeeds = string.count(QLatin1Char('\n'));
            string.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
            appendLine(e + QStringLiteral(".text = \"") + string + QStringLiteral("\""));
            if (lineFeeds > 0)
                appendLine(e + QStringLiteral(".numberOfLines = ") + QString::number(lineFeeds + 1));
        }
        appendLine(e + QStringLiteral(".textColor = ") + colorLiteralCode(text->foregroundColor()));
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
        default:
            alignment = QStringLiteral(".center");
            break;
        }
        appendLine(e + QStringLiteral(".textAlignment = ") + alignment);
        appendLine(e + QStringLiteral(".font = UIFont(name: \"") + text->font() + QStringLiteral("\", size: ")
                   + defaultDecimalText(text->fontSize()) + QStringLiteral(")"));
    } else {
        appendLine(QStringLiteral("let ") + e + QStringLiteral(" = UIView") + plainSize);
    }

    const QPointF position = element->position();
    if (position.x() != defaultPosition.x() || position.y() != defaultPosition.y())
        appendLine(e + QStringLiteral(".center = ") + pointCode(position.x(), position.y()));
    const QPointF anchor = element->anchorPoint();
    if (anchor.x() != 0.5 || anchor.y() != 0.5)
        appendLine(e + QStringLiteral(".layer.anchorPoint = ") + pointCode(anchor.x(), anchor.y()));
    const QString transform = transformCode(element->scale().x(), element->scale().y(), element->zRotation());
    if (!transform.isNull())
        appendLine(e + QStringLiteral(".transform = ") + transform);
    appendLine(p + QStringLiteral(".addSubview(") + e + QStringLiteral(")"));
}

void CodeGeneratorPlayground::generateControllerCode()
{
    const QString c = canvasCodeName();
    const QString controller = m_generatedClassName + QStringLiteral("Controller");
    m_code += QStringLiteral("\n");
    appendLine(QStringLiteral("class ") + controller + QStringLiteral(": UIViewController {\n\n    override func viewDidLoad() {\n"
                                                                      "        view.addSubview(")
               + c + QStringLiteral(")\n        view.backgroundColor = UIColor.clear"));
    if (m_animationToExport) {
        m_code += QStringLiteral("\t");
        m_code += QStringLiteral("\t");
        m_code += QStringLiteral("view.addGestureRecognizer(UITapGestureRecognizer(target: self, action: #selector(handleTap)))\n");
    }
    appendLine(QStringLiteral("    }\n\n    override func viewDidLayoutSubviews() {\n        super.viewDidLayoutSubviews()\n"
                              "        let xScale = view.bounds.size.width / ")
               + c + QStringLiteral(".bounds.size.width\n        let yScale = view.bounds.size.height / ") + c
               + QStringLiteral(".bounds.size.height\n        let scale = min(xScale, yScale)\n        ") + c
               + QStringLiteral(".transform = CGAffineTransform(scaleX: scale, y: scale)\n        ") + c
               + QStringLiteral(".center = CGPoint(x:view.bounds.midX, y:view.bounds.midY)\n    }"));
    if (m_animationToExport)
        m_code += QStringLiteral("    override func viewDidAppear(_ animated: Bool) {\n        super.viewDidAppear(animated)\n"
                                 "        animate()\n    }\n\n    func handleTap() {\n        animate()\n    }\n");
    m_code += QStringLiteral("}\n");
}

void CodeGeneratorPlayground::generateAnimateFunction(const std::shared_ptr<ZLAnimation>& animation)
{
    m_code += QStringLiteral("\n");
    m_code += QStringLiteral("func animate() {\n");
    if (!videoExtension().isNull()) {
        m_code += QStringLiteral("\t");
        m_code += QStringLiteral("videoPlayer?.seek(to: kCMTimeZero)\n");
        m_code += QStringLiteral("\t");
        m_code += QStringLiteral("videoPlayer?.play()\n");
    }
    // Every element and mask of the project, in tree order so the page is the same each time.
    for (const std::shared_ptr<ZLElement>& element : m_project->canvas()->elementAndAllDescendantsIncludingMasks()) {
        if (!m_codeFriendlyNamesByUserDefinedNames.contains(element->name()))
            continue;
        const std::shared_ptr<ZLElementTimelines> timelines = animation->timelinesForElementIdentifier(element->identifier());
        if (!timelines)
            continue;
        const QString e = m_codeFriendlyNamesByUserDefinedNames.value(element->name());
        for (const std::shared_ptr<ZLKeyedPropertyTimeline>& timeline : timelines->allTimelines()) {
            // Contents and children z positions have no page form.
            if (!timeline || timeline->isEmpty() || playgroundKeyPath(timeline->propertyType()).isNull())
                continue;
            const QString a = e + playgroundNameSuffix(timeline->propertyType());
            const KeyframeArrays arrays = playgroundKeyframeArrays(*timeline);
            appendLine(QStringLiteral("\tlet ") + a + QStringLiteral(" = CAKeyframeAnimation(keyPath: \"")
                       + playgroundKeyPath(timeline->propertyType()) + QStringLiteral("\")"));
            appendLine(QStringLiteral("\t") + a + QStringLiteral(".duration = ") + f2(arrays.durationInMS / 1000.0));
            appendLine(QStringLiteral("\t") + a + QStringLiteral(".values = ") + arrays.values);
            appendLine(QStringLiteral("\t") + a + QStringLiteral(".keyTimes = ") + arrays.keyTimes);
            if (timeline->autoreverses())
                appendLine(QStringLiteral("\t") + a + QStringLiteral(".autoreverses = true"));
            if (timeline->repeats() || timeline->durationInMS() == 0)
                appendLine(QStringLiteral("\t") + a + QStringLiteral(".repeatCount = Float.greatestFiniteMagnitude"));
            appendLine(QStringLiteral("\t") + a + QStringLiteral(".isRemovedOnCompletion = false"));
            appendLine(QStringLiteral("\t") + a + QStringLiteral(".fillMode = kCAFillModeBoth"));
            appendLine(QStringLiteral("\t") + e + QStringLiteral(".layer.add(") + a + QStringLiteral(", forKey: ") + a
                       + QStringLiteral(".keyPath)"));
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
    if (!keyframes.empty() && keyframes.front().timeInMS > 0)
        keyframes.insert(keyframes.begin(), PageKeyframe{0, false});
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
    if (!keyframes.empty())
        arrays.durationInMS = keyframes.back().timeInMS;
    QString previousValue;
    for (size_t i = 0; i < keyframes.size(); ++i) {
        const PageKeyframe& keyframe = keyframes[i];
        if (i > 0) {
            arrays.values += QStringLiteral(", ");
            arrays.keyTimes += QStringLiteral(", ");
        }
        const QString keyTime = arrays.durationInMS == 0 ? f3(0.0) : f3(double(keyframe.timeInMS) / arrays.durationInMS);
        if (keyframe.instant && i > 0) {
            arrays.keyTimes += keyTime + QStringLiteral(", ");
            arrays.values += previousValue + QStringLiteral(", ");
        }
        arrays.keyTimes += keyTime;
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
    QString text = strings::describeNumber(value);
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')) && !text.contains(QLatin1Char('n')))
        text += QStringLiteral(".0");
    return text;
}

QString CodeGeneratorPlayground::colorLiteralCode(const platform::Color& color)
{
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
    if (scaleX == defaultScale.x() && scaleY == defaultScale.y()) {
        if (rotation == defaultRotation)
            return QString();
        return QStringLiteral("CGAffineTransform(rotationAngle: ") + f3(rotation) + QStringLiteral(")");
    }
    const QString scale = QStringLiteral("CGAffineTransform(scaleX: ") + f2(scaleX) + QStringLiteral(", y: ") + f2(scaleY)
        + QStringLiteral(")");
    if (rotation != defaultRotation)
        return scale + QStringLiteral(".rotated(by: ") + f3(rotation) + QStringLiteral(")");
    return scale;
}
