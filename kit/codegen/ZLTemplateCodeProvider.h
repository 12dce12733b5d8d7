/*
 * Turns a sequence of calls into the source text of one class. Calls that return nothing leave
 * their result in buffers the object keeps, while the codeFor calls hand text back for the caller
 * to place. Since text is appended, the order of calls becomes the order of the output: imports,
 * an optional button protocol, the class, its setup, its animations and the closing, after which
 * fileContentsByName gives the files.
 */
#pragma once
// The language provider of every dialect: each operation chooses its template rows by flags
// and fills them with typed arguments (ZLCodeTemplateTable), so the languages differ only in
// their dialect record and their rows. Objective-C writes a header "<class>.h" and an
// implementation "<class>.m"; Swift writes one "<class>.swift".
#include "kit/codegen/ZLCocoaLanguageProvider.h"
#include "kit/codegen/ZLCodeDialect.h"
#include "kit/codegen/ZLCodeTemplateTable.h"

// An object holds the half-built output as well as its language, so it serves one generated class
// at a time: interleaving the calls for two classes would mix their text in the same buffers.
class ZLTemplateCodeProvider : public ZLCocoaLanguageProvider {
public:
    explicit ZLTemplateCodeProvider(ZLCodeLanguage language);

    // The dialect of the provider's language on the current platform.
    const ZLCodeDialect& dialect() const;
    ZLCodeLanguage language() const { return m_language; }

    // Gives a reference to the live header text, not a snapshot: copy it if the state before
    // further calls matters. setCodeStr_H replaces the whole text, whereas write() adds to it.
    const QString& codeStr_H() const { return m_codeStr_H; }
    void setCodeStr_H(const QString& code) { m_codeStr_H = code; }

    void addTopComments() override;
    void beginImports() override;
    void addFrameworkDependency(const QString& framework) override;
    void addPassthroughViewDeclaration() override;
    void addClassDependency(const QString& className) override;
    void endImports() override;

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
    // No background and a fully transparent one are different inputs: the first is an empty
    // optional, the second a colour with alpha 0.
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
    // Has no layer flag, so a caller that may be holding a layer must use the two-argument
    // overload, which emits nothing for layers.
    void setCenterContentModeOnVariableNamed(const QString& variableName) override;
    // A layer's image is not centred by a content mode: layers get nothing.
    void setCenterContentModeOnVariableNamed(const QString& variableName, bool isLayer);
    // In Core Animation a position is the place of the anchor point, not of a corner. With anchor
    // (0.5, 0.5) a 100 by 40 layer at (200, 100) has its origin at (150, 80); with anchor (0, 0)
    // the same position puts the origin at (200, 100).
    void setPosition(const QPointF& position, const QString& variableName, bool isLayer, bool hasCustomAnchor) override;
    void setOpacity(float opacity, const QString& variableName, bool isLayer) override;
    // Scale and rotation come in one call because a view or layer has a single transform:
    // assigning a scale and then a rotation separately would leave just the rotation.
    void setTransformWithXScaleAndYScaleAndZRotation(float xScale, float yScale, float zRotation,
                                                     const QString& variableName, bool isLayer) override;
    void setTransformWithXScale(float xScale, float yScale, const QString& variableName, bool isLayer) override;
    void setTransformWithZRotation(float zRotation, const QString& variableName, bool isLayer) override;
    void setText(const QString& text, const QString& variableName, bool isLayer) override;
    void setTextColor(const platform::Color& color, const QString& variableName, bool isLayer) override;
    void setTextFont(const QString& fontName, double pointSize, const QString& variableName, bool isLayer) override;
    void setTextAlignment(const ZLTextElement& element, const QString& variableName, bool isLayer) override;
    // Mask and element can each be a view or a layer, so the two flags are independent and follow
    // the order of the names. Both names are plain strings: swapping them still compiles.
    void addMask(const QString& maskVariableName, const QString& elementVariableName, bool maskIsLayer,
                 bool elementIsLayer) override;
    void addElementWithName(const QString& childVariableName, const QString& parentVariableName, bool childIsLayer,
                            bool parentIsLayer) override;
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
    // Two control points are enough because a Core Animation timing curve starts at (0, 0) and
    // ends at (1, 1): points (0.42, 0) and (1, 1), for example, give the ease-in curve.
    QString codeForTimingFunctionDefinitionWithVariableName(const QString& variableName, const QPointF& controlPoint1,
                                                            const QPointF& controlPoint2) override;
    void addTimingFunctionDefinitionWithVariableName(const QString& variableName, const QPointF& controlPoint1,
                                                     const QPointF& controlPoint2) override;
    QString codeForFloatWithName(const QString& variableName, float value) override;
    QString codeForAddingRepresentativeAnimationWithBaseName(const QString& baseName, float durationInSeconds) override;
    QString codeForRemovingRepresentativeAnimationWithBaseName(const QString& baseName) override;
    // duration, values, times and timingFunctions are source text, so a variable's name fits as
    // well as a literal. A keyframe animation needs as many times as values and one timing
    // function fewer: 3, 3 and 2. autoreverses has three states, since an empty optional is
    // distinct from false.
    QString codeForAnimationWithVariableName(const QString& variableName, const QString& keyPath,
                                             const QString& duration, const QString& values, const QString& times,
                                             const QString& timingFunctions, std::optional<bool> autoreverses,
                                             bool repeatForever, const QString& animationKey,
                                             const QString& animationKeySuffix, const QString& elementUserName,
                                             bool isSingleElement, bool isLayer) override;
    // Core Animation finds an animation by its exact key. The adding call takes key and suffix
    // apart, while this one takes a single string.
    QString codeForRemovingAnimationWithKey(const QString& animationKey, const QString& elementName, bool isLayer) override;
    QString codeForPropertySetterString(const QString& statement) override;
    QString codeForBoxedNumber(float value) override;
    QString codeForImageRefWithName(const QString& imageFileName) override;
    QString codeForPropertySetter(const QString& target, const QString& arrayString) override;

    void addAnimationDidStopMethod() override;
    void addRemoveAllAnimationsMethodWithBaseMethodNames(const QStringList& baseMethodNames, bool stopVideo) override;
    void endClassDefinition() override;
    // The map sorts by file name, so for a class Foo in Objective-C "Foo.h" comes before "Foo.m".
    std::map<QString, QString> fileContentsByName() override;
    QString* headerStringForFrameSlicedAnimations() override;
    QString* implementationStringForFrameSlicedAnimations() override;

    // The value type of a key path's values in Swift ("Float"; "CGImage" or "NSImage" for
    // contents); none for other key paths and in Objective-C.
    QString valuesFormatStringForKeyPath(const QString& keyPath) const;

private:
    using Code = ZLCodeTemplate::Code;
    // Appends the operation's text to the implementation and header buffers.
    void write(ZLCodeOp op, uint32_t flags = 0, std::initializer_list<Code> arguments = {});
    // Being const, it leaves the object's buffers as they are and suits text that the caller
    // places; write() is for output in sequence. The argument list refers to temporaries of the
    // call, so it must not be kept.
    QString text(ZLCodeOp op, uint32_t flags = 0, std::initializer_list<Code> arguments = {}) const;
    // Any language other than Objective-C counts as having no header, and a newly added one would
    // too unless this test changes.
    bool writesHeader() const { return m_language == ZLCodeLanguage::ObjectiveC; }

    ZLCodeLanguage m_language;
    QString m_codeStr_H;
    // Both flags start false and live as long as the object, so a value set during one call is
    // still seen by later ones.
    bool m_declaresViews = false;
    bool m_declaresLayers = false;
};
