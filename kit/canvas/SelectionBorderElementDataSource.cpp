/*
 * Turns relative locations of an element into canvas points in two steps: scaling by the element's
 * size, then mapping through the transform that suits the editing mode. The static functions work
 * on an element the caller keeps alive, while the overrides lock the weak pointer on each call and
 * fall back to neutral values when that fails. The single-point getters choose the transform anew
 * each time; points() chooses it once for all five.
 */
#include "kit/canvas/SelectionBorderElementDataSource.h"

#include "kit/canvas/ZLLayer.h"
#include "kit/document/ZLProjectPreferences.h"
#include "kit/document/ZaltroDocument.h"
#include "kit/model/ZLElement.h"
#include "kit/model/ZLProject.h"

SelectionBorderElementDataSource::SelectionBorderElementDataSource(std::weak_ptr<ZLElement> element)
    : m_element(std::move(element))
{
}

QPointF SelectionBorderElementDataSource::pointFromRelativePoint(const ZLElement& element, const QPointF& relativeLocation)
{
    // For a size of 200 by 100, (0.5, 1) gives (100, 100).
    return QPointF(element.size().width() * relativeLocation.x(), element.size().height() * relativeLocation.y());
}

QTransform SelectionBorderElementDataSource::modeAppropriateTransform(const ZLElement& element)
{
    const std::shared_ptr<ZLProject> project = element.project();
    const std::shared_ptr<ZaltroDocument> document = project ? project->document() : nullptr;
    // A non-null document implies a non-null project, so the short circuit keeps isSetupMode()
    // from being called on null.
    if (!document || project->isSetupMode())
        return element.elementToCanvasTransform();
    return element.elementToCanvasTransformInAnimationAtTimeInMS(document->visualTimeInMS());
}

QPointF SelectionBorderElementDataSource::modeAppropriatePointForRelativeLocation(const ZLElement& element,
                                                                                const QPointF& relativeLocation)
{
    return modeAppropriateTransform(element).map(pointFromRelativePoint(element, relativeLocation));
}

double SelectionBorderElementDataSource::canvasZoomOf(const ZLElement& element)
{
    return canvasZoomOf(element.project().get());
}

double SelectionBorderElementDataSource::canvasZoomOf(const ZLProject* project)
{
    // Preferences may be null even with a project; the zoom is 1 then too.
    const std::shared_ptr<ZLProjectPreferences> preferences = project ? project->preferences() : nullptr;
    return preferences ? preferences->canvasZoomLevel() : 1.0;
}

QPointF SelectionBorderElementDataSource::pointFor(const QPointF& relativeLocation) const
{
    const std::shared_ptr<ZLElement> element = m_element.lock();
    return element ? modeAppropriatePointForRelativeLocation(*element, relativeLocation) : QPointF();
}

QPointF SelectionBorderElementDataSource::topLeft() const { return pointFor(QPointF(0.0, 0.0)); }

QPointF SelectionBorderElementDataSource::topRight() const { return pointFor(QPointF(1.0, 0.0)); }

QPointF SelectionBorderElementDataSource::bottomLeft() const { return pointFor(QPointF(0.0, 1.0)); }

QPointF SelectionBorderElementDataSource::bottomRight() const { return pointFor(QPointF(1.0, 1.0)); }

QPointF SelectionBorderElementDataSource::anchorPointPts() const
{
    const std::shared_ptr<ZLElement> element = m_element.lock();
    // The anchor point is itself a relative location, so it takes the same route as a corner.
    return element ? modeAppropriatePointForRelativeLocation(*element, element->anchorPoint()) : QPointF();
}

SelectionBorderDataSource::Points SelectionBorderElementDataSource::points() const
{
    const std::shared_ptr<ZLElement> element = m_element.lock();
    return element ? pointsThrough(*element, modeAppropriateTransform(*element)) : Points{};
}

SelectionBorderDataSource::Points SelectionBorderElementDataSource::pointsThrough(const ZLElement& element, const QTransform& toCanvas)
{
    const auto at = [&](double x, double y) { return toCanvas.map(pointFromRelativePoint(element, QPointF(x, y))); };
    // Bottom left comes before bottom right here, whereas the border's outline runs round the
    // rectangle; placeAt() reorders them by name.
    return {at(0, 0), at(1, 0), at(0, 1), at(1, 1), toCanvas.map(pointFromRelativePoint(element, element.anchorPoint()))};
}

bool SelectionBorderElementDataSource::selected() const
{
    const std::shared_ptr<ZLElement> element = m_element.lock();
    // An element without a live layer counts as not selected.
    return element && element->viewLayer() && element->viewLayer()->selected();
}

double SelectionBorderElementDataSource::canvasZoom() const
{
    const std::shared_ptr<ZLElement> element = m_element.lock();
    return element ? canvasZoomOf(*element) : 1.0;
}
