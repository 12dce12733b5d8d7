#pragma once
// Turns a project's animations into the source of one view class (Objective-C header and
// implementation, or one Swift file; iOS or macOS) that rebuilds the canvas's element tree and
// plays each animation with keyframe animations. The generator decides what is emitted and in
// which order; a language provider writes the text.
//
// A run renames elements (the "_layer" and "<recordable>" endings, given back at the end) and
// pins timelines to their animation's duration, so it works on an export copy of the project
// (ZLExportCopy): setProject() takes one on the calling (main) thread, or the caller hands one
// over with setExportCopy(). Elements and animations passed in are looked up in the copy by
// identifier. One run per generator.
#include "kit/codegen/ZLAnimationExportBundle.h"
#include "kit/codegen/ZLCodeDialect.h"
#include "kit/codegen/ZLCodeElementType.h"
#include "kit/codegen/ZLLanguageCodeProvider.h"
#include "kit/timelines/ZLEasingMode.h"
#include "kit/timelines/ZLExportCopy.h"
#include "kit/timelines/ZLKeyedPropertyType.h"

#include <QHash>
#include <QPointF>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

class ZLAnimation;
class ZLElement;
class ZLKeyedPropertyTimeline;
class ZLProject;

class ZLProjectCodeGenerator {
public:
    using ElementPtr = std::shared_ptr<ZLElement>;
    using AnimationPtr = std::shared_ptr<ZLAnimation>;
    using TimelinePtr = std::shared_ptr<ZLKeyedPropertyTimeline>;
    using BundlePtr = std::shared_ptr<ZLAnimationExportBundle>;

    ZLProjectCodeGenerator();

    // --- options (set them before generating)
    // Takes an export copy of the project (call on the main thread); none clears it.
    void setProject(const std::shared_ptr<ZLProject>& project);
    void setExportCopy(const ZLExportCopy& copy);
    // The project the run works on: the export copy.
    std::shared_ptr<ZLProject> project() const;
    void setGenerateForMac(bool generateForMac) { m_generateForMac = generateForMac; }
    bool generateForMac() const { return m_generateForMac; }
    void setClipsCanvas(bool clipsCanvas) { m_clipsCanvas = clipsCanvas; }
    bool clipsCanvas() const { return m_clipsCanvas; }
    void setExportAsSwift(bool exportAsSwift) { m_exportAsSwift = exportAsSwift; }
    bool exportAsSwift() const { return m_exportAsSwift; }
    void setAddAnimationSuffix(bool addAnimationSuffix) { m_addAnimationSuffix = addAnimationSuffix; }
    bool addAnimationSuffix() const { return m_addAnimationSuffix; }
    // Told the fraction of a file run done before each of its steps; answering false stops the
    // run, which then gives no files (a job's progress and cancel).
    using StepObserver = std::function<bool(float fraction)>;
    void setStepObserver(StepObserver observer) { m_stepObserver = std::move(observer); }

    // --- generation
    // The source files of all the project's animations (sorted by name), with the canvas as root.
    std::map<QString, QString> exportFileContentsByName();
    std::map<QString, QString> exportFilesWithAnimations(const std::vector<AnimationPtr>& animations);
    std::map<QString, QString> exportFilesForRootElement(const ElementPtr& root, const std::vector<AnimationPtr>& animations);
    // One method that animates one element with one animation (Swift/ObjC by the options). Reads
    // only; works on any project.
    QString codeToAnimateElement(const ElementPtr& element, const AnimationPtr& animation);
    QString codeToAnimateTimeline(const TimelinePtr& timeline, const ElementPtr& element, const AnimationPtr& animation);

    // --- identifiers
    // The dialect of the options (language and platform).
    const ZLCodeDialect& dialect() const { return ZLCodeDialect::forTarget(m_exportAsSwift, m_generateForMac); }
    // Letters, marks and digits of the name in camel case ("img" in front for images); "var"
    // for a name without any; "_" before a leading digit or mark; numbered (x, x2, x22) while
    // `taken` holds it. Keywords are the dialect's business (ZLCodeDialect::identifierFromName).
    static QString codeFriendlyNameFromName(const QString& name, const QSet<QString>* taken, const QString& suffix,
                                            bool isImage);
    static QString codeFriendlyNameFromName(const QString& name, const QSet<QString>* taken)
    {
        return codeFriendlyNameFromName(name, taken, QString(), false);
    }

    // --- kind map and variable names
    void createElementTypeMap();
    void addElementToElementTypeDictionary(const ElementPtr& element);
    void buildElementCodeVariableNamesMap();
    bool elementTypeIsLayer(const ElementPtr& element) const;
    bool elementTypeIsLayerNamed(const QString& name) const;

    // --- export bundles
    void createAnimationsBaseNameMapForAnimations(const std::vector<AnimationPtr>& animations);
    void createAnimationExportBundlesForAnimations(const std::vector<AnimationPtr>& animations);
    BundlePtr generateCodeBundleForAnimation(const AnimationPtr& animation);
    QString baseMethodNameFromSpecialNameComponents(const QStringList& components);

    // --- element set-up code
    void addImports();
    void beginClassDefinition();
    void addLayoutSubelements();
    void addSetupForTopLevelElements(const std::vector<ElementPtr>& elements);
    void addCodeForCreatingElement(const ElementPtr& element);
    void appendSettingOfImageWithFileName(const QString& fileName, const ElementPtr& element);
    void appendSettingOfPosition(const QPointF& position, const ElementPtr& element, const QString& variableName);
    void appendSettingOfOpacity(float opacity, const ElementPtr& element, const QString& variableName);

    // --- standard animation code
    void addStandardAnimations();
    void generateImplmentationCodeForStandardAnimation(const BundlePtr& bundle);
    QString generateCodeForAnimatingTimeline(const TimelinePtr& timeline, const BundlePtr& bundle,
                                             const QString& animationVariableName, const ElementPtr& element,
                                             const QString& animationKey, bool isSingleElement);
    void populateValues(QString& values, QString& times, QString& timingFunctions, const TimelinePtr& timeline);
    void appendKeyframe(QString& values, QString& times, QString& timingFunctions, const QVariant& value,
                        ZLKeyedPropertyType type, float fractionalTime, ZLPropertyKeyframeEasingMode easing,
                        bool isFirstValue, bool isLastValue);
    QString animationVariableNameForTimeline(const TimelinePtr& timeline, const QString& layerVariableName) const;
    QString animationKeyForTimeline(const TimelinePtr& timeline, const AnimationPtr& animation) const;
    static QString animationQualifierForPropertyType(ZLKeyedPropertyType type);
    static QString animationKeyPathForPropertyType(ZLKeyedPropertyType type);
    // For each keyframe of a children-order timeline (in time order), each child's place in it.
    using ChildStackingIndexes = std::vector<QHash<QString, qsizetype>>;
    static ChildStackingIndexes childStackingIndexes(const ZLKeyedPropertyTimeline& parentTimeline);
    static TimelinePtr zPositionTimelineForChildElement(const ElementPtr& child, const TimelinePtr& parentTimeline,
                                                       const ChildStackingIndexes& stacking, const AnimationPtr& animation);
    static QString timingFunctionVariableNameForEasingMode(ZLPropertyKeyframeEasingMode mode);
    // Null for the modes with control points (4 to 6).
    static QString timingFunctionBuiltInNameForEasingMode(ZLPropertyKeyframeEasingMode mode);
    void addDefinitionCodeForTimingFunctionsWithEasingModes(const std::set<ZLPropertyKeyframeEasingMode>& modes);
    QString codeForDefinitionCodeForTimingFunctionsWithEasingModes(const std::set<ZLPropertyKeyframeEasingMode>& modes);

    // --- buttons and reversed animations
    void prepareForButtonsDelegate();
    void appendButtonsDelegateDefinition();
    void appendButtonsDelegateProperty();
    void appendButtonTargetActionWithCodeVarName(const QString& buttonVariableName);
    void appendButtonsPassAlongMethods();
    static QString delegateMethodNameFromButtonCodeName(const QString& buttonVariableName);
    static QString actionMethodNameFromButtonCodeName(const QString& buttonVariableName);
    void addReversedAnimations();
    void logElementTypesByName() const;

    // --- frame-sliced animations
    void prepareForSlicedAnimationExport();
    void categorizeTimeline(const TimelinePtr& timeline, ZLAnimationExportBundle& bundle);
    void appendStructDefinitionAndValuesArrayForSlicedAnimations();
    void appendStructDefinitionAndValuesArrayForSlicedAnimationsToHeaderCodeStr(QString& header);
    void appendStructMemberForTimeline(const TimelinePtr& timeline, QString& header);
    void appendSlicedApplyFrameMethodsForSlicedAnimations();
    void appendSlicedApplyFrameMethodsForSlicedAnimationToHeaderCodeStr(QString& header, QString& implementation);
    void appendStructValuesArrayForSlicedAnimations();
    void appendStructValuesArrayForSlicedAnimationsToImplementationCodeStr(QString& implementation);
    QString generateCodeToApplyFrameSlicedValuesWithAnimation(const ZLAnimationExportBundle& bundle, bool nonChangingTimelines);
    QString generateCodeToAnimateForPlaybackWithAnimation(const ZLAnimationExportBundle& bundle);
    QString generateStructValueForTimeline(const TimelinePtr& timeline, int32_t timeInMS) const;
    QString structVariableNameFromTimeline(const TimelinePtr& timeline) const;
    static QString frameSlicedPlaybackAnimationKeyPathForPropertyType(ZLKeyedPropertyType type);

    // --- state after a run (read by tests and diagnostics)
    const QSet<QString>& customElementTypes() const { return m_customElementTypes; }
    const QHash<QString, QString>& originalElementNameByIdentifier() const { return m_originalElementNameByIdentifier; }
    const QStringList& animationBaseMethodNamesUsingCompletionBlock() const { return m_animationBaseMethodNamesUsingCompletionBlock; }
    ZLLanguageCodeProvider* languageProvider() const { return m_languageProvider.get(); }
    bool isQBPPuppetView() const { return m_isQBPPuppetView; }
    const QHash<QString, QString>& codeVariableNamesByElementName() const { return m_codeVariableNamesByElementName; }
    const QHash<QString, QString>& imageVariableNamesByImageFileName() const { return m_imageVariableNamesByImageFileName; }
    const QHash<QString, QString>& imageFileNameByIdentifier() const { return m_imageFileNameByIdentifier; }
    const QHash<QString, ZLCodeElementType>& elementTypeByName() const { return m_elementTypeByName; }
    const QHash<QString, QString>& baseMethodNameByAnimationName() const { return m_baseMethodNameByAnimationName; }
    const std::vector<BundlePtr>& singleFrameAnimationExportBundles() const { return m_singleFrameAnimationExportBundles; }
    const std::vector<BundlePtr>& standardAnimationExportBundles() const { return m_standardAnimationExportBundles; }
    const std::vector<BundlePtr>& reversedAnimationExportBundles() const { return m_reversedAnimationExportBundles; }
    const std::vector<BundlePtr>& frameSlicedAnimationExportBundles() const { return m_frameSlicedAnimationExportBundles; }
    const std::vector<BundlePtr>& pngGeneratorAnimationExportBundles() const { return m_pngGeneratorAnimationExportBundles; }
    bool useButtonDelegate() const { return m_useButtonDelegate; }
    const QStringList& buttonElementNames() const { return m_buttonElementNames; }
    const QString& buttonDelegateType() const { return m_buttonDelegateType; }
    const QString& buttonDelegatePropertyName() const { return m_buttonDelegatePropertyName; }
    const QStringList& buttonElementCodeVarNames() const { return m_buttonElementCodeVarNames; }
    bool hasAtLeastOneLayer() const { return m_hasAtLeastOneLayer; }
    bool hasAtLeastOneView() const { return m_hasAtLeastOneView; }
    const std::set<ZLPropertyKeyframeEasingMode>& easingModesNeeded() const { return m_easingModesNeeded; }

    static const QPointF kDefaultAnchorPoint;
    static constexpr double kDefaultOpacity = 1.0;

private:
    std::unique_ptr<ZLLanguageCodeProvider> makeProvider() const;
    ElementPtr elementInCopy(const ElementPtr& element) const;
    AnimationPtr animationInCopy(const AnimationPtr& animation) const;
    // The elements of the root's walk (masks right after their element), the order in which
    // names, bundles and set-up are visited wherever the model leaves the order open.
    std::vector<ElementPtr> elementsInTreeOrder() const;
    // Per element (by identifier, so elements that share a name stay apart): its variable,
    // its key in the by-name tables and its kind.
    QString variableNameOfElement(const ElementPtr& element) const;
    QString dictionaryNameOfElement(const ElementPtr& element) const;
    QString dictionaryKeyForElement(const ElementPtr& element, ZLKeyedPropertyType type) const;
    ZLCodeElementType elementTypeOf(const ElementPtr& element) const;
    // The element's own object (not its containers) is a layer.
    bool objectIsLayer(const ElementPtr& element) const;
    void buildDictionaryNames();
    void setupCodeForImage(const ElementPtr& element);
    void pinTimelinesToDuration(const ZLAnimationExportBundle& bundle);
    QString codeForStandardAnimationTimelines(const ZLAnimationExportBundle& bundle, const BundlePtr& bundlePtr,
                                              QString& removeCode);
    void applyFrameSlicedTransformAndCenter(QString& code, const ZLAnimationExportBundle& bundle, const ElementPtr& element,
                                            const std::vector<TimelinePtr>& timelines, bool nonChanging);

    std::optional<ZLExportCopy> m_exportCopy;
    ElementPtr m_rootElement;

    QSet<QString> m_customElementTypes;
    QHash<QString, QString> m_originalElementNameByIdentifier;
    QStringList m_animationBaseMethodNamesUsingCompletionBlock;
    std::unique_ptr<ZLLanguageCodeProvider> m_languageProvider;
    bool m_generateForMac = false;
    bool m_clipsCanvas = false;
    bool m_exportAsSwift = false;
    bool m_addAnimationSuffix = false;
    StepObserver m_stepObserver;
    std::set<ZLPropertyKeyframeEasingMode> m_easingModesNeeded;
    bool m_isQBPPuppetView = false;
    QHash<QString, QString> m_codeVariableNamesByElementName;
    QHash<QString, QString> m_imageVariableNamesByImageFileName;
    QHash<QString, QString> m_imageFileNameByIdentifier;
    QHash<QString, ZLCodeElementType> m_elementTypeByName;
    QHash<QString, QString> m_baseMethodNameByAnimationName;
    std::vector<BundlePtr> m_singleFrameAnimationExportBundles;
    std::vector<BundlePtr> m_standardAnimationExportBundles;
    std::vector<BundlePtr> m_reversedAnimationExportBundles;
    std::vector<BundlePtr> m_frameSlicedAnimationExportBundles;
    std::vector<BundlePtr> m_pngGeneratorAnimationExportBundles;
    bool m_useButtonDelegate = false;
    QStringList m_buttonElementNames;
    QString m_buttonDelegateType;
    QString m_buttonDelegatePropertyName;
    QStringList m_buttonElementCodeVarNames;
    bool m_hasAtLeastOneLayer = false;
    bool m_hasAtLeastOneView = false;
    QHash<QString, ElementPtr> m_allCurrentElementsByIdentifier;
    QHash<QString, QString> m_variableNameByElementIdentifier;
    QHash<QString, QString> m_dictionaryNameByElementIdentifier;
    QHash<QString, ZLCodeElementType> m_elementTypeByElementIdentifier;
    // Every identifier the set-up method declares (elements and images), one name space per file.
    QSet<QString> m_fileIdentifiers;
    // The variables of the buttons, in the order of buttonElementNames.
    QStringList m_buttonElementVariables;
};
