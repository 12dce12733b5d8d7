#pragma once
// The selection borders of many elements of one project selected together in setup mode, where
// selecting changes no layer's look and a selected layer shows only its border. What every border
// shares (the canvas element's live layer it lies in, the mode, the canvas zoom) is found once;
// each border is placed from its element's setup geometry as it is made, and all of them join the
// canvas layer in one insertion, after its sublayers and in the order they were made, as they
// would one at a time. Main thread only.
#include "kit/canvas/SelectionBorderLayer.h"

#include <memory>
#include <vector>

class ZLElement;
class ZLLayer;
class ZLProject;

class SelectionBorderBatch {
public:
    // Takes no element when the project is gone, is in animate mode or has no canvas layer.
    explicit SelectionBorderBatch(const std::shared_ptr<ZLProject>& project);
    // Puts the borders still held on the canvas.
    ~SelectionBorderBatch();
    SelectionBorderBatch(const SelectionBorderBatch&) = delete;
    SelectionBorderBatch& operator=(const SelectionBorderBatch&) = delete;

    // Whether `element` may have its border made here: it belongs to the project and its live
    // layer holds no border.
    bool takes(const ZLElement& element) const;
    double canvasZoom() const { return m_canvasZoom; }
    // A border made and placed for an element taken, held for the canvas.
    void hold(std::shared_ptr<SelectionBorderLayer> border) { m_borders.push_back(std::move(border)); }
    // Puts the borders held on the canvas now: before anything else changes the canvas layer's
    // sublayers (a border made the usual way), so that they keep their order.
    void placeOnCanvas();

private:
    std::shared_ptr<ZLProject> m_project;
    std::shared_ptr<ZLLayer> m_canvasLayer;
    double m_canvasZoom = 1.0;
    std::vector<std::shared_ptr<SelectionBorderLayer>> m_borders;
};
