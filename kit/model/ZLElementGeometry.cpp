// Conversions between an element's own space and the canvas, with the setup values or with
// the values at a time of the animation being shown.
#include "kit/model/ZLElementGeometry.h"

#include "kit/model/ZLElement.h"
#include "kit/model/ZLElementKeyframes.h"
#include "kit/model/ZLProject.h"
#include "kit/model/ZLCanvasElement.h"
#include "platform/graphics/CGGeometry.h"

namespace {

// The platform's inversion: a transform that cannot be inverted is answered unchanged.
QTransform invertedOrUnchanged(const QTransform& transform)
{
    bool invertible = false;
    // Qt answers the identity for a singular matrix, so the flag must be checked. A scale of (0,
    // 1) has determinant 0, and the caller gets the forward transform back.
    const QTransform inverse = transform.inverted(&invertible);
    return invertible ? inverse : transform;
}

// True while the walk of the net values has not reached the project's canvas element.
bool countsForNetValues(const ZLElement& element, const ZLElement* canvas) { return &element != canvas; }

// Null without a project. The pointer serves only to compare addresses; when it is null no element
// matches, and the net walks run up to the topmost parent.
const ZLElement* projectCanvas(const ZLElement& element)
{
    const std::shared_ptr<ZLProject> project = element.project();
    return project ? project->canvas().get() : nullptr;
}

} // namespace

// The anchor lands on the position whatever the scale and rotation. With anchor (50, 50), scale 2,
// no rotation and position (100, 100), the point (50, 50) goes to (0, 0) and then (100, 100),
// while (0, 0) goes through (-50, -50) and (-100, -100) back to (0, 0).
QTransform zlLocalTransform(const QPointF& position, double rotation, const QPointF& scale, const QPointF& anchorInPoints)
{
    using namespace platform::cg;
    // Row vectors: the left factor acts first.
    return makeTranslation(-anchorInPoints.x(), -anchorInPoints.y()) * makeScale(scale.x(), scale.y())
           * makeRotation(rotation) * makeTranslation(position.x(), position.y());
}

QPointF ZLElement::anchorPointInPts() const
{
    return QPointF(m_size.width() * m_anchorPoint.x(), m_size.height() * m_anchorPoint.y());
}

// Climbs from the element and appends each parent's transform on the right, since the element's
// own must act first. The canvas adds nothing, so the canvas itself gets the identity.
QTransform ZLElement::elementToCanvasTransform() const
{
    QTransform transform;
    for (const ZLElement* e = this; e && !e->isCanvas();) {
        transform = transform * zlLocalTransform(e->position(), e->zRotation(), e->scale(), e->anchorPointInPts());
        const ElementPtr parent = e->parentElement();
        e = parent.get(); // the parent stays alive: the tree holds it
    }
    return transform;
}

// The keyed translation is an offset added to the setup position, while keyed rotation and scale
// replace the setup values; the anchor is not keyed. Elements on the way up need timelines:
// without them scale reads as (0, 0) and points collapse onto the position.
QTransform ZLElement::elementToCanvasTransformInAnimationAtTimeInMS(int32_t timeInMS) const
{
    QTransform transform;
    for (const ZLElement* e = this; e && !e->isCanvas();) {
        const QPointF position = e->position() + ZLElementKeyframes::translationAtTimeInMS(*e, timeInMS);
        transform = transform * zlLocalTransform(position, ZLElementKeyframes::zRotationAtTimeInMS(*e, timeInMS),
                                                 ZLElementKeyframes::scaleAtTimeInMS(*e, timeInMS), e->anchorPointInPts());
        const ElementPtr parent = e->parentElement();
        e = parent.get();
    }
    return transform;
}

QPointF ZLElement::convertToCanvas(const QPointF& point) const { return elementToCanvasTransform().map(point); }

QPointF ZLElement::convertToCanvas(const QPointF& point, int32_t timeInMS) const
{
    return elementToCanvasTransformInAnimationAtTimeInMS(timeInMS).map(point);
}

QPointF ZLElement::convertToElement(const QPointF& canvasPoint) const { return canvasToElementTransform().map(canvasPoint); }

QTransform ZLElement::canvasToElementTransform() const { return invertedOrUnchanged(elementToCanvasTransform()); }

QPointF ZLElement::convertToElement(const QPointF& canvasPoint, int32_t timeInMS) const
{
    return invertedOrUnchanged(elementToCanvasTransformInAnimationAtTimeInMS(timeInMS)).map(canvasPoint);
}

// The position is given in the parent's space, so the parent converts it, not the element.
QPointF ZLElement::canvasPosition() const
{
    const ElementPtr parent = parentElement();
    return parent ? parent->convertToCanvas(m_position) : QPointF(0.0, 0.0);
}

// Angles add up without wrapping, so 3 and 4 radians give 7. The canvas's own rotation is left
// out.
double ZLElement::canvasRotation() const
{
    if (isCanvas())
        return 0.0;
    const ElementPtr parent = parentElement();
    return m_zRotation + (parent ? parent->canvasRotation() : 0.0);
}

// Unlike netScale, this walk multiplies in the scale of the canvas itself. The axes are multiplied
// separately, so a rotation between parent and child does not enter.
QPointF ZLElement::scaleOnCanvas() const
{
    const ElementPtr parent = parentElement();
    if (isCanvas() || !parent)
        return m_scale;
    const QPointF parentScale = parent->scaleOnCanvas();
    return QPointF(parentScale.x() * m_scale.x(), parentScale.y() * m_scale.y());
}

// Stops at the project's canvas by address, not by kind. shared_from_this needs the element to be
// owned by a shared_ptr already.
double ZLElement::netRotation() const
{
    const ZLElement* canvas = projectCanvas(*this);
    double sum = 0.0;
    for (ElementPtr e = std::const_pointer_cast<ZLElement>(shared_from_this()); e && countsForNetValues(*e, canvas);
         e = e->parentElement())
        sum += e->zRotation();
    return sum;
}

double ZLElement::netRotationAtTimeInMS(int32_t timeInMS) const
{
    const ZLElement* canvas = projectCanvas(*this);
    double sum = 0.0;
    for (ElementPtr e = std::const_pointer_cast<ZLElement>(shared_from_this()); e && countsForNetValues(*e, canvas);
         e = e->parentElement())
        sum += ZLElementKeyframes::zRotationAtTimeInMS(*e, timeInMS);
    return sum;
}

// Starts from (1, 1), which is also the answer for the project's canvas. A scale of (2, 2) inside
// a parent of (0.5, 1) gives (1, 2).
QPointF ZLElement::netScale() const
{
    const ZLElement* canvas = projectCanvas(*this);
    QPointF product(1.0, 1.0);
    for (ElementPtr e = std::const_pointer_cast<ZLElement>(shared_from_this()); e && countsForNetValues(*e, canvas);
         e = e->parentElement())
        product = QPointF(product.x() * e->scale().x(), product.y() * e->scale().y());
    return product;
}

QPointF ZLElement::netScaleAtTimeInMS(int32_t timeInMS) const
{
    const ZLElement* canvas = projectCanvas(*this);
    QPointF product(1.0, 1.0);
    for (ElementPtr e = std::const_pointer_cast<ZLElement>(shared_from_this()); e && countsForNetValues(*e, canvas);
         e = e->parentElement()) {
        // A single element without timelines reads as (0, 0) here and makes the whole product
        // zero.
        const QPointF scale = ZLElementKeyframes::scaleAtTimeInMS(*e, timeInMS);
        product = QPointF(product.x() * scale.x(), product.y() * scale.y());
    }
    return product;
}
