#pragma once
// Draws a layer tree with QPainter. One renderer draws one frame: it first evaluates every layer of
// the tree at its local time into a flat list of nodes (values, transforms, drawing order, what each
// subtree paints and where), then paints the nodes. It only reads the layers, so renderers on
// several threads may draw the same tree at once.
#include "platform/layers/Layer.h"

#include <QRect>

namespace platform {

class LayerRenderer {
public:
    explicit LayerRenderer(LayerTime when);
    // Draws `root` in its own coordinate space; `rootParentTime` is the local time of the root's
    // parent at the moment drawn (ignored for model values).
    void render(const Layer& root, double rootParentTime, QPainter& painter);

private:
    struct Node {
        const Layer* layer = nullptr;
        Layer::Evaluated values{};
        QTransform toParent;     // the node's coordinates into its parent's (identity for the root)
        int firstChild = 0;      // into m_order, in drawing order
        int childCount = 0;
        int mask = -1;           // node of the mask layer
        int primitives = 0;      // things the subtree paints, counted up to 2
        QRectF paintBounds;      // where the subtree paints, in the node's coordinates
        bool boundsKnown = true; // false when paintBounds lost precision (enormous coordinates)
    };

    int build(const Layer& layer, double parentTime, bool isRoot, int depth);
    void draw(QPainter& painter, int index, const QTransform& parentWorld, double alpha);
    void drawLayer(QPainter& painter, int index, const QTransform& world, double alpha);
    void drawGroup(QPainter& painter, int index, const QTransform& world, double alpha);
    static void drawContents(QPainter& painter, const Node& node, const QRectF& bounds);
    template <typename Draw>
    static void inStrips(QPainter& painter, const QTransform& world, const QRectF& area, int rows, const Draw& draw);
    static QRectF contentsRect(const Node& node, const QRectF& bounds);
    static bool hasFiniteValues(const Layer::Evaluated& values);

    bool m_animated;
    bool m_live;
    bool m_antialiasing = true; // the caller's hint, for text, paths and rounded corners
    std::vector<Node> m_nodes;
    std::vector<int> m_order;
    std::vector<std::pair<double, int>> m_scratch;
    std::vector<const Layer*> m_chain;
};

} // namespace platform
