#pragma once
// The language provider of a Swift export: one file "<class>.swift" (codeStr), statements in
// method bodies indented by two tabs. It writes the canvas video, the canvas background colour
// and the text, colour, font and alignment of text elements; frame-sliced animations have no
// Swift form (no frame-sliced buffers).
#include "kit/codegen/ZLCocoaLanguageProvider.h"

class ZLSwiftCodeProvider : public ZLCocoaLanguageProvider {
public:
    ZLSwiftCodeProvider() = default;

    void addTopComments() override;
    void beginImports() override;
    void addFrameworkDependency(const QString& framework) override;
    void addPassthroughViewDeclaration() override;

    void beginButtonDelegateDefinitionWithName(const QString& protocolName) override;
    void addButtonDelegateMethodWithName(const QString& methodName, const QString& buttonParameterName) override;
    void endButtonDelegateDefinition() override;

    void beginClassDefinitionWithSuperName(const QString& superName, bool useCompletionBlocksTable) override;
    void addButtonDelegatePropertyWithType(const QString& protocolName, const QString& propertyName) override;
    void addSelfAsTargetAndAction(const QString& actionMethodName, const QString& buttonVariableName) override;
    void addButtonPassAlongMethodNamed(const QString& actionMethodName, const QString& delegatePropertyName,
                                       const QString& buttonCodeName, const QString& delegateMethodName) override;
    void addFlippedViewMethod() override;
    void addViewsByNameProperty() override;
    void addLayersByNameProperty() override;
    void addVideoPlayerProperty() override;
    void addInitializersForViewWithCanvasSize(const QSizeF& canvasSize) override;
    void addCodeMarkWithName(const QString& title) override;
    void addLayoutSubelements() override;

    void beginSetupAndUseCompletionBlocksTable(bool useTable) override;
    QString codeForLocalSetupVariablesIncludesLayer(bool includesLayers, bool includesViews, bool usesBundle) override;
    void addLocalSetupVariablesIncludesLayer(bool includesLayers, bool includesViews, bool usesBundle) override;
    void addScalingContainerWithSize(const QSizeF& canvasSize, bool canvasIsLayer, bool clippedToBounds,
                                     const std::optional<platform::Color>& backgroundColor) override;
    void addVideoPlayerWithName(const QString& resourceName) override;
    void addLayerWithVariableName(const QString& variableName, const QString& elementName) override;
    void addVariableWithName(const QString& variableName, const QString& type) override;
    void addCustomButtonVariableWithName(const QString& variableName) override;
    void setWantsLayer(bool wantsLayer, const QString& variableName) override;
    void setFrameWithRect(const QRectF& rect, const QString& variableName) override;
    void setBoundsWithSize(const QSizeF& size, const QString& variableName) override;
    void setAnchor(const QPointF& anchor, const QString& variableName, bool isLayer) override;
    void addImageVariableWithName(const QString& imageVariableName, const QString& imageFileName) override;
    void setLayerContents(const QString& layerVariableName, const QString& imageVariableName) override;
    void setImageFromVariableNameOnImageViewWithVariableName(const QString& imageVariableName,
                                                             const QString& imageViewVariableName) override;
    void setImageFromVariableNameOnButtonWithVariableName(const QString& imageVariableName,
                                                          const QString& buttonVariableName) override;
    void setCenterContentModeOnVariableNamed(const QString& variableName) override;
    void setPosition(const QPointF& position, const QString& variableName, bool isLayer, bool hasCustomAnchor) override;
    void setOpacity(float opacity, const QString& variableName, bool isLayer) override;
    void setTransformWithXScaleAndYScaleAndZRotation(float xScale, float yScale, float zRotation,
                                                     const QString& variableName, bool isLayer) override;
    void setTransformWithXScale(float xScale, float yScale, const QString& variableName, bool isLayer) override;
    void setTransformWithZRotation(float zRotation, const QString& variableName, bool isLayer) override;
    void setText(const QString& text, const QString& variableName, bool isLayer) override;
    void setTextColor(const platform::Color& color, const QString& variableName, bool isLayer) override;
    void setTextFont(const QString& fontName, double pointSize, const QString& variableName, bool isLayer) override;
    void setTextAlignment(const ZLTextElement& element, const QString& variableName, bool isLayer) override;
    void addMask(const QString& maskVariableName, const QString& elementVariableName, bool usingLayers) override;
    void addElementWithName(const QString& childVariableName, const QString& parentVariableName, bool usingLayers) override;
    void addElementToByNameDictionaryWithVariableName(const QString& variableName, const QString& userName,
                                                      bool isLayer) override;
    void endSetupIncludesLayers(bool includesLayers, bool includesViews) override;

    void beginStandardAnimationWithBaseName(const QString& baseName, const QString& userName, bool addCompletionBlock,
                                            bool usesAnimationSuffix) override;
    void addStandardAnimationWithBaseName(const QString& baseName, const QString& addCode, const QString& removeCode,
                                          bool addCompletionBlock) override;
    QString codeForStartingVideo() override;
    QString codeForStoppingVideo() override;
    QString codeForAnimatingViewWithContents(const QString& contents, const QString& methodName) override;
    QString codeForTimingFunctionDefinitionWithVariableName(const QString& variableName,
                                                            const QString& builtInFunctionName) override;
    void addTimingFunctionDefinitionWithVariableName(const QString& variableName,
                                                     const QString& builtInFunctionName) override;
    QString codeForTimingFunctionDefinitionWithVariableName(const QString& variableName, const QPointF& controlPoint1,
                                                            const QPointF& controlPoint2) override;
    void addTimingFunctionDefinitionWithVariableName(const QString& variableName, const QPointF& controlPoint1,
                                                     const QPointF& controlPoint2) override;
    QString codeForFloatWithName(const QString& variableName, float value) override;
    QString codeForAddingRepresentativeAnimationWithBaseName(const QString& baseName, float durationInSeconds) override;
    QString codeForRemovingRepresentativeAnimationWithBaseName(const QString& baseName) override;
    QString codeForAnimationWithVariableName(const QString& variableName, const QString& keyPath,
                                             const QString& duration, const QString& values, const QString& times,
                                             const QString& timingFunctions, std::optional<bool> autoreverses,
                                             bool repeatForever, const QString& animationKey,
                                             const QString& animationKeySuffix, const QString& elementUserName,
                                             bool isSingleElement) override;
    QString codeForRemovingAnimationWithKey(const QString& animationKey, const QString& elementName, bool isLayer) override;
    QString codeForPropertySetterString(const QString& statement) override;
    QString codeForBoxedNumber(float value) override;
    QString codeForImageRefWithName(const QString& imageFileName) override;
    QString codeForPropertySetter(const QString& target, const QString& arrayString) override;

    void addAnimationDidStopMethod() override;
    void addRemoveAllAnimationsMethodWithBaseMethodNames(const QStringList& baseMethodNames, bool stopVideo) override;
    void endClassDefinition() override;
    std::map<QString, QString> fileContentsByName() override;
    QString* headerStringForFrameSlicedAnimations() override { return nullptr; }
    QString* implementationStringForFrameSlicedAnimations() override { return nullptr; }

    // The value type of a key path's values ("Float", "CGImage"/"NSImage" for contents); none
    // for other key paths.
    QString valuesFormatStringForKeyPath(const QString& keyPath) const;
};
