/*
 * Turns a project's animations into the source files of one Objective-C or Swift class, and also
 * builds a code snippet for a single element. An export maps the requested root and animations
 * into the held export copy, then sorts the elements into views, layers and text. It next assigns
 * variable and dictionary names and has the language provider emit the class in a fixed sequence
 * of steps. The kind and name tables are members refilled by an export, so lookups by element
 * depend on the last run. A project or export copy has to be set first, otherwise an export
 * returns an empty map.
 */
#include "kit/codegen/ZLProjectCodeGenerator.h"

#include "kit/codegen/ZLCodePropertyTable.h"
#include "kit/codegen/ZLCodeTemplate.h"
#include "kit/codegen/ZLObjCCodeProvider.h"
#include "kit/codegen/ZLProjectExportCopier.h"
#include "kit/codegen/ZLSwiftCodeProvider.h"
#include "kit/document/ZaltroDocument.h"
#include "kit/model/ZLAnimationsManager.h"
#include "kit/model/ZLCanvasElement.h"
#include "kit/model/ZLElement.h"
#include "kit/model/ZLImageElement.h"
#include "kit/model/ZLProject.h"
#include "kit/timelines/ZLAnimation.h"
#include "kit/timelines/ZLElementTimelines.h"
#include "kit/timelines/ZLKeyedPropertyTimeline.h"
#include "kit/utilities/ZLStringExtensions.h"
#include "platform/foundation/Strings.h"
#include "platform/foundation/Cancellation.h"

const QPointF ZLProjectCodeGenerator::kDefaultAnchorPoint(0.5, 0.5);

ZLProjectCodeGenerator::ZLProjectCodeGenerator() = default;

// --- options

void ZLProjectCodeGenerator::setProject(const std::shared_ptr<ZLProject>& project)
{
    // Null drops the held copy, after which project() returns null and an export gives an empty
    // map. Otherwise generation works on what the copier returns, so later steps look elements up
    // there by identifier.
    if (!project)
        m_exportCopy.reset();
    else
        m_exportCopy.emplace(ZLProjectExportCopier::copy(project));
}

void ZLProjectCodeGenerator::setExportCopy(const ZLExportCopy& copy)
{
    // Takes a copy that was already made, so the project does not go through the copier again as
    // it does in setProject.
    m_exportCopy.emplace(copy);
}

std::shared_ptr<ZLProject> ZLProjectCodeGenerator::project() const
{
    return m_exportCopy ? m_exportCopy->project() : nullptr;
}

std::unique_ptr<ZLLanguageCodeProvider> ZLProjectCodeGenerator::makeProvider() const
{
    std::unique_ptr<ZLLanguageCodeProvider> provider;
    if (m_exportAsSwift)
        provider = std::make_unique<ZLSwiftCodeProvider>();
    else
        provider = std::make_unique<ZLObjCCodeProvider>();
    // The platform flag is passed on when the provider is made, so a change to the flag afterwards
    // reaches only the next provider.
    provider->setGenerateForMac(m_generateForMac);
    return provider;
}

// Callers may pass an element of their own project or one of the copy; both end as the copy's
// element. Null comes back when there is no copy or no element.
ZLProjectCodeGenerator::ElementPtr ZLProjectCodeGenerator::elementInCopy(const ElementPtr& element) const
{
    const std::shared_ptr<ZLProject> copy = project();
    if (!copy || !element)
        return nullptr;
    if (element->project() == copy)
        return element;
    // The canvas is matched by its role instead of its identifier, as the copy has a single
    // canvas.
    if (element->isCanvas())
        return copy->canvas();
    return copy->elementForIdentifier(element->identifier());
}

ZLProjectCodeGenerator::AnimationPtr ZLProjectCodeGenerator::animationInCopy(const AnimationPtr& animation) const
{
    const std::shared_ptr<ZLProject> copy = project();
    if (!copy || !animation || !copy->animationsManager())
        return nullptr;
    // As with elements, an animation already in the copy is used as it is and a foreign one is
    // looked up by identifier.
    if (animation->project() == copy)
        return animation;
    return copy->animationsManager()->animationForIdentifier(animation->identifier());
}

// Empty until an export has chosen a root. Masks are included, so they get variable and dictionary
// names as well.
std::vector<ZLProjectCodeGenerator::ElementPtr> ZLProjectCodeGenerator::elementsInTreeOrder() const
{
    return m_rootElement ? m_rootElement->elementAndAllDescendantsIncludingMasks() : std::vector<ElementPtr>();
}

// The identifier entry is exact even when several elements share a name. The fallback by name
// yields the variable of the first element so named, or an empty string if the name is unknown.
// The element must not be null.
QString ZLProjectCodeGenerator::variableNameOfElement(const ElementPtr& element) const
{
    const auto found = m_variableNameByElementIdentifier.constFind(element->identifier());
    return found != m_variableNameByElementIdentifier.cend() ? found.value()
                                                              : m_codeVariableNamesByElementName.value(element->name());
}

QString ZLProjectCodeGenerator::dictionaryNameOfElement(const ElementPtr& element) const
{
    if (!element)
        return QString();
    // An element that was given no dictionary name answers with its plain name.
    return m_dictionaryNameByElementIdentifier.value(element->identifier(), element->name());
}

QString ZLProjectCodeGenerator::dictionaryKeyForElement(const ElementPtr& element, ZLKeyedPropertyType type) const
{
    return dictionaryNameOfElement(element) + QString::fromLatin1(zlCodeProperty(type).containerSuffix);
}

// Looks up by identifier first, then by name, and treats an element unknown to both tables as a
// Layer. The element must not be null.
ZLCodeElementType ZLProjectCodeGenerator::elementTypeOf(const ElementPtr& element) const
{
    const auto found = m_elementTypeByElementIdentifier.constFind(element->identifier());
    if (found != m_elementTypeByElementIdentifier.cend())
        return found.value();
    return m_elementTypeByName.value(element->name(), ZLCodeElementType::Layer);
}

// Null counts as a layer here, whereas elementTypeIsLayer answers false for it. The canvas is a
// layer on macOS and a view otherwise, whatever the tables say.
bool ZLProjectCodeGenerator::objectIsLayer(const ElementPtr& element) const
{
    if (!element)
        return true;
    if (element->isCanvas())
        return m_generateForMac;
    return elementTypeIsLayer(element);
}

// --- generation

std::map<QString, QString> ZLProjectCodeGenerator::exportFileContentsByName()
{
    const std::shared_ptr<ZLProject> copy = project();
    // Without an animations manager the class is still exported, just with no animations. Without
    // a copy the call ends in an empty map.
    if (!copy || !copy->animationsManager())
        return exportFilesWithAnimations({});
    return exportFilesWithAnimations(copy->animationsManager()->allAnimations());
}

std::map<QString, QString> ZLProjectCodeGenerator::exportFilesWithAnimations(const std::vector<AnimationPtr>& animations)
{
    const std::shared_ptr<ZLProject> copy = project();
    return exportFilesForRootElement(copy ? copy->canvas() : nullptr, animations);
}

std::map<QString, QString> ZLProjectCodeGenerator::exportFilesForRootElement(const ElementPtr& rootElement,
                                                                             const std::vector<AnimationPtr>& animations)
{
    const std::shared_ptr<ZLProject> copy = project();
    const ElementPtr root = elementInCopy(rootElement);
    if (!copy || !copy->canvas() || !root)
        return {};
    // Set only after the checks pass, so a rejected call leaves the previous root in place.
    m_rootElement = root;

    std::vector<AnimationPtr> kept;
    for (const AnimationPtr& animation : animations) {
        const AnimationPtr copied = animationInCopy(animation);
        // Animations that have no counterpart in the copy, or no keyframes, are dropped here, so
        // the later steps receive neither.
        if (copied && copied->hasKeyframes())
            kept.push_back(copied);
    }

    m_languageProvider = makeProvider();

    // Comparing pointers is enough because elementInCopy has already mapped the root into the
    // copy.
    const bool rootIsCanvas = root == copy->canvas();
    QString rootName;
    if (rootIsCanvas) {
        if (const std::shared_ptr<ZaltroDocument> document = copy->document())
            rootName = document->projectName();
    } else {
        rootName = root->name();
    }
    m_isQBPPuppetView = false;
    // The prefix selects the puppet view and is cut from the class name: "_QBP_Walk" gives "Walk",
    // as the prefix is 5 characters long.
    if (rootName.startsWith(QLatin1String("_QBP_"))) {
        rootName = rootName.mid(5);
        m_isQBPPuppetView = true;
    }
    // The class must not take the name of a class the generated code itself uses.
    static const QSet<QString> usedClasses = {
        QStringLiteral("UIView"),        QStringLiteral("NSView"),          QStringLiteral("UIImageView"),
        QStringLiteral("NSImageView"),   QStringLiteral("QBPPuppetView"),   QStringLiteral("QBPRecordableView"),
        QStringLiteral("QBPRecordableImageView"),
    };
    // The class names the files: it stays well inside a file name's 255 bytes.
    QString rootBase = zl_stringByUppercasingFirstLetter(codeFriendlyNameFromName(rootName, nullptr));
    // The limit counts UTF-8 bytes while chop counts UTF-16 units. A character outside the basic
    // plane takes two units, so both go together; removing one would leave half a surrogate pair
    // in the name.
    while (rootBase.toUtf8().size() > 200)
        rootBase.chop(rootBase.size() > 1 && rootBase.at(rootBase.size() - 1).isLowSurrogate() ? 2 : 1);
    // The test adds "View" to the candidate, so a root called "UI" is refused because "UIView" is
    // in the set, and it is numbered until the result is free.
    const QString rootIdentifier = ZLCodeDialect::numberedWhile(
        rootBase,
        [](const QString& candidate) { return usedClasses.contains(candidate + QStringLiteral("View")); });
    m_languageProvider->setProjectRootName(rootIdentifier);
    m_languageProvider->setGenerateForMac(m_generateForMac);
    m_languageProvider->setIsQBPPuppet(m_isQBPPuppetView);

    m_imageFileNameByIdentifier.clear();
    if (const std::shared_ptr<ImageSetManager> images = copy->imageSetManager()) {
        for (const std::shared_ptr<ImageSet>& imageSet : images->allImageSets())
            m_imageFileNameByIdentifier.insert(imageSet->identifier(), imageSet->filenameIncludingExtension());
    }

    // Has to run before the naming step: it cuts kind suffixes such as "_layer" from element
    // names, and the variable and dictionary names are built from the shortened ones.
    createElementTypeMap();
    // Limits naming to the exported subtree: an element missing from this table is skipped when
    // variable and dictionary names are assigned.
    m_allCurrentElementsByIdentifier = root->EXPORT_elementAndDescendantsByIdentifier();
    ZLLanguageCodeProvider& provider = *m_languageProvider;
    // The run's steps in order; the step observer is asked before each.
    const std::function<void()> steps[] = {
        [&] { buildElementCodeVariableNamesMap(); },
        [&] {
            createAnimationsBaseNameMapForAnimations(kept);
            createAnimationExportBundlesForAnimations(kept);
        },
        [&] {
            provider.addTopComments();
            addImports();
            prepareForSlicedAnimationExport();
            appendStructDefinitionAndValuesArrayForSlicedAnimations();
            prepareForButtonsDelegate();
            appendButtonsDelegateDefinition();
            provider.addPassthroughViewDeclaration();
            beginClassDefinition();
            appendButtonsDelegateProperty();
            addLayoutSubelements();
        },
        [&] { addSetupForTopLevelElements(rootIsCanvas ? root->subelements() : std::vector<ElementPtr>{root}); },
        [&] { addStandardAnimations(); },
        [&] {
            addReversedAnimations();
            appendButtonsPassAlongMethods();
            appendSlicedApplyFrameMethodsForSlicedAnimations();
            provider.endClassDefinition();
            appendStructValuesArrayForSlicedAnimations();
        },
    };
    const auto restoreOriginalNames = [this] {
        for (auto it = m_originalElementNameByIdentifier.cbegin(); it != m_originalElementNameByIdentifier.cend(); ++it) {
            if (const ElementPtr element = m_allCurrentElementsByIdentifier.value(it.key()))
                element->setName(it.value());
        }
    };
    std::map<QString, QString> result;
    bool stopped = false;
    try {
        for (size_t step = 0; step < std::size(steps) && !stopped; ++step) {
            // The observer receives the share of steps already done, here 0, 1/6 and so on up to
            // 5/6, and never 1. Returning false ends the run before that step starts; without an
            // observer the run goes on.
            stopped = m_stepObserver && !m_stepObserver(float(step) / float(std::size(steps)));
            if (!stopped)
                steps[step]();
            // Also reached when the observer has just stopped the run, so a cancellation surfaces
            // as an exception and not as an empty result.
            platform::throwIfCancelled();
        }
        // A stopped run returns an empty map, never a partly written class.
        if (!stopped)
            result = provider.fileContentsByName();
    } catch (...) {
        // A cancelled job (platform::Cancelled) leaves the project's names as they were too.
        restoreOriginalNames();
        throw;
    }
    restoreOriginalNames();
    return result;
}

// --- identifiers

QString ZLProjectCodeGenerator::codeFriendlyNameFromName(const QString& name, const QSet<QString>* taken,
                                                         const QString& suffix, bool isImage)
{
    QString result = ZLCodeDialect::camelCasedIdentifier(name, isImage);
    // The suffix is added only once: a result "boxView" with suffix "View" stays "boxView". The
    // result "var" is left without a suffix.
    if (!suffix.isEmpty() && !result.endsWith(suffix) && result != QLatin1String("var"))
        result += suffix;
    // With no set of taken names the first candidate is accepted, so uniqueness is then up to the
    // caller.
    return ZLCodeDialect::numberedWhile(result, [taken](const QString& candidate) { return taken && taken->contains(candidate); });
}

// --- kind map and variable names

void ZLProjectCodeGenerator::createElementTypeMap()
{
    m_customElementTypes.clear();
    m_originalElementNameByIdentifier.clear();
    m_elementTypeByName.clear();
    m_elementTypeByElementIdentifier.clear();
    // On macOS the canvas's container is a layer in the layers table.
    m_hasAtLeastOneLayer = m_generateForMac;
    m_hasAtLeastOneView = true;
    const std::shared_ptr<ZLProject> copy = project();
    if (!copy || !copy->canvas())
        return;
    const std::shared_ptr<ZLCanvasElement> canvas = copy->canvas();
    const ZLCodeElementType canvasType = m_generateForMac ? ZLCodeElementType::Layer : ZLCodeElementType::View;
    // The canvas must be entered before the descent, because each child's kind depends on the kind
    // recorded for its parent.
    m_elementTypeByName.insert(canvas->name(), canvasType);
    m_elementTypeByElementIdentifier.insert(canvas->identifier(), canvasType);
    if (canvas->classType() == ZLElementClassTypeCustom && !canvas->customClassType().isEmpty())
        m_customElementTypes.insert(canvas->customClassType());
    for (const ElementPtr& child : canvas->subelements())
        addElementToElementTypeDictionary(child);
}

// The parent decides what is possible. Below a layer an element can only be Text or Layer, even if
// it is a button or has a custom class, because a Core Animation layer cannot host views. Below
// any other kind, the class type and name suffix choose. Since the macOS canvas is a Layer, its
// direct children follow the first rule.
void ZLProjectCodeGenerator::addElementToElementTypeDictionary(const ElementPtr& element)
{
    static const QString layerSuffix = QStringLiteral("_layer");
    static const QString recordableSuffix = QStringLiteral("<recordable>");
    platform::throwIfCancelled();
    const ElementPtr parent = element->parentElement();
    const ZLCodeElementType parentType = parent ? elementTypeOf(parent) : ZLCodeElementType::Layer;
    // Text and custom elements count as layers on macOS and as views elsewhere when the two "at
    // least one" flags are set.
    auto markTextOrCustom = [this]() {
        if (m_generateForMac)
            m_hasAtLeastOneLayer = true;
        else
            m_hasAtLeastOneView = true;
    };
    // Keeps the full name under the identifier before cutting it: "box_layer" has 9 characters and
    // the suffix 6, which leaves "box".
    auto shortenName = [this, &element](const QString& suffix) {
        const QString name = element->name();
        m_originalElementNameByIdentifier.insert(element->identifier(), name);
        element->setName(name.left(name.size() - suffix.size()));
        return element->name();
    };
    // With duplicate names the by-name entry holds the kind of the element visited last, while the
    // identifier entry stays exact for each element.
    auto enter = [this, &element](const QString& name, ZLCodeElementType type) {
        m_elementTypeByName.insert(name, type);
        m_elementTypeByElementIdentifier.insert(element->identifier(), type);
    };

    if (parentType != ZLCodeElementType::Layer) {
        const QString name = element->name();
        // The order of the tests matters: text, buttons and custom classes win over a name suffix,
        // so a text named "title_layer" stays Text and keeps its full name. A custom element with
        // an empty class name falls through to the suffix tests.
        if (element->isText()) {
            enter(name, ZLCodeElementType::Text);
            markTextOrCustom();
        } else if (element->classType() == ZLElementClassTypeButton) {
            enter(name, ZLCodeElementType::Button);
            m_hasAtLeastOneView = true;
        } else if (element->classType() == ZLElementClassTypeCustom && !element->customClassType().isEmpty()) {
            enter(name, ZLCodeElementType::Custom);
            markTextOrCustom();
            m_customElementTypes.insert(element->customClassType());
        } else if (name.endsWith(layerSuffix)) {
            enter(shortenName(layerSuffix), ZLCodeElementType::Layer);
            m_hasAtLeastOneLayer = true;
        } else if (name.endsWith(recordableSuffix)) {
            enter(shortenName(recordableSuffix), ZLCodeElementType::RecordableView);
            m_hasAtLeastOneView = true;
        } else {
            enter(name, ZLCodeElementType::View);
            m_hasAtLeastOneView = true;
        }
    } else if (element->isText()) {
        enter(element->name(), ZLCodeElementType::Text);
        markTextOrCustom();
    } else {
        // No suffix is cut in this branch, so "box_layer" below a layer keeps that name.
        enter(element->name(), ZLCodeElementType::Layer);
        m_hasAtLeastOneLayer = true;
    }

    // The element's own kind is already recorded at this point, which the recursion relies on when
    // it asks for the parent's kind.
    if (const std::shared_ptr<ZLImageElement> mask = element->mask())
        addElementToElementTypeDictionary(mask);
    for (const ElementPtr& child : element->subelements())
        addElementToElementTypeDictionary(child);
}

void ZLProjectCodeGenerator::buildElementCodeVariableNamesMap()
{
    m_codeVariableNamesByElementName.clear();
    m_variableNameByElementIdentifier.clear();
    m_fileIdentifiers.clear();
    for (const ElementPtr& element : elementsInTreeOrder()) {
        platform::throwIfCancelled();
        if (!m_allCurrentElementsByIdentifier.contains(element->identifier()))
            continue;
        // The set of used identifiers is passed in and then extended, so two elements that share a
        // name still get separate variables.
        const QString variable = dialect().identifierFromName(element->name(), &m_fileIdentifiers);
        m_fileIdentifiers.insert(variable);
        m_variableNameByElementIdentifier.insert(element->identifier(), variable);
        // The first element in tree order keeps the by-name entry; later namesakes are reached
        // through their identifiers.
        if (!m_codeVariableNamesByElementName.contains(element->name()))
            m_codeVariableNamesByElementName.insert(element->name(), variable);
    }
    buildDictionaryNames();
}

void ZLProjectCodeGenerator::buildDictionaryNames()
{
    // An element's name is its key in the by-name tables, with its containers' keys beside it;
    // an element whose keys another element holds already gets a numbered name ("box 2").
    static const QString containerSuffixes[] = {QString(), QStringLiteral("__root"), QStringLiteral("__xScale"),
                                                QStringLiteral("__yScale")};
    m_dictionaryNameByElementIdentifier.clear();
    // Reserved from the start, so an element that happens to have this name is numbered instead of
    // sharing the key.
    QSet<QString> keys = {QStringLiteral("__scaling__")};
    auto isTaken = [&keys](const QString& name) {
        // All four keys must be free. After "box" has been entered, an element named "box__root"
        // is refused as well, because "box" already holds that key.
        for (const QString& suffix : containerSuffixes) {
            if (keys.contains(name + suffix))
                return true;
        }
        return false;
    };
    for (const ElementPtr& element : elementsInTreeOrder()) {
        platform::throwIfCancelled();
        if (!m_allCurrentElementsByIdentifier.contains(element->identifier()))
            continue;
        QString name = element->name();
        while (isTaken(name))
            name = zl_stringByGettingNextNumberedName(name);
        // Reserves the whole group at once, including container keys the element may not use, so
        // that later names cannot collide with them.
        for (const QString& suffix : containerSuffixes)
            keys.insert(name + suffix);
        m_dictionaryNameByElementIdentifier.insert(element->identifier(), name);
    }
}

bool ZLProjectCodeGenerator::elementTypeIsLayer(const ElementPtr& element) const
{
    if (!element)
        return false;
    // An element outside the kind table is judged by its name, and an unknown name counts as a
    // layer.
    if (!m_elementTypeByElementIdentifier.contains(element->identifier()))
        return elementTypeIsLayerNamed(element->name());
    switch (elementTypeOf(element)) {
    case ZLCodeElementType::Layer:
        return true;
    case ZLCodeElementType::Text:
        // Text is a layer on macOS and a view elsewhere. The remaining kinds are views on both
        // platforms.
        return m_generateForMac;
    default:
        return false;
    }
}

bool ZLProjectCodeGenerator::elementTypeIsLayerNamed(const QString& name) const
{
    const auto found = m_elementTypeByName.constFind(name);
    if (found == m_elementTypeByName.cend())
        return true;
    switch (found.value()) {
    case ZLCodeElementType::Layer:
        return true;
    case ZLCodeElementType::Text:
        return m_generateForMac;
    case ZLCodeElementType::View:
    case ZLCodeElementType::RecordableView:
    case ZLCodeElementType::Button:
    case ZLCodeElementType::Custom:
        break;
    }
    return false;
}

// --- the one-element snippet

QString ZLProjectCodeGenerator::codeToAnimateElement(const ElementPtr& element, const AnimationPtr& animation)
{
    // A new provider picks up the current language and platform settings, so the snippet does not
    // depend on an earlier export's provider.
    m_languageProvider = makeProvider();
    if (!element || !animation)
        return QString();
    const std::shared_ptr<ZLElementTimelines> timelines = animation->timelinesForElementIdentifier(element->identifier());
    const QString baseName = zl_stringByUppercasingFirstLetter(codeFriendlyNameFromName(animation->name(), nullptr));

    std::vector<TimelinePtr> snippetTimelines;
    // An animation without timelines for this element leaves the list empty, and the result is
    // then the wrapper method without animation code. Single entries may be null and are skipped
    // below.
    if (timelines)
        snippetTimelines = {timelines->xScale(),  timelines->yScale(),    timelines->xPosition(), timelines->yPosition(),
                            timelines->opacity(), timelines->zRotation(), timelines->contents()};
    // Collected in a set, so a mode used by several timelines is passed on once.
    std::set<ZLPropertyKeyframeEasingMode> modes;
    for (const TimelinePtr& timeline : snippetTimelines) {
        if (timeline) {
            const std::set<ZLPropertyKeyframeEasingMode> used = timeline->usedEasingModes();
            modes.insert(used.begin(), used.end());
        }
    }
    // The timing function definitions come first because the animation code appended after them
    // may refer to them.
    QString code = codeForDefinitionCodeForTimingFunctionsWithEasingModes(modes);
    for (const TimelinePtr& timeline : snippetTimelines)
        code += codeToAnimateTimeline(timeline, element, animation);
    // An animation named "walk" gives the method name "addWalkAnimationToView".
    return m_languageProvider->codeForAnimatingViewWithContents(code, ZLCodeTemplate::fill("add%@AnimationToView", {baseName}));
}

QString ZLProjectCodeGenerator::codeToAnimateTimeline(const TimelinePtr& timeline, const ElementPtr& element,
                                                      const AnimationPtr& animation)
{
    // A missing or empty timeline adds nothing, which lets the caller append results without
    // checking them.
    if (!timeline || timeline->isEmpty() || !element)
        return QString();
    // Covers a direct call made before any export or snippet; otherwise the provider already in
    // place is used again.
    if (!m_languageProvider)
        m_languageProvider = makeProvider();
    // No taken names are passed, so the element's part of the variable name is not checked against
    // the identifiers of an export.
    const QString variable = animationVariableNameForTimeline(timeline, codeFriendlyNameFromName(element->name(), nullptr));
    return generateCodeForAnimatingTimeline(timeline, nullptr, variable, element, animationKeyForTimeline(timeline, animation),
                                            true);
}
