// The element set-up code of ZLProjectCodeGenerator: imports, class head, layout method and
// the set-up method that builds every element inside its three containers.
#include "kit/codegen/ZLProjectCodeGenerator.h"

#include "kit/model/ZLCanvasElement.h"
#include "kit/model/ZLElement.h"
#include "kit/model/ZLImageElement.h"
#include "kit/model/ZLProject.h"
#include "kit/model/ZLTextElement.h"
#include "kit/codegen/ZLCodeNames.h"

#include <QStringList>
#include <algorithm>
#include <cmath>

namespace {

// Exact comparison; a NaN coordinate counts as different.
bool hasCustomAnchor(const ZLElement& element)
{
    const QPointF anchor = element.anchorPoint();
    return !(anchor.x() == ZLProjectCodeGenerator::kDefaultAnchorPoint.x()
             && anchor.y() == ZLProjectCodeGenerator::kDefaultAnchorPoint.y());
}

} // namespace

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
        if (m_isQBPPuppetView)
            provider.addClassDependency(QStringLiteral("QBPPuppetView"));
    }
    if (canvas->videoSet())
        provider.addFrameworkDependency(QStringLiteral("AVFoundation"));
    QStringList customTypes(m_customElementTypes.cbegin(), m_customElementTypes.cend());
    std::sort(customTypes.begin(), customTypes.end());
    for (const QString& className : customTypes)
        provider.addClassDependency(className);
    provider.endImports();
}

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
    m_imageVariableNamesByImageFileName.clear();
    provider.addLocalSetupVariablesIncludesLayer(m_hasAtLeastOneLayer, m_hasAtLeastOneView, true);
    provider.addScalingContainerWithSize(canvas->size(), false, m_clipsCanvas, canvas->backgroundColor());
    if (canvas->videoSet())
        provider.addVideoPlayerWithName(*canvas->videoIdentifier());
    for (const ElementPtr& element : elements)
        addCodeForCreatingElement(element);
    provider.endSetupIncludesLayers(m_hasAtLeastOneLayer, m_hasAtLeastOneView);
}

void ZLProjectCodeGenerator::addCodeForCreatingElement(const ElementPtr& element)
{
    ZLLanguageCodeProvider& provider = *m_languageProvider;
    const std::shared_ptr<ZLProject> copy = project();
    const QString v = variableNameOfElement(element);
    const ZLCodeElementType kind = elementTypeOf(element);
    const ElementPtr parent = element->parentElement();
    const QString parentVariable =
        (!parent || parent == copy->canvas()) ? QStringLiteral("__scaling__") : variableNameOfElement(parent);
    const bool usesLayers = kind == ZLCodeElementType::Layer || m_generateForMac;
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
        provider.addLayerWithVariableName(v, element->name());
        break;
    case ZLCodeElementType::View:
        if (element->isGroup())
            provider.addVariableWithName(v, m_generateForMac ? QStringLiteral("NSView") : QStringLiteral("UIView"));
        else
            provider.addVariableWithName(v, m_generateForMac ? QStringLiteral("NSImageView") : QStringLiteral("UIImageView"));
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
        provider.setAnchor(element->anchorPoint(), v, usesLayers);
    provider.setBoundsWithSize(element->size(), v);
    appendSettingOfPosition(element->position(), element, root);
    if (std::fabs(element->opacity() - kDefaultOpacity) > 0.0001)
        appendSettingOfOpacity(float(element->opacity()), element, root);
    provider.setTransformWithXScale(float(element->scale().x()), 1.0f, xScale, usesLayers);
    provider.setTransformWithXScale(1.0f, float(element->scale().y()), yScale, usesLayers);
    provider.setTransformWithZRotation(float(element->zRotation()), root, usesLayers);

    if (kind == ZLCodeElementType::Text) {
        if (const auto text = std::dynamic_pointer_cast<ZLTextElement>(element)) {
            provider.setText(text->string().value_or(QString()), v, usesLayers);
            provider.setTextColor(text->foregroundColor(), v, usesLayers);
            provider.setTextFont(text->font(), text->fontSize(), v, usesLayers);
            provider.setTextAlignment(*text, v, usesLayers);
        }
    } else if (kind == ZLCodeElementType::Button) {
        appendButtonTargetActionWithCodeVarName(v);
    }

    provider.addElementWithName(xScale, root, usesLayers);
    provider.addElementWithName(yScale, xScale, usesLayers);
    provider.addElementWithName(v, yScale, usesLayers);
    if (element->isMask())
        provider.addMask(root, parentVariable, usesLayers);
    else
        provider.addElementWithName(root, parentVariable, usesLayers);

    const QString name = element->name();
    provider.addElementToByNameDictionaryWithVariableName(root, name + QStringLiteral("__root"), usesLayers);
    provider.addElementToByNameDictionaryWithVariableName(xScale, name + QStringLiteral("__xScale"), usesLayers);
    provider.addElementToByNameDictionaryWithVariableName(yScale, name + QStringLiteral("__yScale"), usesLayers);
    provider.addElementToByNameDictionaryWithVariableName(v, name, usesLayers);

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
    const QString fileName = m_imageFileNameByIdentifier.value(image->imageIdentifier());
    if (fileName.isEmpty())
        return;
    appendSettingOfImageWithFileName(fileName, element);
    m_languageProvider->setCenterContentModeOnVariableNamed(variableNameOfElement(element));
}

void ZLProjectCodeGenerator::appendSettingOfImageWithFileName(const QString& fileName, const ElementPtr& element)
{
    ZLLanguageCodeProvider& provider = *m_languageProvider;
    QString imageVariable = m_imageVariableNamesByImageFileName.value(fileName);
    if (imageVariable.isEmpty()) {
        const QList<QString> existing = m_imageVariableNamesByImageFileName.values();
        const QSet<QString> taken(existing.cbegin(), existing.cend());
        imageVariable = codeFriendlyNameFromName(zlcodenames::deletingPathExtension(fileName), &taken, QString(), true);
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

void ZLProjectCodeGenerator::appendSettingOfPosition(const QPointF& position, const ElementPtr& element,
                                                     const QString& variableName)
{
    m_languageProvider->setPosition(position, variableName, elementTypeIsLayer(element), hasCustomAnchor(*element));
}

void ZLProjectCodeGenerator::appendSettingOfOpacity(float opacity, const ElementPtr& element, const QString& variableName)
{
    m_languageProvider->setOpacity(opacity, variableName, elementTypeIsLayer(element));
}
