#pragma once
// Draws a layer tree with QPainter. One renderer draws one frame: it first evaluates every layer of
// the tree at its local time into a flat list of nodes (values, transforms, drawing order, what each
// subtree paints and where), then paints the nodes. It only reads the layers, so renderers on
// several threads may draw the same tree at once.
#include "platform/foundation/HugePages.h"
#include "platform/layers/BoxSprites.h"
#include "platform/layers/FrameClocks.h"
#include "platform/layers/Layer.h"

#include <QRect>
#include <algorithm>
#include <optional>

namespace platform {

class LayerRenderer {
public:
    explicit LayerRenderer(LayerTime when);
    ~LayerRenderer();
    LayerRenderer(const LayerRenderer&) = delete;
    LayerRenderer& operator=(const LayerRenderer&) = delete;
    // Draws `root` in its own coordinate space; `rootParentTime` is the local time of the root's
    // parent at the moment drawn (ignored for model values).
    void render(const Layer& root, double rootParentTime, QPainter& painter);
    // Draws with up to `bands` threads, each a band of rows of the target image, when the painter
    // draws into an image in one of the 32-bit formats (itself or behind a widget) with plain
    // source-over; otherwise on the calling thread alone. For the frames a user waits for.
    void setBands(int bands) { m_bands = std::max(1, bands); }
    // For frames drawn "now": `clocks` is cleared and receives the clocks that the animated layers
    // drawn read; `rootClock` is the clock the root's parent time follows.
    void setClocks(FrameClocks* clocks, std::shared_ptr<const TimeSource> rootClock);

private:
    struct Node {
        const Layer* layer = nullptr;
        // What drawing needs of the layer's values at the frame's time.
        const QImage* contents = nullptr; // none when there is nothing to draw
        QRectF bounds;
        double zPosition = 0.0;
        float opacity = 1.0f;
        QTransform toParent;     // the node's coordinates into its parent's (identity for the root)
        int firstChild = 0;      // into m_order, in drawing order
        int childCount = 0;
        int mask = -1;           // node of the mask layer
        int primitives = 0;      // things the subtree paints, counted up to 2
        bool paintsItself = false; // a background, contents, content drawing or edge of its own
        bool clips = false;        // masks its sublayers to its bounds
        QRectF paintBounds;      // where the subtree paints, in the node's coordinates
        bool boundsKnown = true; // false when paintBounds lost precision (enormous coordinates)
    };

    // The working lists of one frame. They are kept per thread between frames, so that a frame
    // of a large tree neither allocates nor touches fresh memory; the first frame of a larger
    // tree than before grows them in huge pages.
    template <class T>
    using FrameList = std::vector<T, HugePageAllocator<T>>;
    struct Buffers {
        FrameList<Node> nodes;
        FrameList<int> order;
        FrameList<std::pair<double, int>> scratch;
        std::vector<const Layer*> chain;
    };
    static std::vector<Buffers>& keptBuffers();
    static Buffers takeBuffers();
    static void giveBack(Buffers buffers);
    // Empties the lists, giving a large one filled past half its room room for twice as much.
    static void roomForTwiceAsMany(Buffers& buffers);

    // A layer with this many sublayers or more has them evaluated in parts on several threads
    // (a canvas of thousands of elements), when the frame is drawn in bands.
    static constexpr std::size_t kSublayersBuiltInParts = 4096;
    // A layer of several sublayers whose subtree held this many layers or more in the last frame
    // that evaluated it (a canvas of groups, each of hundreds) has them evaluated in parts too.
    static constexpr std::uint32_t kLayersBelowBuiltInParts = 4096;
    // How many parts `layer`'s sublayers are evaluated in (1: in one pass here).
    int partsFor(const Layer& layer) const;
    // Notes how many layers the frame evaluated below `layer`, for the next frame's partsFor().
    static void noteLayersBelow(const Layer& layer, std::size_t count);
    // The layer and those below it in the last frame that evaluated it.
    static std::uint32_t weightOf(const Layer& layer);
    // Where each of `parts` runs of `layer`'s sublayers ends (the first starts at 0).
    static std::vector<std::size_t> partEnds(const Layer& layer, int parts);
    // A renderer that builds one part of `owner`'s sublayers into `lists`, left there when it ends.
    LayerRenderer(const LayerRenderer& owner, Buffers& lists, FrameClocks* clocks);
    // The lists of the parts built for frames drawn on the calling thread, kept between frames,
    // for each level of layers built in parts inside one another.
    static std::vector<Buffers>& keptParts(int level);
    // Layers built in parts inside one another, at most (deeper ones are built in one pass).
    static constexpr int kMostLevelsInParts = 4;
    // After a frame that built a layer in parts: the kept lists of the thread drawing (its own and
    // its parts') are given all the pages of their room on a worker, the room beyond what the
    // frame filled included. A later frame that fills more (a first Select All gives each of
    // thousands of layers a border beside it) then writes to pages the kernel need not clear
    // while the user waits.
    void populateKeptListsAhead();
    // The deepest level of layers built in parts inside one another on the calling thread so far.
    static int& deepestLevelInParts();
    // Gives the lists of the level below the deepest used the room of that one.
    static void makeRoomOneLevelDeeper();
    // Builds sublayers [from, to) of `layer`, their entries appended to the scratch list.
    void buildSublayers(const Layer& layer, std::size_t from, std::size_t to, double time, const std::shared_ptr<const TimeSource>* clock,
                        int depth);
    void buildSublayersInParts(const Layer& layer, double time, const std::shared_ptr<const TimeSource>* clock, int depth, int parts);
    // Appends a part's nodes, orders and sublayer entries, renumbered to follow this renderer's.
    void takePart(Buffers& part);

    // `clock`: the clock `parentTime` follows in a live frame (null when it stands still).
    int build(const Layer& layer, double parentTime, const std::shared_ptr<const TimeSource>* clock, bool isRoot, int depth);
    // The node that draws what the node at `index` draws: its one sublayer's when it only places that.
    int passedThrough(int index);
    // `cull`: the area of the painter's base space that is drawn; none draws everything.
    void draw(QPainter& painter, int index, const QTransform& parentWorld, double alpha, const std::optional<QRectF>& cull);
    void drawLayer(QPainter& painter, const Node& node, const QTransform& world, double alpha, const std::optional<QRectF>& cull);
    // The contents a layer draws with these values, if any.
    static const QImage* drawableContents(const Layer& layer, const Layer::Evaluated& values);
    void drawGroup(QPainter& painter, int index, const QTransform& world, double alpha, const std::optional<QRectF>& cull);
    bool drawInBands(QPainter& painter, int rootIndex);
    bool drawsAsSprite(const Node& node, double radius) const;
    static BoxLook boxLook(const Node& node, const QRectF& bounds, double radius);
    static void drawContents(QPainter& painter, const Node& node, const QRectF& bounds);
    static void drawImageInto(QPainter& painter, const QRectF& target, const QImage& image);
    static bool turnsRowsOverWhenScaling(const QPainter& painter);
    template <typename Draw>
    static void inStrips(QPainter& painter, const QTransform& world, const QRectF& area, int rows, const Draw& draw);
    static QRectF contentsRect(const Node& node, const QRectF& bounds);
    static bool hasFiniteValues(const Layer::Evaluated& values);

    bool m_animated;
    bool m_live;
    bool m_antialiasing = true; // the caller's hint, for text, paths and rounded corners
    int m_bands = 1;
    Buffers* m_partLists = nullptr; // the lists of the part this renderer builds, if it builds one
    int m_levelsInParts = 0; // layers whose parts are being built, one inside another
    FrameClocks* m_clocks = nullptr;
    std::shared_ptr<const TimeSource> m_rootClock;
    FrameList<Node> m_nodes;
    FrameList<int> m_order;
    FrameList<std::pair<double, int>> m_scratch;
    std::vector<const Layer*> m_chain;
    bool m_builtInParts = false; // this frame built a layer in parts
    std::size_t m_visited = 0;   // layers this renderer evaluated (its parts' included once taken)
};

} // namespace platform
