#pragma once
// An element's side of its selection border: where its corners and anchor point lie on the
// canvas at this moment, whether it is selected, and the canvas zoom. The points follow the
// editing mode of the moment: the setup values in setup mode, the values of the shown animation
// at the canvas's visual time (skim position, else playhead) in animate mode. Nothing is cached:
// every call reads the model again.
#include "kit/canvas/SelectionBorderLayer.h"

#include <QPointF>
#include <QTransform>
#include <memory>

class ZLElement;
class ZLProject;

class SelectionBorderElementDataSource : public SelectionBorderDataSource {
public:
    // Holds the element weakly: once it is gone the points are (0, 0), nothing is selected and
    // the zoom is 1.
    explicit SelectionBorderElementDataSource(std::weak_ptr<ZLElement> element);

    // The canvas point of a relative location of the element's size rectangle ((0, 0) the
    // origin corner, (1, 1) the opposite one) by the mode of the moment. The setup geometry
    // without a project, or when the project's document is gone.
    static QPointF modeAppropriatePointForRelativeLocation(const ZLElement& element, const QPointF& relativeLocation);
    // (width × x, height × y) of the element's size: the point in the element's own space.
    static QPointF pointFromRelativePoint(const ZLElement& element, const QPointF& relativeLocation);
    // The project preferences' canvas zoom; 1 without a project.
    static double canvasZoomOf(const ZLElement& element);
    static double canvasZoomOf(const ZLProject* project);
    // The transform from the element's space to the canvas by the mode of the moment, as
    // modeAppropriatePointForRelativeLocation applies it.
    static QTransform modeAppropriateTransform(const ZLElement& element);
    // The four corners and the anchor point of the element through `toCanvas`.
    static Points pointsThrough(const ZLElement& element, const QTransform& toCanvas);

    QPointF topLeft() const override;
    QPointF topRight() const override;
    QPointF bottomLeft() const override;
    QPointF bottomRight() const override;
    // The canvas point of the element's anchor point.
    QPointF anchorPointPts() const override;
    // The selected flag of the element's live layer.
    bool selected() const override;
    double canvasZoom() const override;
    // The five points through one element-to-canvas transform.
    Points points() const override;

private:
    QPointF pointFor(const QPointF& relativeLocation) const;

    std::weak_ptr<ZLElement> m_element;
};
