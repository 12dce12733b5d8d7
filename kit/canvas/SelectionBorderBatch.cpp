/*
 * Collects selection borders and hands them to the canvas layer in one insertion. The constructor
 * decides whether the batch works at all: a null m_canvasLayer marks a refused one, and takes()
 * then answers false for every element. Held borders leave through placeOnCanvas(), which the
 * destructor also calls.
 */
#include "kit/canvas/SelectionBorderBatch.h"

#include "kit/canvas/SelectionBorderElementDataSource.h"
#include "kit/canvas/ZLLayer.h"
#include "kit/model/ZLCanvasElement.h"
#include "kit/model/ZLProject.h"

SelectionBorderBatch::SelectionBorderBatch(const std::shared_ptr<ZLProject>& project)
{
    if (!project || !project->isSetupMode())
        return;
    const std::shared_ptr<ZLCanvasElement> canvas = project->canvas();
    m_canvasLayer = canvas ? canvas->viewLayer() : nullptr;
    if (!m_canvasLayer)
        return;
    m_project = project;
    m_canvasZoom = SelectionBorderElementDataSource::canvasZoomOf(project.get());
}

SelectionBorderBatch::~SelectionBorderBatch() { placeOnCanvas(); }

bool SelectionBorderBatch::takes(const ZLElement& element) const
{
    const std::shared_ptr<ZLLayer>& layer = element.viewLayer();
    return m_canvasLayer && layer && !layer->borderLayer() && element.belongsTo(m_project);
}

void SelectionBorderBatch::placeOnCanvas()
{
    if (m_borders.empty())
        return;
    std::vector<std::pair<std::shared_ptr<platform::Layer>, std::size_t>> placed;
    placed.reserve(m_borders.size());
    // Indices continue from the present sublayers: with 5 there, three borders get 5, 6 and 7.
    std::size_t index = m_canvasLayer->sublayerCount();
    for (std::shared_ptr<SelectionBorderLayer>& border : m_borders)
        placed.emplace_back(std::move(border), index++);
    // The moved-from pointers are dropped, so a later call returns early.
    m_borders.clear();
    m_canvasLayer->insertSublayers(placed);
}
