#pragma once
// The layer of the canvas element: its bounds are the canvas rectangle, its contents the
// still of the canvas video, and it links to the canvas element's own live layer.
#include <QImage>
#include <QRectF>
#include <QStringList>
#include <memory>
#include <optional>

class ZLLayer;

class ZLCanvasLayer {
public:
    // No view layer, no contents, no actions.
    ZLCanvasLayer() = default;

    std::shared_ptr<ZLLayer> viewLayer() const { return m_viewLayer; }
    void setViewLayer(const std::shared_ptr<ZLLayer>& layer) { m_viewLayer = layer; }

    QRectF bounds() const { return m_bounds; }
    void setBounds(const QRectF& bounds) { m_bounds = bounds; }

    const std::optional<QImage>& contents() const { return m_contents; }
    void setContents(const std::optional<QImage>& contents) { m_contents = contents; }

    std::shared_ptr<const QStringList> actions() const { return m_actions; }
    void setActions(const std::shared_ptr<const QStringList>& actions) { m_actions = actions; }

private:
    std::shared_ptr<ZLLayer> m_viewLayer;
    QRectF m_bounds;
    std::optional<QImage> m_contents;
    std::shared_ptr<const QStringList> m_actions;
};
