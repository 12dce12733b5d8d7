/*
 * Builds the source text of an animated view class in Swift or Objective-C, for iOS or macOS. A
 * call is turned into an operation, a set of flags and a list of typed arguments, and the template
 * table of the current dialect supplies the wording. Methods that add something append to the main
 * text and, for a language with a header, to the header text too. Those named codeFor return a
 * fragment instead, which the caller joins with others and hands back, for example as the body of
 * a standard animation. Text is appended as the calls arrive, so they must follow the order of the
 * finished file: top comments, imports, class, set-up, animations, end of class.
 * fileContentsByName then pairs the collected text with file names.
 */
#include "kit/codegen/ZLTemplateCodeProvider.h"

#include "kit/codegen/ZLCodeNames.h"
#include "kit/codegen/ZLCodePropertyTable.h"
#include "kit/model/ZLTextElement.h"
#include "kit/utilities/ZLStringExtensions.h"

#include <QCoreApplication>
#include <QDate>
#include <QLocale>

#include <algorithm>

using namespace zlcodeflag;
using Op = ZLCodeOp;
using Code = ZLCodeTemplate::Code;
using zlcode::id;
using zlcode::lit;
using zlcode::raw;

namespace {

// Lets optional flags be joined with | in one expression: a false condition yields 0 and leaves
// the other bits as they are.
uint32_t when(bool condition, uint32_t flag)
{
    return condition ? flag : 0u;
}




} // namespace

ZLTemplateCodeProvider::ZLTemplateCodeProvider(ZLCodeLanguage language)
    : m_language(language)
{
}

// Looked up afresh on each call from the language and m_generateForMac. The platform must
// therefore be settled before the first write, or one file would mix iOS and macOS wording.
const ZLCodeDialect& ZLTemplateCodeProvider::dialect() const
{
    return ZLCodeDialect::forTarget(m_language, m_generateForMac ? ZLCodePlatform::macOS : ZLCodePlatform::iOS);
}

// The route by which most add and set methods emit code. Arguments are positional, so their order
// in a call has to match the placeholders of the templates for that operation. The wrapper tells
// how a value is written: id for a name in the generated code, lit for a string literal, raw for
// text that is already code, Code::type and Code::comment for type names and comment text.
void ZLTemplateCodeProvider::write(ZLCodeOp op, uint32_t flags, std::initializer_list<Code> arguments)
{
    const std::vector<Code> args(arguments);
    append(ZLCodeTemplateTable::text(dialect(), op, flags, args, ZLCodeBuffer::Main));
    // The header gets its own wording of the same operation, with the same flags and arguments, so
    // a declaration and its definition are produced by one call and can't drift apart.
    if (writesHeader())
        m_codeStr_H.append(ZLCodeTemplateTable::text(dialect(), op, flags, args, ZLCodeBuffer::Header));
}

// Returns a fragment without touching either buffer. An operation the dialect has no template for
// gives a null string, so a caller can join or append the result without asking first.
QString ZLTemplateCodeProvider::text(ZLCodeOp op, uint32_t flags, std::initializer_list<Code> arguments) const
{
    if (!ZLCodeTemplateTable::hasTemplate(dialect(), op))
        return QString();
    return ZLCodeTemplateTable::text(dialect(), op, flags, std::vector<Code>(arguments));
}

// --- file framing and imports

void ZLTemplateCodeProvider::addTopComments()
{
    const QString version = QCoreApplication::applicationVersion();
    // The date is formatted by the default locale and taken at export time, so exporting an
    // unchanged document on another day or under another locale gives different text here.
    const QString date = QLocale().toString(QDate::currentDate(), QLocale::ShortFormat);
    write(Op::TopComments, 0, {Code::type(generatedClassName()), Code::comment(version), Code::comment(date)});
}

void ZLTemplateCodeProvider::beginImports()
{
    write(Op::BeginImports);
}

void ZLTemplateCodeProvider::addFrameworkDependency(const QString& framework)
{
    write(Op::FrameworkDependency, 0, {Code::type(framework)});
}

void ZLTemplateCodeProvider::addPassthroughViewDeclaration()
{
    write(Op::PassthroughView, 0, {Code::type(passthroughClassname())});
}

void ZLTemplateCodeProvider::addClassDependency(const QString& className)
{
    write(Op::ClassDependency, 0, {Code::type(className)});
}

void ZLTemplateCodeProvider::endImports()
{
    write(Op::EndImports, 0, {Code::type(generatedClassName())});
}

// --- button delegate

void ZLTemplateCodeProvider::beginButtonDelegateDefinitionWithName(const QString& protocolName)
{
    write(Op::BeginButtonDelegate, 0, {Code::type(protocolName)});
}

void ZLTemplateCodeProvider::addButtonDelegateMethodWithName(const QString& methodName, const QString& buttonParameterName)
{
    write(Op::ButtonDelegateMethod, 0, {id(methodName), id(buttonParameterName)});
}

void ZLTemplateCodeProvider::endButtonDelegateDefinition()
{
    write(Op::EndButtonDelegate);
}

// --- class definition

void ZLTemplateCodeProvider::beginClassDefinitionWithSuperName(const QString& superName, bool useCompletionBlocksTable)
{
    // The puppet flag is read again in addLayoutSubelements, so m_isQBPPuppet must keep its value
    // from here to the end of the class.
    write(Op::BeginClass, when(useCompletionBlocksTable, completion) | when(m_isQBPPuppet, puppet),
         {Code::type(generatedClassName()), Code::type(superName)});
}

void ZLTemplateCodeProvider::addButtonDelegatePropertyWithType(const QString& protocolName, const QString& propertyName)
{
    write(Op::ButtonDelegateProperty, 0, {Code::type(protocolName), id(propertyName)});
}

void ZLTemplateCodeProvider::addSelfAsTargetAndAction(const QString& actionMethodName, const QString& buttonVariableName)
{
    // The class name goes along as a third argument, next to the action and the button, for a
    // dialect whose wording of the action has to name the class.
    write(Op::SelfAsTarget, 0, {id(actionMethodName), id(buttonVariableName), Code::type(generatedClassName())});
}

void ZLTemplateCodeProvider::addButtonPassAlongMethodNamed(const QString& actionMethodName,
                                                           const QString& delegatePropertyName,
                                                           const QString& buttonCodeName,
                                                           const QString& delegateMethodName)
{
    write(Op::ButtonPassAlong, 0, {id(actionMethodName), id(delegatePropertyName), id(buttonCodeName), id(delegateMethodName)});
}

void ZLTemplateCodeProvider::addFlippedViewMethod()
{
    write(Op::FlippedView);
}

void ZLTemplateCodeProvider::addViewsByNameProperty()
{
    // Remembered for addRemoveAllAnimationsMethodWithBaseMethodNames, which picks the tables to
    // walk from this flag and m_declaresLayers.
    m_declaresViews = true;
    write(Op::ViewsByNameProperty);
}

void ZLTemplateCodeProvider::addLayersByNameProperty()
{
    m_declaresLayers = true;
    write(Op::LayersByNameProperty);
}

void ZLTemplateCodeProvider::addVideoPlayerProperty()
{
    write(Op::VideoPlayerProperty);
}

void ZLTemplateCodeProvider::addInitializersForViewWithCanvasSize(const QSizeF& canvasSize)
{
    // The canvas size is cut to whole points, not rounded: 375.9 by 667.5 is passed on as 375 by
    // 667.
    write(Op::Initializers, 0, {int(canvasSize.width()), int(canvasSize.height())});
}

void ZLTemplateCodeProvider::addCodeMarkWithName(const QString& title)
{
    write(Op::CodeMark, 0, {Code::comment(title)});
}

void ZLTemplateCodeProvider::addLayoutSubelements()
{
    write(Op::LayoutSubelements, when(m_isQBPPuppet, puppet));
}

// --- set-up of the hierarchy

void ZLTemplateCodeProvider::beginSetupAndUseCompletionBlocksTable(bool useTable)
{
    // useTable is not remembered from beginClassDefinitionWithSuperName, so pass the same value to
    // both; otherwise the set-up and the class would disagree on whether the completion table
    // exists.
    write(Op::BeginSetup, when(useTable, completion), {Code::type(generatedClassName())});
}

// Returned as text so that a caller can place the same local variables inside another fragment.
// The three flags are independent, so any mix of layers, views and bundle can be asked for.
QString ZLTemplateCodeProvider::codeForLocalSetupVariablesIncludesLayer(bool includesLayers, bool includesViews,
                                                                        bool usesBundle)
{
    return text(Op::LocalSetupVariables,
                when(includesLayers, layers) | when(includesViews, views) | when(usesBundle, bundle));
}

void ZLTemplateCodeProvider::addLocalSetupVariablesIncludesLayer(bool includesLayers, bool includesViews, bool usesBundle)
{
    // Goes to the main text alone, unlike write, because local variables of a method body have no
    // counterpart in a header.
    append(codeForLocalSetupVariablesIncludesLayer(includesLayers, includesViews, usesBundle));
}

// The unnamed bool is accepted for the interface and has no effect on the output.
void ZLTemplateCodeProvider::addScalingContainerWithSize(const QSizeF& canvasSize, bool, bool clippedToBounds,
                                                         const std::optional<platform::Color>& backgroundColor)
{
    // The colour arguments are filled in even without a background, which keeps the argument count
    // the same. The color flag, not the channel values, tells the template whether there is a
    // background.
    const platform::Color colour = backgroundColor.value_or(platform::Color{});
    // Width and height are cut to whole numbers, while the centre is computed from the uncut size:
    // 321 by 480.5 gives 321, 480, 160.5 and 240.25.
    write(Op::ScalingContainer, when(clippedToBounds, clipped) | when(backgroundColor.has_value(), color),
         {int(canvasSize.width()), int(canvasSize.height()), canvasSize.width() / 2.0, canvasSize.height() / 2.0,
          colour.red, colour.green, colour.blue});
}

void ZLTemplateCodeProvider::addVideoPlayerWithName(const QString& resourceName)
{
    write(Op::VideoPlayer, 0, {lit(resourceName)});
}

void ZLTemplateCodeProvider::addLayerWithVariableName(const QString& variableName, const QString& elementName)
{
    write(Op::AddLayer, 0, {id(variableName), lit(elementName)});
}

void ZLTemplateCodeProvider::addVariableWithName(const QString& variableName, const QString& type)
{
    write(Op::AddVariable, 0, {id(variableName), Code::type(type)});
}

void ZLTemplateCodeProvider::addCustomButtonVariableWithName(const QString& variableName)
{
    write(Op::AddCustomButton, 0, {id(variableName)});
}

void ZLTemplateCodeProvider::setWantsLayer(bool wantsLayer, const QString& variableName)
{
    // The value is spelled here because it is passed as raw code, which the table does not get as
    // a boolean to translate.
    const QString value = dialect().isSwift() ? (wantsLayer ? QStringLiteral("true") : QStringLiteral("false"))
                                              : (wantsLayer ? QStringLiteral("YES") : QStringLiteral("NO"));
    // "self" is a keyword of both languages and stands for the generated view itself, so it is
    // passed as code and not as the name of a generated variable.
    const Code target = variableName == QLatin1String("self") ? raw(variableName) : id(variableName);
    write(Op::SetWantsLayer, 0, {target, raw(value)});
}

void ZLTemplateCodeProvider::setFrameWithRect(const QRectF& rect, const QString& variableName)
{
    write(Op::SetFrame, 0, {id(variableName), rect.x(), rect.y(), rect.width(), rect.height()});
}

void ZLTemplateCodeProvider::setBoundsWithSize(const QSizeF& size, const QString& variableName)
{
    write(Op::SetBounds, 0, {id(variableName), size.width(), size.height()});
}

void ZLTemplateCodeProvider::setAnchor(const QPointF& anchor, const QString& variableName, bool isLayerObject)
{
    write(Op::SetAnchor, when(isLayerObject, isLayer), {id(variableName), anchor.x(), anchor.y()});
}

// Passes the file name twice, as the resource to look up and in full, so a template can use
// either. For "button.png" the pair is "button" and "button.png" on macOS, and "button.png" twice
// on iOS.
void ZLTemplateCodeProvider::addImageVariableWithName(const QString& imageVariableName, const QString& imageFileName)
{
    // macOS looks images up by their name without extension.
    const QString resource = m_generateForMac ? zlcodenames::deletingPathExtension(imageFileName) : imageFileName;
    write(Op::ImageVariable, 0, {id(imageVariableName), lit(resource), lit(imageFileName)});
}

void ZLTemplateCodeProvider::setLayerContents(const QString& layerVariableName, const QString& imageVariableName)
{
    write(Op::SetLayerContents, 0, {id(layerVariableName), id(imageVariableName)});
}

void ZLTemplateCodeProvider::setImageFromVariableNameOnImageViewWithVariableName(const QString& imageVariableName,
                                                                                 const QString& imageViewVariableName)
{
    write(Op::SetImageOnImageView, 0, {id(imageVariableName), id(imageViewVariableName)});
}

void ZLTemplateCodeProvider::setImageFromVariableNameOnButtonWithVariableName(const QString& imageVariableName,
                                                                              const QString& buttonVariableName)
{
    write(Op::SetImageOnButton, 0, {id(imageVariableName), id(buttonVariableName)});
}

// The short form is for a view; layers need the overload with isLayerObject.
void ZLTemplateCodeProvider::setCenterContentModeOnVariableNamed(const QString& variableName)
{
    setCenterContentModeOnVariableNamed(variableName, false);
}

void ZLTemplateCodeProvider::setCenterContentModeOnVariableNamed(const QString& variableName, bool isLayerObject)
{
    write(Op::CenterContentMode, when(isLayerObject, isLayer), {id(variableName)});
}

// Chooses the property that carries the position, and the order of the tests matters. A layer has
// its own position on both platforms. A view on macOS goes through its backing layer, since NSView
// has no center, and in Swift that layer is optional, hence the question mark. On iOS a view uses
// center unless it has a custom anchor, when the position is set on its layer. So hasCustomAnchor
// makes a difference just for iOS views.
void ZLTemplateCodeProvider::setPosition(const QPointF& position, const QString& variableName, bool isLayerObject,
                                         bool hasCustomAnchor)
{
    QString property = QStringLiteral("center");
    if (isLayerObject)
        property = QStringLiteral("position");
    else if (m_generateForMac)
        property = dialect().isSwift() ? QStringLiteral("layer?.position") : QStringLiteral("layer.position");
    else if (hasCustomAnchor)
        property = QStringLiteral("layer.position");
    write(Op::SetPosition, 0, {id(variableName), raw(property), position.x(), position.y()});
}

void ZLTemplateCodeProvider::setOpacity(float opacity, const QString& variableName, bool isLayerObject)
{
    write(Op::SetOpacity, when(isLayerObject, isLayer), {id(variableName), opacity});
}

// Scale and rotation share one operation here, and the two methods below cover the cases with one
// of them. The rotation is passed on without conversion, so it must already be in the unit the
// generated code uses.
void ZLTemplateCodeProvider::setTransformWithXScaleAndYScaleAndZRotation(float xScale, float yScale, float zRotation,
                                                                         const QString& variableName, bool isLayerObject)
{
    write(Op::SetTransformScaleRotation, when(isLayerObject, isLayer), {id(variableName), xScale, yScale, zRotation});
}

void ZLTemplateCodeProvider::setTransformWithXScale(float xScale, float yScale, const QString& variableName,
                                                    bool isLayerObject)
{
    write(Op::SetTransformScale, when(isLayerObject, isLayer), {id(variableName), xScale, yScale});
}

void ZLTemplateCodeProvider::setTransformWithZRotation(float zRotation, const QString& variableName, bool isLayerObject)
{
    write(Op::SetTransformRotation, when(isLayerObject, isLayer), {id(variableName), zRotation});
}

// Writes one statement, or two for a label with several lines. "Play\nagain" on a label counts as
// two lines and gets the extra statement, as a UILabel shows one line by default; the same text on
// a text layer does not.
void ZLTemplateCodeProvider::setText(const QString& text, const QString& variableName, bool isLayerObject)
{
    write(Op::SetText, when(isLayerObject, isLayer), {id(variableName), lit(text)});
    // A text layer breaks its lines by itself; a label needs its line count lifted.
    if (!isLayerObject && zl_lineCount(text) > 1)
        write(Op::SetTextLineCount, when(isLayerObject, isLayer), {id(variableName)});
}

void ZLTemplateCodeProvider::setTextColor(const platform::Color& textColor, const QString& variableName,
                                          bool isLayerObject)
{
    write(Op::SetTextColor, when(isLayerObject, isLayer), {id(variableName), textColor.red, textColor.green, textColor.blue});
}

void ZLTemplateCodeProvider::setTextFont(const QString& fontName, double pointSize, const QString& variableName,
                                         bool isLayerObject)
{
    // The emitted size is one point below the one passed in: a pointSize of 17 is written as 16.
    write(Op::SetTextFont, when(isLayerObject, isLayer), {id(variableName), lit(fontName), pointSize - 1.0});
}

void ZLTemplateCodeProvider::setTextAlignment(const ZLTextElement& element, const QString& variableName,
                                              bool isLayerObject)
{
    // Indexed by the numeric alignment mode, so the order here must follow the numbering of that
    // enumeration. Mode 2, for example, selects "center".
    static const char* const members[] = {"left", "right", "center", "justified"};
    const int64_t mode = int64_t(element.alignmentMode());
    // A mode outside 0 to 3 emits nothing and leaves the default alignment of the element in
    // place. The test also guards the array access below, so it has to grow with the table.
    if (mode < 0 || mode > 3)
        return;
    write(Op::SetTextAlignment, when(isLayerObject, isLayer), {id(variableName), raw(QString::fromLatin1(members[mode]))});
}

void ZLTemplateCodeProvider::addMask(const QString& maskVariableName, const QString& elementVariableName, bool maskIsLayer,
                                     bool elementIsLayer)
{
    // Two flags are needed because mask and masked element can differ in kind: isLayer describes
    // the mask, parentIsLayer the element that receives it. addElementWithName uses the same pair
    // for child and parent.
    write(Op::AddMask, when(maskIsLayer, isLayer) | when(elementIsLayer, parentIsLayer),
         {id(maskVariableName), id(elementVariableName)});
}

void ZLTemplateCodeProvider::addElementWithName(const QString& childVariableName, const QString& parentVariableName,
                                                bool childIsLayer, bool parentIsLayerObject)
{
    write(Op::AddElement, when(childIsLayer, isLayer) | when(parentIsLayerObject, parentIsLayer),
         {id(childVariableName), id(parentVariableName)});
}

// The variable name is the code-side identifier, while userName becomes the string key under which
// running code finds the element, so the two may differ.
void ZLTemplateCodeProvider::addElementToByNameDictionaryWithVariableName(const QString& variableName,
                                                                          const QString& userName, bool isLayerObject)
{
    write(Op::AddToByName, when(isLayerObject, isLayer), {id(variableName), lit(userName)});
}

void ZLTemplateCodeProvider::endSetupIncludesLayers(bool includesLayers, bool includesViews)
{
    write(Op::EndSetup, when(includesLayers, layers) | when(includesViews, views));
}

// --- standard animations

void ZLTemplateCodeProvider::beginStandardAnimationWithBaseName(const QString& baseName, const QString& userName,
                                                                bool addCompletionBlock, bool usesAnimationSuffix)
{
    // The same flags serve the header declarations and the methods in the main text, which keeps
    // the two sets of signatures in step.
    const uint32_t flags = when(addCompletionBlock, completion) | when(usesAnimationSuffix, keySuffix);
    const bool swift = dialect().isSwift();
    QString suffixArgument;
    QString completionArgument;
    // Each optional argument brings its own leading separator, so suffix and completion can be
    // placed one after the other, and a missing one leaves no stray comma or space.
    if (usesAnimationSuffix)
        suffixArgument = swift ? QStringLiteral(", animationKeySuffix:\"\"") : QStringLiteral(" andAnimationKeySuffix:@\"\"");
    if (addCompletionBlock)
        completionArgument = swift ? QStringLiteral(", completion: nil") : QStringLiteral(" completion:NULL");
    // Done by hand instead of through write, since the declarations have an operation of their own
    // with other arguments: they take userName as a comment, while the methods take the two
    // argument texts built above.
    if (writesHeader())
        m_codeStr_H.append(ZLCodeTemplateTable::text(dialect(), Op::StandardAnimationDeclarations, flags,
                                                     {id(baseName), Code::comment(userName)}, ZLCodeBuffer::Header));
    addCodeMarkWithName(userName);
    write(Op::StandardAnimationMethods, flags, {id(baseName), raw(suffixArgument), raw(completionArgument)});
}

void ZLTemplateCodeProvider::addStandardAnimationWithBaseName(const QString& baseName, const QString& addCode,
                                                              const QString& removeCode, bool)
{
    // addCode and removeCode are finished fragments, joined by the caller from the results of the
    // codeFor methods, so they are inserted as they are.
    write(Op::StandardAnimationBody, 0, {id(baseName), raw(addCode), raw(removeCode)});
}

QString ZLTemplateCodeProvider::codeForStartingVideo()
{
    return text(Op::StartVideo);
}

QString ZLTemplateCodeProvider::codeForStoppingVideo()
{
    return text(Op::StopVideo);
}

QString ZLTemplateCodeProvider::codeForAnimatingViewWithContents(const QString& contents, const QString& methodName)
{
    return text(Op::AnimatingView, 0, {id(methodName), raw(contents)});
}

QString ZLTemplateCodeProvider::codeForTimingFunctionDefinitionWithVariableName(const QString& variableName,
                                                                                const QString& builtInFunctionName)
{
    // The built-in function has a different spelling in each dialect, so its name is translated
    // first and then inserted as code. The overload with two control points is for curves that
    // have no such name.
    return text(Op::TimingFunctionNamed, 0, {id(variableName), raw(dialect().timingFunctionName(builtInFunctionName))});
}

void ZLTemplateCodeProvider::addTimingFunctionDefinitionWithVariableName(const QString& variableName,
                                                                         const QString& builtInFunctionName)
{
    append(codeForTimingFunctionDefinitionWithVariableName(variableName, builtInFunctionName));
}

QString ZLTemplateCodeProvider::codeForTimingFunctionDefinitionWithVariableName(const QString& variableName,
                                                                                const QPointF& controlPoint1,
                                                                                const QPointF& controlPoint2)
{
    return text(Op::TimingFunctionPoints, 0,
                {id(variableName), controlPoint1.x(), controlPoint1.y(), controlPoint2.x(), controlPoint2.y()});
}

void ZLTemplateCodeProvider::addTimingFunctionDefinitionWithVariableName(const QString& variableName,
                                                                         const QPointF& controlPoint1,
                                                                         const QPointF& controlPoint2)
{
    append(codeForTimingFunctionDefinitionWithVariableName(variableName, controlPoint1, controlPoint2));
}

QString ZLTemplateCodeProvider::codeForFloatWithName(const QString& variableName, float value)
{
    return text(Op::FloatConstant, 0, {id(variableName), value});
}

QString ZLTemplateCodeProvider::codeForAddingRepresentativeAnimationWithBaseName(const QString& baseName,
                                                                                 float durationInSeconds)
{
    // baseName is written as a string literal both here and in the method that removes the
    // animation, so the two calls need exactly the same text for the removal to refer to what was
    // added.
    return text(Op::AddRepresentativeAnimation, 0, {lit(baseName), durationInSeconds});
}

QString ZLTemplateCodeProvider::codeForRemovingRepresentativeAnimationWithBaseName(const QString& baseName)
{
    return text(Op::RemoveRepresentativeAnimation, 0, {lit(baseName)});
}

// Gives the Swift element type for the values array of a key path, or a null string when no cast
// is needed. Objective-C arrays are untyped here, so that language leaves at once.
QString ZLTemplateCodeProvider::valuesFormatStringForKeyPath(const QString& keyPath) const
{
    if (!dialect().isSwift())
        return QString();
    // Walks the property types as consecutive integers from 0 up to and including KeyAll, so a
    // type numbered beyond KeyAll would not be found.
    for (int32_t type = 0; type <= int32_t(ZLKeyedPropertyType::KeyAll); ++type) {
        const ZLCodeProperty& property = zlCodeProperty(ZLKeyedPropertyType(type));
        // An empty key path matches nothing, not even a property whose own key path is empty, and
        // so ends in the null string below.
        if (keyPath.isEmpty() || property.keyPathText() != keyPath)
            continue;
        if (property.isNumber())
            return QStringLiteral("Float");
        // The contents of a layer take a CGImage on iOS, while macOS accepts an NSImage as well. A
        // match that is neither number nor image doesn't end the search; a later property with the
        // same key path may still decide.
        if (property.value == ZLCodeProperty::Value::Image)
            return m_generateForMac ? QStringLiteral("NSImage") : QStringLiteral("CGImage");
    }
    return QString();
}

// Assembles one keyframe animation from fragments made earlier: values, times and timing functions
// arrive as code and are inserted as they are, while key path and element name become string
// literals.
QString ZLTemplateCodeProvider::codeForAnimationWithVariableName(const QString& variableName, const QString& keyPath,
                                                                 const QString& duration, const QString& values,
                                                                 const QString& times, const QString& timingFunctions,
                                                                 std::optional<bool> autoreversesValue,
                                                                 bool repeatForever, const QString& animationKey,
                                                                 const QString& animationKeySuffix,
                                                                 const QString& elementUserName, bool isSingleElement,
                                                                 bool isLayerObject)
{
    const bool swift = dialect().isSwift();
    // Null and empty differ here: a null suffix means the generated method has no suffix
    // parameter, while an empty string that is not null still counts as having one. The content of
    // the suffix is not used, just its presence.
    const bool hasSuffix = !animationKeySuffix.isNull();
    // Rendered first as a small template of its own, then passed below as raw code, so the quoting
    // done here isn't applied a second time.
    const QString key = text(Op::AnimationKey, when(hasSuffix, keySuffix), {lit(animationKey)});
    QString autoreverseText;
    // Three states are possible: without a value neither the text nor the flag is set and no
    // autoreverse setting is requested, while an explicit false is still written out.
    if (autoreversesValue)
        autoreverseText = swift ? (*autoreversesValue ? QStringLiteral("true") : QStringLiteral("false"))
                                : (*autoreversesValue ? QStringLiteral("YES") : QStringLiteral("NO"));
    const QString valueType = valuesFormatStringForKeyPath(keyPath);
    // Swift needs the array type spelled out: for a numeric key path this gives " as [Float]". The
    // leading space belongs to the cast, so an empty cast leaves the values untouched.
    const QString valueCast = valueType.isEmpty() ? QString() : QStringLiteral(" as [") + valueType + QLatin1Char(']');
    const uint32_t flags = when(!timingFunctions.isEmpty(), timing) | when(autoreversesValue.has_value(), autoreverses)
        | when(repeatForever, repeats) | when(isSingleElement, single) | when(isLayerObject, isLayer);
    return text(Op::KeyframeAnimation, flags,
                {id(variableName), lit(keyPath), raw(duration), raw(values), raw(times), raw(timingFunctions),
                 raw(autoreverseText), raw(key), lit(elementUserName), raw(valueCast)});
}

QString ZLTemplateCodeProvider::codeForRemovingAnimationWithKey(const QString& animationKey, const QString& elementName,
                                                                bool isLayerObject)
{
    // The template takes the element name first and the key second, the reverse of this method's
    // parameters.
    return text(Op::RemoveAnimation, when(isLayerObject, isLayer), {lit(elementName), lit(animationKey)});
}

QString ZLTemplateCodeProvider::codeForPropertySetterString(const QString& statement)
{
    return text(Op::StatementLine, 0, {raw(statement)});
}

QString ZLTemplateCodeProvider::codeForBoxedNumber(float value)
{
    return text(Op::BoxedNumber, 0, {value});
}

QString ZLTemplateCodeProvider::codeForImageRefWithName(const QString& imageFileName)
{
    // Must follow the same rule as addImageVariableWithName, so that an image in an animation and
    // the one set up at the start are looked up under the same name.
    const QString resource = m_generateForMac ? zlcodenames::deletingPathExtension(imageFileName) : imageFileName;
    return text(Op::ImageReference, 0, {lit(resource)});
}

QString ZLTemplateCodeProvider::codeForPropertySetter(const QString& target, const QString& arrayString)
{
    return text(Op::ArraySetter, 0, {raw(target), raw(arrayString)});
}

// --- end of the class

void ZLTemplateCodeProvider::addAnimationDidStopMethod()
{
    write(Op::AnimationDidStop);
}

// Has to come after the properties for views and layers have been added, because their flags
// decide which tables the generated method walks. With layers alone just the layers flag is set;
// with views alone, or with neither, just the views flag; with both, both.
void ZLTemplateCodeProvider::addRemoveAllAnimationsMethodWithBaseMethodNames(const QStringList& baseMethodNames,
                                                                             bool stopVideo)
{
    // A puppet view declares neither table itself: its base class holds the views.
    const bool hasViews = m_declaresViews || !m_declaresLayers;
    write(Op::RemoveAllAnimations, when(hasViews, views) | when(m_declaresLayers, layers) | when(stopVideo, video));
    // One removal line per base method name, placed inside the method that was opened above. An
    // empty list leaves the method with just its opening part.
    for (const QString& name : baseMethodNames)
        append(codeForRemovingRepresentativeAnimationWithBaseName(name));
    // The closing brace is written here and not by the template, because the lines of the loop
    // must come before it. A Swift method sits inside the class body and closes one tab in; an
    // Objective-C method closes at the left margin.
    append(dialect().isSwift() ? QStringLiteral("\n\t}") : QStringLiteral("\n}"));
}

void ZLTemplateCodeProvider::endClassDefinition()
{
    write(Op::EndClass);
}

// Call this after endClassDefinition: the map holds copies of the text as it stands, so later
// additions don't reach it. File names use the class name in the form the dialect allows for a
// type. Swift yields one ".swift" entry, Objective-C a ".m" and a ".h".
std::map<QString, QString> ZLTemplateCodeProvider::fileContentsByName()
{
    const QString className = dialect().typeIdentifierFromName(generatedClassName());
    if (!writesHeader())
        return {{className + QStringLiteral(".swift"), m_codeStr}};
    return {{className + QStringLiteral(".m"), m_codeStr}, {className + QStringLiteral(".h"), m_codeStr_H}};
}

// Hands out the live header buffer, so what the caller appends lands in the exported file at the
// current position. The provider keeps ownership. Null means the language has no header, and the
// caller must test for it.
QString* ZLTemplateCodeProvider::headerStringForFrameSlicedAnimations()
{
    return writesHeader() ? &m_codeStr_H : nullptr;
}

QString* ZLTemplateCodeProvider::implementationStringForFrameSlicedAnimations()
{
    // Null for Swift although its main text exists, so both accessors give the same answer on
    // whether frame-sliced animations can be written.
    return writesHeader() ? &m_codeStr : nullptr;
}
