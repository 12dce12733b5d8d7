/*
 * Gathers a project's elements, hierarchy, images and animations into one template context and
 * renders the page's markup and animation script from it. Both templates read the same context, so
 * the variable names used in one match those in the other. Keyframes are linked to their timelines
 * before the animations are turned into template values, and the optional tap address is checked
 * before it goes in. Missing resources and unusable addresses end the work with an exception, so a
 * caller gets the complete set of texts or none.
 */
#include "kit/export/HTMLGenerator.h"

#include "kit/assets/ImageSet.h"
#include "kit/assets/ZaltroBundle.h"
#include "kit/codegen/ZLImageExporter.h"
#include "kit/document/ZaltroDocument.h"
#include "kit/export/GsapTemplateObjects.h"
#include "kit/model/ZLAnimationsManager.h"
#include "kit/model/ZLCanvasElement.h"
#include "kit/model/ZLProject.h"
#include "kit/timelines/ZLAnimation.h"
#include "kit/timelines/ZLElementTimelines.h"
#include "kit/timelines/ZLKeyedPropertyTimeline.h"
#include "kit/timelines/ZLPropertyKeyframe.h"
#include "platform/text/Template.h"
#include "platform/foundation/Cancellation.h"

#include <QFile>
#include <QRegularExpression>
#include <QUrl>

namespace {

using platform::text::List;
using platform::text::Map;
using platform::text::Value;

// Loads a text resource from the "html" folder of the kit's bundle as UTF-8. A resource that is
// absent and one that cannot be opened give different messages, the second with the system's
// reason.
QString readResource(const QString& name, const QString& type)
{
    const auto path = ZaltroBundle::zaltroKitBundle().pathForResource(name, type, QStringLiteral("html"));
    if (!path)
        throw HTMLGenerator::HTMLExportError(QStringLiteral("The page resource \"%1.%2\" is missing.").arg(name, type).toStdString());
    QFile file(*path);
    if (!file.open(QIODevice::ReadOnly))
        throw HTMLGenerator::HTMLExportError(
            QStringLiteral("The page resource \"%1.%2\" cannot be read: %3").arg(name, type, file.errorString()).toStdString());
    return QString::fromUtf8(file.readAll());
}

// Every keyframe points at the timeline that holds it, so its values can read the timeline.
void attachKeyframesToTimelines(const std::vector<std::shared_ptr<ZLAnimation>>& animations)
{
    for (const auto& animation : animations) {
        for (const auto& bundle : animation->allElementTimelines()) {
            platform::throwIfCancelled();
            for (const auto& timeline : bundle->allNonNilTimelines()) {
                // This changes the model itself: each keyframe is left pointing at its timeline
                // after the export.
                for (const auto& keyframe : timeline->keyframesSortedByTime())
                    keyframe->setTimeline(timeline);
            }
        }
    }
}

QString projectNameOf(const ZLProject& project)
{
    const auto document = project.document();
    // A project need not belong to a document, and the page still needs a name.
    return document ? document->projectName() : QStringLiteral("Untitled");
}

} // namespace

std::optional<QString> HTMLGenerator::pageTapURL(const std::optional<QString>& tapURL)
{
    // An address of blanks alone counts as not set, so it is no error.
    if (!tapURL || tapURL->trimmed().isEmpty())
        return std::nullopt;
    QString address = tapURL->trimmed();
    static const QRegularExpression scheme(QStringLiteral("^([A-Za-z][A-Za-z0-9+.-]*):"));
    const auto match = scheme.match(address);
    const bool hostWithPort = match.hasMatch() && address.mid(match.capturedLength()).contains(QRegularExpression(QStringLiteral("^\\d")));
    if (match.hasMatch() && !hostWithPort) {
        // Schemes ignore case, so "HTTPS:" has to pass as well.
        const QString name = match.captured(1).toLower();
        if (name != QLatin1String("http") && name != QLatin1String("https"))
            throw HTMLExportError(QStringLiteral("The tap address \"%1\" is not an http or https address.").arg(address).toStdString());
    } else {
        address.prepend(QStringLiteral("http://"));
    }
    // The parsed form serves only as a check; what is returned is the trimmed text, with the
    // prefix if one was added.
    const QUrl url(address, QUrl::TolerantMode);
    if (!url.isValid() || url.host().isEmpty())
        throw HTMLExportError(QStringLiteral("The tap address \"%1\" is not a valid address.").arg(*tapURL).toStdString());
    return address;
}

Map HTMLGenerator::templateContext(const std::shared_ptr<ZLProject>& project, const HTMLExportOptions& options)
{
    const auto canvas = project->canvas();
    const auto page = std::make_shared<const GsapPage>(*canvas);

    List imagePaths;
    for (const auto& imageSet : ZLImageExporter::exportableImageSetsForProject(project))
        imagePaths.push_back(QStringLiteral("images/") + imageSet->filenameIncludingScaleAndExtension());

    List elements;
    List hierarchy;
    std::vector<std::shared_ptr<ZLElement>> elementOrder;
    for (const auto& element : canvas->elementAndAllDescendantsIncludingMasks()) {
        platform::throwIfCancelled();
        // The canvas gets an entry of its own in the context, so it is kept out of the element
        // list, yet it can still be a parent below.
        if (element->isCanvas())
            continue;
        const auto parent = element->parentElement();
        // An element whose parent is missing or has no name on the page gets no hierarchy entry,
        // but it is still listed as an element.
        if (parent && !page->names().nameForIdentifier(parent->identifier()).isEmpty()) {
            hierarchy.push_back(Map{
                {QStringLiteral("parentVariableName"), page->names().nameFor(*parent)},
                {QStringLiteral("variableName"), page->names().nameFor(*element)},
                {QStringLiteral("isMask"), element->isMask()},
            });
        }
        elements.push_back(gsaptemplate::element(element, page));
        // Filled in step with the element list, so both have the same order and both leave out the
        // canvas.
        elementOrder.push_back(element);
    }

    const auto animations = project->animationsManager() ? project->animationsManager()->allAnimations()
                                                         : std::vector<std::shared_ptr<ZLAnimation>>();
    // Has to run before the animations become template values, which may read a keyframe's
    // timeline.
    attachKeyframesToTimelines(animations);
    List animationValues;
    for (const auto& animation : animations)
        animationValues.push_back(gsaptemplate::animation(animation, page, elementOrder));

    Map context = {
        {QStringLiteral("projectName"), projectNameOf(*project)},
        {QStringLiteral("imagePaths"), imagePaths},
        {QStringLiteral("allElementsExceptCanvas"), elements},
        {QStringLiteral("canvasElement"), gsaptemplate::element(canvas, page)},
        {QStringLiteral("hierarchy"), hierarchy},
        {QStringLiteral("animations"), animationValues},
    };
    // The first animation is the one that plays by itself. Without animations the key is left out
    // altogether, as is the tap address when none is set.
    if (!animationValues.empty())
        context.emplace_back(QStringLiteral("animationToAutoPlay"), animationValues.front());
    if (const auto tap = pageTapURL(options.tapURL))
        context.emplace_back(QStringLiteral("tapURL"), *tap);
    return context;
}

std::map<QString, QString> HTMLGenerator::generateFiles(const std::shared_ptr<ZLProject>& project,
                                                       const HTMLExportOptions& options)
{
    const Map context = templateContext(project, options);
    std::map<QString, QString> files;
    files[QStringLiteral("index.html")] =
        platform::text::Template::parse(readResource(QStringLiteral("HTMLExportTemplate"), QStringLiteral("html"))).render(context);
    files[QStringLiteral("animations.js")] =
        platform::text::Template::parse(readResource(QStringLiteral("JSExportTemplate"), QStringLiteral("js"))).render(context);
    // The runtime script goes out as it is and never passes through the template engine, so
    // nothing in it is taken for a template tag.
    files[QStringLiteral("zaltro.js")] = readResource(QStringLiteral("zaltro"), QStringLiteral("js"));
    return files;
}
