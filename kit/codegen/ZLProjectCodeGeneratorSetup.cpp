// The element set-up code of ZLProjectCodeGenerator: imports, class head, layout method and
// the set-up method that builds every element inside its three containers.
#include "kit/codegen/ZLProjectCodeGenerator.h"

#include "kit/model/ZLCanvasElement.h"
#include "kit/model/ZLElement.h"
#include "kit/model/ZLImageElement.h"
#include "kit/model/ZLProject.h"
#include "kit/model/ZLTextElement.h"
#include "kit/codegen/ZLCodeNames.h"
#include "kit/codegen/ZLCodeTemplate.h"
#include "platform/foundation/Cancellation.h"

#include <QStringList>
#include <algorithm>
#include <cmath>

namespace {

// Exact comparison; a NaN coordinate counts as different.
bool hasCustomAnchor(const ZLElement& element)
{
    // Both coordinates must match exactly, so an anchor off by a rounding error counts as custom.
    // The same test decides whether an anchor line is emitted and what setPosition is told, which
    // keeps the two in step.
    const QPointF anchor = element.anchorPoint();
    return !(anchor.x() == ZLProjectCodeGenerator::kDefaultAnchorPoint.x()
             && anchor.y() == ZLProjectCodeGenerator::kDefaultAnchorPoint.y());
}

} // namespace

// The framework and class lists come from the element type table, the frame-sliced bundles and the
// custom type set, so these must be filled before this runs. A type added to them later gets no
// import.
void ZLProjectCodeGenerator::addImports()
{
    ZLLanguageCodeProvider& provider = *m_languageProvider;
    const std::shared_ptr<ZLCanvasElement> canvas = project()->canvas();
    provider.beginImports();
    if (m_generateForMac) {
        provider.addFrameworkDependency(QStringLiteral("AppKit"));
        provider.addFrameworkDependency(QStringLiteral("QuartzCore"));
    } else {
        provider.addFrameworkDependency(QStringLiteral("UIKit"));
        // Recordable views are classes of the puppet family, declared with the puppet view.
        const bool hasRecordable = std::any_of(m_elementTypeByElementIdentifier.cbegin(), m_elementTypeByElementIdentifier.cend(),
                                               [](ZLCodeElementType type) { return type == ZLCodeElementType::RecordableView; });
        if (m_isQBPPuppetView || hasRecordable)
            provider.addClassDependency(QStringLiteral("QBPPuppetView"));
    }
    // Frame-sliced playback starts its animations at the media time base of AVFoundation.
    if (canvas->videoSet() || !m_frameSlicedAnimationExportBundles.empty())
        provider.addFrameworkDependency(QStringLiteral("AVFoundation"));
    // Sorting a copy makes the order of the class imports independent of the order in which the
    // container yields its names, so the same project gives the same text.
    QStringList customTypes(m_customElementTypes.cbegin(), m_customElementTypes.cend());
    std::sort(customTypes.begin(), customTypes.end());
    for (const QString& className : customTypes)
        provider.addClassDependency(className);
    provider.endImports();
}

// Picks the superclass by precedence: a custom class with a non-empty name, then the Mac view,
// then the puppet view, then the plain view. A canvas marked custom but without a name falls
// through to the platform choices.
void ZLProjectCodeGenerator::beginClassDefinition()
{
    ZLLanguageCodeProvider& provider = *m_languageProvider;
    const std::shared_ptr<ZLCanvasElement> canvas = project()->canvas();
    QString superName;
    if (canvas->classType() == ZLElementClassTypeCustom && !canvas->customClassType().isEmpty())
        superName = canvas->customClassType();
    else if (m_generateForMac)
        superName = QStringLiteral("NSView");
    else if (m_isQBPPuppetView)
        superName = QStringLiteral("QBPPuppetView");
    else
        superName = QStringLiteral("UIView");
    provider.beginClassDefinitionWithSuperName(superName, !m_animationBaseMethodNamesUsingCompletionBlock.isEmpty());
    if (!m_isQBPPuppetView) {
        // The by-name tables for layers and views are separate, and each property is declared just
        // when the project has an element of that sort.
        if (m_hasAtLeastOneLayer)
            provider.addLayersByNameProperty();
        if (m_hasAtLeastOneView)
            provider.addViewsByNameProperty();
    }
    if (canvas->videoSet())
        provider.addVideoPlayerProperty();
    provider.addCodeMarkWithName(QStringLiteral("Life Cycle"));
    provider.addInitializersForViewWithCanvasSize(canvas->size());
    if (m_generateForMac)
        provider.addFlippedViewMethod();
}

void ZLProjectCodeGenerator::addLayoutSubelements()
{
    m_languageProvider->addCodeMarkWithName(QStringLiteral("Scaling"));
    m_languageProvider->addLayoutSubelements();
}

void ZLProjectCodeGenerator::addSetupForTopLevelElements(const std::vector<ElementPtr>& elements)
{
    ZLLanguageCodeProvider& provider = *m_languageProvider;
    const std::shared_ptr<ZLCanvasElement> canvas = project()->canvas();
    provider.addCodeMarkWithName(QStringLiteral("Setup"));
    provider.beginSetupAndUseCompletionBlocksTable(!m_animationBaseMethodNamesUsingCompletionBlock.isEmpty());
    if (m_generateForMac)
        provider.setWantsLayer(true, QStringLiteral("self"));
    // Image variables are declared inside the set-up method being written. A name left from an
    // earlier run would make appendSettingOfImageWithFileName skip the declaration and refer to a
    // variable this method doesn't have.
    m_imageVariableNamesByImageFileName.clear();
    provider.addLocalSetupVariablesIncludesLayer(m_hasAtLeastOneLayer, m_hasAtLeastOneView, true);
    // Top-level elements attach themselves to __scaling__, so the container has to be emitted
    // before the loop below.
    provider.addScalingContainerWithSize(canvas->size(), false, m_clipsCanvas, canvas->backgroundColor());
    if (canvas->videoSet())
        provider.addVideoPlayerWithName(*canvas->videoIdentifier());
    for (const ElementPtr& element : elements)
        addCodeForCreatingElement(element);
    provider.endSetupIncludesLayers(m_hasAtLeastOneLayer, m_hasAtLeastOneView);
}

// Writes one element and then, by recursion, its mask and children. The element sits innermost in
// a chain of root, x scale and y scale, and children attach to the element's own variable, so they
// inherit its whole chain. A parent must therefore be emitted before its children, as the
// generated code refers to its variable.
void ZLProjectCodeGenerator::addCodeForCreatingElement(const ElementPtr& element)
{
    // Checked once per element, so a cancel stops the walk at an element boundary by throwing; the
    // set-up method is then left without its end.
    platform::throwIfCancelled();
    ZLLanguageCodeProvider& provider = *m_languageProvider;
    const std::shared_ptr<ZLProject> copy = project();
    const QString v = variableNameOfElement(element);
    const ZLCodeElementType kind = elementTypeOf(element);
    const ElementPtr parent = element->parentElement();
    // An element without a parent is treated like one directly on the canvas, and both go into the
    // scaling container.
    const bool parentIsCanvas = !parent || parent == copy->canvas();
    const QString parentVariable = parentIsCanvas ? QStringLiteral("__scaling__") : variableNameOfElement(parent);
    // The scaling container counts as a layer on the Mac and as a view elsewhere; any other parent
    // is judged by its own object.
    const bool parentIsLayer = parentIsCanvas ? m_generateForMac : objectIsLayer(parent);
    // The three containers (root, x scale, y scale) are layers or pass-through views.
    const bool usesLayers = kind == ZLCodeElementType::Layer || m_generateForMac;
    // The element and its containers can differ in kind, so two flags are kept: usesLayers goes
    // with the three containers and isLayerObject with the innermost variable. Swapping them would
    // emit calls for the wrong kind of object.
    const bool isLayerObject = objectIsLayer(element);
    const QString root = v + QStringLiteral("__root");
    const QString xScale = v + QStringLiteral("__xScale");
    const QString yScale = v + QStringLiteral("__yScale");

    provider.addNewline();
    const QString containerType = usesLayers ? QStringLiteral("CALayer") : provider.passthroughClassname();
    provider.addVariableWithName(root, containerType);
    provider.addVariableWithName(xScale, containerType);
    provider.addVariableWithName(yScale, containerType);

    switch (kind) {
    case ZLCodeElementType::Layer:
        provider.addLayerWithVariableName(v, dictionaryNameOfElement(element));
        break;
    case ZLCodeElementType::View:
        // A group has no picture of its own to show and gets a plain view; other elements get an
        // image view. Recordable views below are split the same way.
        provider.addVariableWithName(v, element->isGroup() ? dialect().viewType() : dialect().imageViewType());
        break;
    case ZLCodeElementType::RecordableView:
        provider.addVariableWithName(v, element->isGroup() ? QStringLiteral("QBPRecordableView")
                                                           : QStringLiteral("QBPRecordableImageView"));
        break;
    case ZLCodeElementType::Button:
        provider.addCustomButtonVariableWithName(v);
        break;
    case ZLCodeElementType::Text:
        provider.addVariableWithName(v, m_generateForMac ? QStringLiteral("CATextLayer") : QStringLiteral("UILabel"));
        break;
    case ZLCodeElementType::Custom:
        provider.addVariableWithName(v, element->customClassType());
        break;
    }

    setupCodeForImage(element);
    const bool customAnchor = hasCustomAnchor(*element);
    if (customAnchor)
        provider.setAnchor(element->anchorPoint(), v, isLayerObject);
    provider.setBoundsWithSize(element->size(), v);
    // Position, opacity and rotation go on the root while the size stays on the element, so they
    // act on the chain as a whole.
    appendSettingOfPosition(element->position(), element, root);
    // A difference of up to 0.0001 from the default emits no line: one of 0.00005 is dropped, one
    // of 0.001 is written. A NaN opacity fails the comparison and is dropped too.
    if (std::fabs(element->opacity() - kDefaultOpacity) > 0.0001)
        appendSettingOfOpacity(zlcode::floatInRange(element->opacity()), element, root);
    // Each axis has its own container, so one can change without rewriting the other's transform.
    // A scale of (2, 0.5) puts (2, 1) on the x container and (1, 0.5) on the y container, together
    // 2 by 0.5. Rotation sits outside both on the root, so scaling follows the element's own axes
    // and doesn't skew it.
    provider.setTransformWithXScale(zlcode::floatInRange(element->scale().x()), 1.0f, xScale, usesLayers);
    provider.setTransformWithXScale(1.0f, zlcode::floatInRange(element->scale().y()), yScale, usesLayers);
    provider.setTransformWithZRotation(zlcode::floatInRange(element->zRotation()), root, usesLayers);

    if (kind == ZLCodeElementType::Text) {
        if (const auto text = std::dynamic_pointer_cast<ZLTextElement>(element)) {
            // A text without a string is written as an empty one.
            provider.setText(text->string().value_or(QString()), v, isLayerObject);
            provider.setTextColor(text->foregroundColor(), v, isLayerObject);
            provider.setTextFont(text->font(), text->fontSize(), v, isLayerObject);
            provider.setTextAlignment(*text, v, isLayerObject);
        }
    } else if (kind == ZLCodeElementType::Button) {
        appendButtonTargetActionWithCodeVarName(v);
    }

    // Builds the chain from the outside in; the two flags tell the kind of the child and then of
    // the parent, which may differ only at the innermost link and at the parent.
    provider.addElementWithName(xScale, root, usesLayers, usesLayers);
    provider.addElementWithName(yScale, xScale, usesLayers, usesLayers);
    provider.addElementWithName(v, yScale, isLayerObject, usesLayers);
    // The root is what becomes the mask, not the bare element, so the mask keeps its own position,
    // rotation and scale. It is then not added as an ordinary subelement.
    if (element->isMask())
        provider.addMask(root, parentVariable, usesLayers, parentIsLayer);
    else
        provider.addElementWithName(root, parentVariable, usesLayers, parentIsLayer);

    // All four objects are registered so that each can be found by name later: an element called
    // arm gives arm__root, arm__xScale, arm__yScale and arm. These suffixes must stay the same as
    // those of the variables above.
    const QString name = dictionaryNameOfElement(element);
    provider.addElementToByNameDictionaryWithVariableName(root, name + QStringLiteral("__root"), usesLayers);
    provider.addElementToByNameDictionaryWithVariableName(xScale, name + QStringLiteral("__xScale"), usesLayers);
    provider.addElementToByNameDictionaryWithVariableName(yScale, name + QStringLiteral("__yScale"), usesLayers);
    provider.addElementToByNameDictionaryWithVariableName(v, name, isLayerObject);

    // The recursion passes no parent: each call reads it from the element itself, and isMask()
    // there decides how the root is attached.
    if (const std::shared_ptr<ZLImageElement> mask = element->mask())
        addCodeForCreatingElement(mask);
    for (const ElementPtr& child : element->subelements())
        addCodeForCreatingElement(child);
}

void ZLProjectCodeGenerator::setupCodeForImage(const ElementPtr& element)
{
    const auto image = std::dynamic_pointer_cast<ZLImageElement>(element);
    if (!image || !element->isImage())
        return;
    // An identifier without an entry yields an empty name, and the element is then emitted without
    // a picture.
    const QString fileName = m_imageFileNameByIdentifier.value(image->imageIdentifier());
    if (fileName.isEmpty())
        return;
    appendSettingOfImageWithFileName(fileName, element);
    if (!objectIsLayer(element))
        m_languageProvider->setCenterContentModeOnVariableNamed(variableNameOfElement(element));
}

void ZLProjectCodeGenerator::appendSettingOfImageWithFileName(const QString& fileName, const ElementPtr& element)
{
    ZLLanguageCodeProvider& provider = *m_languageProvider;
    // Elements that share a file share one variable: the first use declares it and later ones find
    // it here.
    QString imageVariable = m_imageVariableNamesByImageFileName.value(fileName);
    if (imageVariable.isEmpty()) {
        // Unique in the file: an element may already be called like an image variable.
        imageVariable = dialect().identifierFromName(zlcodenames::deletingPathExtension(fileName), &m_fileIdentifiers, true);
        // Recording the name keeps later ones distinct. For arm.png and arm.jpg both names start
        // from arm once the extension is gone, and the second must come out different.
        m_fileIdentifiers.insert(imageVariable);
        m_imageVariableNamesByImageFileName.insert(fileName, imageVariable);
        provider.addImageVariableWithName(imageVariable, fileName);
    }
    const QString v = variableNameOfElement(element);
    switch (elementTypeOf(element)) {
    case ZLCodeElementType::Layer:
        provider.setLayerContents(v, imageVariable);
        break;
    case ZLCodeElementType::View:
    case ZLCodeElementType::RecordableView:
    case ZLCodeElementType::Custom:
        provider.setImageFromVariableNameOnImageViewWithVariableName(imageVariable, v);
        break;
    case ZLCodeElementType::Button:
        provider.setImageFromVariableNameOnButtonWithVariableName(imageVariable, v);
        break;
    case ZLCodeElementType::Text:
        break;
    }
}

// The variable is passed apart from the element because the value lands on a container, here the
// root, while the layer flag and anchor test come from the element.
void ZLProjectCodeGenerator::appendSettingOfPosition(const QPointF& position, const ElementPtr& element,
                                                     const QString& variableName)
{
    m_languageProvider->setPosition(position, variableName, elementTypeIsLayer(element), hasCustomAnchor(*element));
}

void ZLProjectCodeGenerator::appendSettingOfOpacity(float opacity, const ElementPtr& element, const QString& variableName)
{
    m_languageProvider->setOpacity(opacity, variableName, elementTypeIsLayer(element));
}
