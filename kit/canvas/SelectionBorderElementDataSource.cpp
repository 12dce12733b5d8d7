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
    return QPointF(element.size().width() * relativeLocation.x(), element.size().height() * relativeLocation.y());
}

QPointF SelectionBorderElementDataSource::modeAppropriatePointForRelativeLocation(const ZLElement& element,
                                                                                const QPointF& relativeLocation)
{
    const QPointF inElement = pointFromRelativePoint(element, relativeLocation);
    const std::shared_ptr<ZLProject> project = element.project();
    if (!project)
        return element.convertToCanvas(inElement);
    const bool setupMode = project->isSetupMode();
    const std::shared_ptr<ZaltroDocument> document = project->document();
    if (!document)
        return element.convertToCanvas(inElement);
    const int32_t timeInMS = document->visualTimeInMS();
    if (setupMode)
        return element.convertToCanvas(inElement);
    return element.convertToCanvas(inElement, timeInMS);
}

double SelectionBorderElementDataSource::canvasZoomOf(const ZLElement& element)
{
    const std::shared_ptr<ZLProject> project = element.project();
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
    return element ? modeAppropriatePointForRelativeLocation(*element, element->anchorPoint()) : QPointF();
}

bool SelectionBorderElementDataSource::selected() const
{
    const std::shared_ptr<ZLElement> element = m_element.lock();
    return element && element->viewLayer() && element->viewLayer()->selected();
}

double SelectionBorderElementDataSource::canvasZoom() const
{
    const std::shared_ptr<ZLElement> element = m_element.lock();
    return element ? canvasZoomOf(*element) : 1.0;
}
