/*
 * Acts as a do-nothing layer between the provider interface and a concrete generator, so a derived
 * class overrides just the operations its target needs. Void operations are meant to write through
 * append, which makes the order of calls the order of the text in m_codeStr. The codeFor
 * operations hand text back instead and leave its placement to the caller. The settings are plain
 * stored values; of these, this class reads only the root name itself, each time a class name is
 * asked for.
 */
#pragma once
// The state every language provider shares (the target platform, puppet mode, the root name
// and the main output buffer), the derived class names and the banner that opens every
// generated file. Every operation of the protocol is answered here with an empty default:
// void operations append nothing (addNewline appends a line feed), text operations return none.
#include "kit/codegen/ZLLanguageCodeProvider.h"

#include <QString>

class ZLCocoaLanguageProvider : public ZLLanguageCodeProvider {
public:
    // A new provider targets neither Mac nor puppet output and has a null root name, so
    // generatedClassName returns a null string until setProjectRootName is called.
    ZLCocoaLanguageProvider() = default;

    // --- file framing and imports
    void addTopComments() override {}
    void beginImports() override {}
    void addFrameworkDependency(const QString& framework) override {}
    void addPassthroughViewDeclaration() override {}
    void addClassDependency(const QString& className) override {}
    void endImports() override {}

    // --- button delegate
    void beginButtonDelegateDefinitionWithName(const QString& protocolName) override {}
    void addButtonDelegateMethodWithName(const QString& methodName, const QString& buttonParameterName) override {}
    void endButtonDelegateDefinition() override {}

    // --- class definition
    void beginClassDefinitionWithSuperName(const QString& superName, bool useCompletionBlocksTable) override {}
    void addButtonDelegatePropertyWithType(const QString& protocolName, const QString& propertyName) override {}
    void addSelfAsTargetAndAction(const QString& actionMethodName, const QString& buttonVariableName) override {}
    // Four strings in a row share one type, so the compiler cannot catch a swapped pair. Overrides
    // and callers must keep this order: action method, delegate property, button, delegate method.
    void addButtonPassAlongMethodNamed(const QString& actionMethodName, const QString& delegatePropertyName, const QString& buttonCodeName, const QString& delegateMethodName) override {}
    void addFlippedViewMethod() override {}
    void addViewsByNameProperty() override {}
    void addLayersByNameProperty() override {}
    void addVideoPlayerProperty() override {}
    void addInitializersForViewWithCanvasSize(const QSizeF& canvasSize) override {}
    void addCodeMarkWithName(const QString& title) override {}
    void addLayoutSubelements() override {}

    // --- set-up of the hierarchy
    void beginSetupAndUseCompletionBlocksTable(bool useTable) override {}
    // Returns its text, while the void operation below with the same flags appends. Neither
    // default calls the other, so overriding one leaves the other empty.
    QString codeForLocalSetupVariablesIncludesLayer(bool includesLayers, bool includesViews, bool usesBundle) override { return QString(); }
    void addLocalSetupVariablesIncludesLayer(bool includesLayers, bool includesViews, bool usesBundle) override {}
    // An absent background differs from a transparent colour: an override must test the optional
    // before reading it.
    void addScalingContainerWithSize(const QSizeF& canvasSize, bool canvasIsLayer, bool clippedToBounds, const std::optional<platform::Color>& backgroundColor) override {}
    void addVideoPlayerWithName(const QString& resourceName) override {}
    // The one operation with an effect by default: a derived class that overrides nothing still
    // collects a "\n" for every call.
    void addNewline() override;
    void addLayerWithVariableName(const QString& variableName, const QString& elementName) override {}
    void addVariableWithName(const QString& variableName, const QString& type) override {}
    void addCustomButtonVariableWithName(const QString& variableName) override {}
    void setWantsLayer(bool wantsLayer, const QString& variableName) override {}
    void setFrameWithRect(const QRectF& rect, const QString& variableName) override {}
    void setBoundsWithSize(const QSizeF& size, const QString& variableName) override {}
    void setAnchor(const QPointF& anchor, const QString& variableName, bool isLayer) override {}
    void addImageVariableWithName(const QString& imageVariableName, const QString& imageFileName) override {}
    void setLayerContents(const QString& layerVariableName, const QString& imageVariableName) override {}
    void setImageFromVariableNameOnImageViewWithVariableName(const QString& imageVariableName, const QString& imageViewVariableName) override {}
    void setImageFromVariableNameOnButtonWithVariableName(const QString& imageVariableName, const QString& buttonVariableName) override {}
    void setCenterContentModeOnVariableNamed(const QString& variableName) override {}
    // The two trailing flags are both bool and convert silently into each other's place, so keep
    // isLayer before hasCustomAnchor as in the interface.
    void setPosition(const QPointF& position, const QString& variableName, bool isLayer, bool hasCustomAnchor) override {}
    void setOpacity(float opacity, const QString& variableName, bool isLayer) override {}
    void setTransformWithXScaleAndYScaleAndZRotation(float xScale, float yScale, float zRotation, const QString& variableName, bool isLayer) override {}
    void setTransformWithXScale(float xScale, float yScale, const QString& variableName, bool isLayer) override {}
    void setTransformWithZRotation(float zRotation, const QString& variableName, bool isLayer) override {}
    void setText(const QString& text, const QString& variableName, bool isLayer) override {}
    void setTextColor(const platform::Color& color, const QString& variableName, bool isLayer) override {}
    void setTextFont(const QString& fontName, double pointSize, const QString& variableName, bool isLayer) override {}
    void setTextAlignment(const ZLTextElement& element, const QString& variableName, bool isLayer) override {}
    // The mask comes before the element in both the names and the flags; the first flag describes
    // the first name.
    void addMask(const QString& maskVariableName, const QString& elementVariableName, bool maskIsLayer, bool elementIsLayer) override {}
    // Child first, then parent, again with the flags in the order of the names.
    void addElementWithName(const QString& childVariableName, const QString& parentVariableName, bool childIsLayer, bool parentIsLayer) override {}
    void addElementToByNameDictionaryWithVariableName(const QString& variableName, const QString& userName, bool isLayer) override {}
    void endSetupIncludesLayers(bool includesLayers, bool includesViews) override {}

    // --- standard animations
    void beginStandardAnimationWithBaseName(const QString& baseName, const QString& userName, bool addCompletionBlock, bool usesAnimationSuffix) override {}
    void addStandardAnimationWithBaseName(const QString& baseName, const QString& addCode, const QString& removeCode, bool addCompletionBlock) override {}
    QString codeForStartingVideo() override { return QString(); }
    QString codeForStoppingVideo() override { return QString(); }
    QString codeForAnimatingViewWithContents(const QString& contents, const QString& methodName) override { return QString(); }
    // This name has two overloads, told apart by a built-in function name or a pair of control
    // points. A derived class that overrides just one hides the other from calls made through the
    // derived type, unless it adds a using declaration.
    QString codeForTimingFunctionDefinitionWithVariableName(const QString& variableName, const QString& builtInFunctionName) override { return QString(); }
    void addTimingFunctionDefinitionWithVariableName(const QString& variableName, const QString& builtInFunctionName) override {}
    QString codeForTimingFunctionDefinitionWithVariableName(const QString& variableName, const QPointF& controlPoint1, const QPointF& controlPoint2) override { return QString(); }
    void addTimingFunctionDefinitionWithVariableName(const QString& variableName, const QPointF& controlPoint1, const QPointF& controlPoint2) override {}
    QString codeForFloatWithName(const QString& variableName, float value) override { return QString(); }
    QString codeForAddingRepresentativeAnimationWithBaseName(const QString& baseName, float durationInSeconds) override { return QString(); }
    QString codeForRemovingRepresentativeAnimationWithBaseName(const QString& baseName) override { return QString(); }
    // autoreverses: none, or a boxed boolean; animationKeySuffix: a null QString for none.
    QString codeForAnimationWithVariableName(const QString& variableName, const QString& keyPath, const QString& duration, const QString& values, const QString& times, const QString& timingFunctions, std::optional<bool> autoreverses, bool repeatForever, const QString& animationKey, const QString& animationKeySuffix, const QString& elementUserName, bool isSingleElement, bool isLayer) override { return QString(); }
    QString codeForRemovingAnimationWithKey(const QString& animationKey, const QString& elementName, bool isLayer) override { return QString(); }
    QString codeForPropertySetterString(const QString& statement) override { return QString(); }
    QString codeForBoxedNumber(float value) override { return QString(); }
    QString codeForImageRefWithName(const QString& imageFileName) override { return QString(); }
    QString codeForPropertySetter(const QString& target, const QString& arrayString) override { return QString(); }

    // --- end of the class and results
    void addAnimationDidStopMethod() override {}
    void addRemoveAllAnimationsMethodWithBaseMethodNames(const QStringList& baseMethodNames, bool stopVideo) override {}
    void endClassDefinition() override {}
    // File name -> file text; empty for none.
    std::map<QString, QString> fileContentsByName() override { return {}; }
    // The buffers that receive frame-sliced declarations and code; null for none.
    QString* headerStringForFrameSlicedAnimations() override { return nullptr; }
    // Null here, so a caller must test the pointer before writing through it.
    QString* implementationStringForFrameSlicedAnimations() override { return nullptr; }


    QString projectRootName() const override { return m_projectRootName; }
    // The name is kept exactly as given. Class names are computed on demand and follow a change at
    // once, but text already in the buffer keeps the old name.
    void setProjectRootName(const QString& name) override { m_projectRootName = name; }
    // The root name and "View"; none without a root name.
    QString generatedClassName() const override;
    // "_<root name>PassthroughView".
    QString passthroughClassname() const override;
    bool generateForMac() const override { return m_generateForMac; }
    // Changing the target does not touch text already appended, so set it before the first
    // operation whose output depends on it.
    void setGenerateForMac(bool generateForMac) override { m_generateForMac = generateForMac; }
    bool isQBPPuppet() const override { return m_isQBPPuppet; }
    void setIsQBPPuppet(bool isPuppet) override { m_isQBPPuppet = isPuppet; }

    // Refers to the live buffer, not a snapshot: later appends show through the reference. Copy
    // the string to keep an earlier state.
    const QString& codeStr() const { return m_codeStr; }
    // Replaces everything collected so far, and later appends continue after the new text. With
    // "ab" in the buffer, setCodeStr("x") followed by addNewline() leaves "x\n".
    void setCodeStr(const QString& code) { m_codeStr = code; }


protected:
    // Adds the text verbatim, with no line feed or indentation of its own. A null string changes
    // nothing, so appending the result of a codeFor default is harmless.
    void append(const QString& text) { m_codeStr.append(text); }

    bool m_generateForMac = false;
    bool m_isQBPPuppet = false;
    QString m_codeStr;
    // Null means not set, which is different from empty: generatedClassName tests isNull, so an
    // empty but non-null root passes the test and yields "View", while "Intro" yields "IntroView".
    QString m_projectRootName;
};
