/*
 * Declares the steps of writing one view class, from top comments and imports through set-up and
 * animations to the finished files. The calls share state by name: a variable declared in one call
 * is referred to by its name in later ones, and a user name stored in the by-name dictionary is
 * the key under which animations find their element. Begin and end calls bracket the text between
 * them, so they must be paired and kept in order. Pieces returned by codeFor operations reach a
 * file only when the caller passes them on, for example as the add and remove code of a standard
 * animation.
 */
#pragma once
// The operations through which the code generator writes target-language text. The generator
// decides what is emitted and in which order; a provider appends the text of each construct to
// its buffers and finally hands back the generated files by name. Operations named add*,
// begin*, end* and set* append; codeFor* operations return text and append nothing. A
// returned null QString stands for "no text".
#include "platform/graphics/Color.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <map>
#include <optional>

// Used only by reference below, so a forward declaration is enough.
class ZLTextElement;

// Apart from the destructor every operation is pure virtual, so a concrete provider must match
// each signature exactly. The flag for the completion blocks table is passed both to the class
// definition and to the set-up; the two must agree, since one declares the table and the other
// creates it.
class ZLLanguageCodeProvider {
public:
    // Lets a provider be deleted through a pointer to this interface.
    virtual ~ZLLanguageCodeProvider() = default;

    // --- file framing and imports
    virtual void addTopComments() = 0;
    // Framework and class dependencies belong between this call and endImports.
    virtual void beginImports() = 0;
    virtual void addFrameworkDependency(const QString& framework) = 0;
    virtual void addPassthroughViewDeclaration() = 0;
    virtual void addClassDependency(const QString& className) = 0;
    virtual void endImports() = 0;

    // --- button delegate
    virtual void beginButtonDelegateDefinitionWithName(const QString& protocolName) = 0;
    // Belongs between the begin and end calls of the protocol.
    virtual void addButtonDelegateMethodWithName(const QString& methodName, const QString& buttonParameterName) = 0;
    virtual void endButtonDelegateDefinition() = 0;

    // --- class definition
    virtual void beginClassDefinitionWithSuperName(const QString& superName, bool useCompletionBlocksTable) = 0;
    virtual void addButtonDelegatePropertyWithType(const QString& protocolName, const QString& propertyName) = 0;
    // Takes the same action method name as addButtonPassAlongMethodNamed: this call connects the
    // button to the method, the other one writes the method.
    virtual void addSelfAsTargetAndAction(const QString& actionMethodName, const QString& buttonVariableName) = 0;
    virtual void addButtonPassAlongMethodNamed(const QString& actionMethodName, const QString& delegatePropertyName,
                                               const QString& buttonCodeName, const QString& delegateMethodName) = 0;
    virtual void addFlippedViewMethod() = 0;
    virtual void addViewsByNameProperty() = 0;
    virtual void addLayersByNameProperty() = 0;
    virtual void addVideoPlayerProperty() = 0;
    // The canvas size becomes the default size of a view created without a frame.
    virtual void addInitializersForViewWithCanvasSize(const QSizeF& canvasSize) = 0;
    virtual void addCodeMarkWithName(const QString& title) = 0;
    virtual void addLayoutSubelements() = 0;

    // --- set-up of the hierarchy
    virtual void beginSetupAndUseCompletionBlocksTable(bool useTable) = 0;
    // Takes the same three flags as the appending form below, but returns the text for use outside
    // the provider's own buffers.
    virtual QString codeForLocalSetupVariablesIncludesLayer(bool includesLayers, bool includesViews, bool usesBundle) = 0;
    virtual void addLocalSetupVariablesIncludesLayer(bool includesLayers, bool includesViews, bool usesBundle) = 0;
    // An optional without a value means that the canvas has no background colour.
    virtual void addScalingContainerWithSize(const QSizeF& canvasSize, bool canvasIsLayer, bool clippedToBounds,
                                             const std::optional<platform::Color>& backgroundColor) = 0;
    virtual void addVideoPlayerWithName(const QString& resourceName) = 0;
    virtual void addNewline() = 0;
    virtual void addLayerWithVariableName(const QString& variableName, const QString& elementName) = 0;
    virtual void addVariableWithName(const QString& variableName, const QString& type) = 0;
    virtual void addCustomButtonVariableWithName(const QString& variableName) = 0;
    virtual void setWantsLayer(bool wantsLayer, const QString& variableName) = 0;
    // The frame sets place and size together; bounds with position, and an anchor where needed,
    // set them separately.
    virtual void setFrameWithRect(const QRectF& rect, const QString& variableName) = 0;
    virtual void setBoundsWithSize(const QSizeF& size, const QString& variableName) = 0;
    virtual void setAnchor(const QPointF& anchor, const QString& variableName, bool isLayer) = 0;
    // Must come before the calls that show the image, because they refer to it by this variable
    // name.
    virtual void addImageVariableWithName(const QString& imageVariableName, const QString& imageFileName) = 0;
    virtual void setLayerContents(const QString& layerVariableName, const QString& imageVariableName) = 0;
    virtual void setImageFromVariableNameOnImageViewWithVariableName(const QString& imageVariableName,
                                                                     const QString& imageViewVariableName) = 0;
    virtual void setImageFromVariableNameOnButtonWithVariableName(const QString& imageVariableName,
                                                                  const QString& buttonVariableName) = 0;
    virtual void setCenterContentModeOnVariableNamed(const QString& variableName) = 0;
    // hasCustomAnchor lets a provider choose another property for a view whose anchor was moved
    // from its centre.
    virtual void setPosition(const QPointF& position, const QString& variableName, bool isLayer, bool hasCustomAnchor) = 0;
    virtual void setOpacity(float opacity, const QString& variableName, bool isLayer) = 0;
    // Use this for scale and rotation together. The two narrower operations below each assign the
    // whole transform, so calling both on one variable would leave only the later one in effect.
    virtual void setTransformWithXScaleAndYScaleAndZRotation(float xScale, float yScale, float zRotation,
                                                             const QString& variableName, bool isLayer) = 0;
    virtual void setTransformWithXScale(float xScale, float yScale, const QString& variableName, bool isLayer) = 0;
    // The Objective-C text passes the angle on to Core Animation or Core Graphics unchanged, so it
    // is in radians.
    virtual void setTransformWithZRotation(float zRotation, const QString& variableName, bool isLayer) = 0;
    virtual void setText(const QString& text, const QString& variableName, bool isLayer) = 0;
    virtual void setTextColor(const platform::Color& color, const QString& variableName, bool isLayer) = 0;
    virtual void setTextFont(const QString& fontName, double pointSize, const QString& variableName, bool isLayer) = 0;
    // Takes the text element itself, not an alignment value, so the provider reads what it needs
    // from it.
    virtual void setTextAlignment(const ZLTextElement& element, const QString& variableName, bool isLayer) = 0;
    // The mask (or child) and the element it masks (or its parent) are each a layer or a view.
    virtual void addMask(const QString& maskVariableName, const QString& elementVariableName, bool maskIsLayer,
                         bool elementIsLayer) = 0;
    // Child and parent flags are separate because a layer can go into a view's layer as well as
    // into another layer.
    virtual void addElementWithName(const QString& childVariableName, const QString& parentVariableName,
                                    bool childIsLayer, bool parentIsLayer) = 0;
    // userName is the lookup key used by the generated animation code, so it must be the same name
    // given to the animation operations.
    virtual void addElementToByNameDictionaryWithVariableName(const QString& variableName, const QString& userName,
                                                              bool isLayer) = 0;
    // Publishes the local dictionaries; the flags must match those given when the local variables
    // were written.
    virtual void endSetupIncludesLayers(bool includesLayers, bool includesViews) = 0;

    // --- standard animations
    virtual void beginStandardAnimationWithBaseName(const QString& baseName, const QString& userName,
                                                    bool addCompletionBlock, bool usesAnimationSuffix) = 0;
    // Follows beginStandardAnimationWithBaseName for the same base name: addCode fills the method
    // left open there, and removeCode becomes the body of the matching remove method.
    virtual void addStandardAnimationWithBaseName(const QString& baseName, const QString& addCode,
                                                  const QString& removeCode, bool addCompletionBlock) = 0;
    virtual QString codeForStartingVideo() = 0;
    virtual QString codeForStoppingVideo() = 0;
    virtual QString codeForAnimatingViewWithContents(const QString& contents, const QString& methodName) = 0;
    // This overload names a built-in curve; the one with two points describes a cubic Bézier curve
    // by its control points.
    virtual QString codeForTimingFunctionDefinitionWithVariableName(const QString& variableName,
                                                                    const QString& builtInFunctionName) = 0;
    virtual void addTimingFunctionDefinitionWithVariableName(const QString& variableName,
                                                             const QString& builtInFunctionName) = 0;
    virtual QString codeForTimingFunctionDefinitionWithVariableName(const QString& variableName,
                                                                    const QPointF& controlPoint1,
                                                                    const QPointF& controlPoint2) = 0;
    virtual void addTimingFunctionDefinitionWithVariableName(const QString& variableName, const QPointF& controlPoint1,
                                                             const QPointF& controlPoint2) = 0;
    virtual QString codeForFloatWithName(const QString& variableName, float value) = 0;
    // The base name is also the animation's key, so the removing operation and the remove-all
    // method must be given the same one.
    virtual QString codeForAddingRepresentativeAnimationWithBaseName(const QString& baseName, float durationInSeconds) = 0;
    virtual QString codeForRemovingRepresentativeAnimationWithBaseName(const QString& baseName) = 0;
    // autoreverses: none, or a boxed boolean; animationKeySuffix: a null QString for none.
    virtual QString codeForAnimationWithVariableName(const QString& variableName, const QString& keyPath,
                                                     const QString& duration, const QString& values,
                                                     const QString& times, const QString& timingFunctions,
                                                     std::optional<bool> autoreverses, bool repeatForever,
                                                     const QString& animationKey, const QString& animationKeySuffix,
                                                     const QString& elementUserName, bool isSingleElement,
                                                     bool isLayer) = 0;
    // Needs the key under which the animation was added; with another key nothing is removed.
    virtual QString codeForRemovingAnimationWithKey(const QString& animationKey, const QString& elementName, bool isLayer) = 0;
    virtual QString codeForPropertySetterString(const QString& statement) = 0;
    virtual QString codeForBoxedNumber(float value) = 0;
    virtual QString codeForImageRefWithName(const QString& imageFileName) = 0;
    virtual QString codeForPropertySetter(const QString& target, const QString& arrayString) = 0;

    // --- end of the class and results
    virtual void addAnimationDidStopMethod() = 0;
    // The names are those of the representative animations, which sit on the view itself and not
    // on one of its elements.
    virtual void addRemoveAllAnimationsMethodWithBaseMethodNames(const QStringList& baseMethodNames, bool stopVideo) = 0;
    virtual void endClassDefinition() = 0;
    // File name -> file text; empty for none.
    virtual std::map<QString, QString> fileContentsByName() = 0;
    // The buffers that receive frame-sliced declarations and code; null for none.
    virtual QString* headerStringForFrameSlicedAnimations() = 0;
    // Text appended through this pointer lands at the current end of the buffer, so its place
    // depends on which operations ran before.
    virtual QString* implementationStringForFrameSlicedAnimations() = 0;

    // --- properties
    virtual QString projectRootName() const = 0;
    virtual void setProjectRootName(const QString& name) = 0;
    virtual QString generatedClassName() const = 0;
    virtual QString passthroughClassname() const = 0;
    virtual bool generateForMac() const = 0;
    // Set this before writing any text: the choice between AppKit and UIKit is made call by call,
    // and a change halfway would mix both in one class.
    virtual void setGenerateForMac(bool generateForMac) = 0;
    virtual bool isQBPPuppet() const = 0;
    virtual void setIsQBPPuppet(bool isPuppet) = 0;
};
