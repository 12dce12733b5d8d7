/*
 * Drives layers through their public calls and checks what can be read back: sublayer lists,
 * superlayers, masks, frames, layout counts, the change count, local times and delegate notices.
 * Most tests build a small tree with `make()` or one of the `Layer` subclasses below, change it
 * and compare the result at once, so the order of statements within a test is part of what it
 * checks. Tests that depend on time put a `SynchronizedLayer` with a `ManualClock` on top and set
 * the clock by hand; layers without one read the host clock. The change count is static, shared by
 * all layers, so tests compare it with a reading taken just before.
 */
#include "platform/layers/Layer.h"
#include "platform/layers/SynchronizedLayer.h"
#include "platform/layers/TextLayer.h"
#include "platform/layers/TimeSource.h"

#include "tests/platform/layers/LayerTestSupport.h"

#include <QStringList>
#include <gtest/gtest.h>
#include <cmath>
#include <functional>
#include <thread>

using namespace platform;
using layertest::LayerPtr;

namespace {

LayerPtr make() { return std::make_shared<Layer>(); }

// Opacity runs from 0 to 1, so the animated value equals the share of the duration that has
// passed: begun at 12.5 with duration 2, it is 0.5 at 13.5. That lets tests read the clock
// arithmetic off the opacity.
KeyframeAnimation opacityAnimation(double begin, double duration)
{
    KeyframeAnimation animation("opacity");
    animation.setValues({0.0, 1.0});
    animation.setBeginTime(begin);
    animation.setDuration(duration);
    return animation;
}

// Keeps the notices in the order they arrive. The callback receives the animation but not the key
// it was added under, so tests that share one recorder give each animation its own key path to
// tell them apart.
struct RecordingDelegate : AnimationDelegate {
    std::vector<std::pair<QString, bool>> stops;
    void animationDidStop(const KeyframeAnimation& animation, bool finished) override
    {
        stops.emplace_back(animation.keyPath(), finished);
    }
};

// Counts its own layout calls only; sublayers have counters of their own, which shows exactly
// which layers a pass laid out.
class LayoutCounter : public Layer {
public:
    int layouts = 0;
    void layoutSublayers() override { ++layouts; }
};

} // namespace

TEST(LayerTree, SublayersMoveBetweenSuperlayersAndKeepTheirOrder)
{
    LayerPtr a = make(), b = make(), c = make(), d = make();
    LayerPtr root = make();
    root->addSublayer(a);
    root->addSublayer(b);
    // Index 1 puts c between a and b, giving a, c, b before d arrives.
    root->insertSublayer(c, 1);
    root->insertSublayer(d, 99); // clamped to the end
    EXPECT_EQ(root->sublayers(), (std::vector<LayerPtr>{a, c, b, d}));
    EXPECT_EQ(c->superlayer(), root);

    // Re-inserting within the same superlayer moves it.
    root->insertSublayer(d, 0);
    // d leaves its last place before it lands at 0, so it appears once and the others keep their
    // order.
    EXPECT_EQ(root->sublayers(), (std::vector<LayerPtr>{d, a, c, b}));

    // Adding to another superlayer takes it out of the first.
    LayerPtr other = make();
    // No removal from root is asked for here: joining a new superlayer does it, so a layer is
    // never listed in two places.
    other->addSublayer(c);
    EXPECT_EQ(root->sublayers(), (std::vector<LayerPtr>{d, a, b}));
    EXPECT_EQ(c->superlayer(), other);

    b->removeFromSuperlayer();
    EXPECT_EQ(root->sublayerCount(), 2u);
    EXPECT_EQ(b->superlayer(), nullptr);

    // A superlayer that goes away leaves its sublayers without one.
    other.reset();
    // `other` was the test's one owner of that layer. c outlives it through its own pointer and
    // must read null, not a dangling superlayer.
    EXPECT_EQ(c->superlayer(), nullptr);
}

TEST(LayerTree, ManyLayersLeaveTheirSuperlayersAtOnce)
{
    // Layers of two superlayers, a mask, a layer without a superlayer, one listed twice and null:
    // each leaves as removeFromSuperlayer would take it, and the others keep their order.
    LayerPtr first = make(), second = make();
    std::vector<LayerPtr> children;
    // Children 0 to 3 go to `first`, 4 and 5 to `second`, so the one call below has to edit two
    // lists.
    for (int i = 0; i < 6; ++i) {
        children.push_back(make());
        (i < 4 ? first : second)->addSublayer(children.back());
    }
    LayerPtr masked = make(), mask = make(), loose = make();
    masked->setMask(mask);
    first->addSublayer(masked);
    // Adding sublayers has marked both superlayers. Laying them out clears the marks, so those
    // found at the end can only come from the removal.
    first->layoutIfNeeded();
    second->layoutIfNeeded();
    ASSERT_FALSE(first->needsLayout());
    const std::uint64_t before = Layer::changeCount();
    // The mask is in no sublayer list, so it has to be taken off `masked` instead; `masked` itself
    // stays in `first`. The repeated entry, the loose layer and null must change nothing further.
    Layer::removeFromSuperlayers({children[0], children[2], children[2], children[5], mask, loose, nullptr});
    EXPECT_EQ(first->sublayers(), (std::vector<LayerPtr>{children[1], children[3], masked}));
    EXPECT_EQ(second->sublayers(), (std::vector<LayerPtr>{children[4]}));
    for (int i : {0, 2, 5}) {
        EXPECT_EQ(children[std::size_t(i)]->superlayer(), nullptr) << i;
    }
    EXPECT_EQ(children[1]->superlayer(), first);
    EXPECT_EQ(masked->mask(), nullptr);
    EXPECT_NE(Layer::changeCount(), before);
    EXPECT_TRUE(first->needsLayout());
    EXPECT_TRUE(second->needsLayout());

    // Taken out, a layer joins another superlayer as any other would.
    second->addSublayer(children[0]);
    EXPECT_EQ(children[0]->superlayer(), second);
}

// Layers put in at once land as the same insertions one by one would put them: in one pass where
// the list allows it, one by one where it does not (a layer listed twice, one still in another
// superlayer, places out of order, an ancestor, null).
TEST(LayerTree, ManyLayersJoinASuperlayerAsSingleInsertionsWould)
{
    // One starting state that can be built twice. Layers of two trees are different objects, so
    // results are compared through names that depend only on a layer's role.
    struct Tree {
        LayerPtr top = make(), root = make(), other = make();
        std::vector<LayerPtr> kept, fresh; // root's sublayers before; layers to insert
        Tree()
        {
            top->addSublayer(root);
            for (int i = 0; i < 3; ++i) {
                kept.push_back(make());
                root->addSublayer(kept.back());
                fresh.push_back(make());
            }
            // f2 starts out in another superlayer, while f0 and f1 have none. Inserting it must
            // therefore change `other` as well as root.
            other->addSublayer(fresh[2]);
        }
        // Each layer of the tree by a name: k0..k2, f0..f2, top, other, root, null.
        QString nameOf(const LayerPtr& layer) const
        {
            // One index serves both vectors, which the constructor fills to the same length.
            for (std::size_t i = 0; i < kept.size(); ++i) {
                if (layer == kept[i])
                    return QStringLiteral("k%1").arg(i);
                if (layer == fresh[i])
                    return QStringLiteral("f%1").arg(i);
            }
            // A null pointer ends up as "null", which is also how `shape()` writes a layer without
            // a superlayer.
            return layer == top ? QStringLiteral("top") : layer == other ? QStringLiteral("other") : layer == root ? QStringLiteral("root")
                                                                                                       : QStringLiteral("null");
        }
        QStringList names(const std::vector<LayerPtr>& layers) const
        {
            QStringList list;
            for (const LayerPtr& layer : layers)
                list.append(nameOf(layer));
            return list;
        }
        // The name "null" matches none of the listed layers, so it falls through to the null
        // pointer that the null case needs.
        LayerPtr byName(const char* name) const
        {
            for (const LayerPtr& layer : {top, other, root, kept[0], kept[1], kept[2], fresh[0], fresh[1], fresh[2]})
                if (nameOf(layer) == QLatin1String(name))
                    return layer;
            return nullptr;
        }
        // The superlayer of every layer, and the lists of root and other.
        QStringList shape() const
        {
            // The lists alone would miss a layer whose superlayer pointer disagrees with the list
            // it stands in, so the shape records both directions.
            QStringList lines{QStringLiteral("root: ") + names(root->sublayers()).join(QLatin1Char(' ')),
                              QStringLiteral("other: ") + names(other->sublayers()).join(QLatin1Char(' '))};
            for (const LayerPtr& layer : {top, root, kept[0], kept[1], kept[2], fresh[0], fresh[1], fresh[2]})
                lines.append(nameOf(layer) + QStringLiteral(" in ") + nameOf(layer->superlayer()));
            return lines;
        }
    };
    struct Case {
        const char* what;
        // Names instead of pointers, because each case is played on two separate trees. Each index
        // is the place at the moment of that insertion, with the earlier ones already done.
        std::vector<std::pair<const char*, std::size_t>> insertions;
        // Written out by hand, so a mistake shared by both ways of inserting still shows.
        QString rootAfter;
    };
    // Traced from k0 k1 k2: f0 at 0 gives f0 k0 k1 k2, then f1 at 2 gives f0 k0 f1 k1 k2. For the
    // layer listed twice, the second insertion first takes f0 out, back to k0 k1 k2, and then puts
    // it at 2, giving k0 k1 f0 k2.
    const Case cases[] = {
        {"in one pass", {{"f0", 0}, {"f1", 2}}, QStringLiteral("f0 k0 f1 k1 k2")},
        {"at the end", {{"f0", 3}, {"f1", 4}}, QStringLiteral("k0 k1 k2 f0 f1")},
        {"a layer listed twice", {{"f0", 0}, {"f0", 2}}, QStringLiteral("k0 k1 f0 k2")},
        {"a layer still in another superlayer", {{"f1", 0}, {"f2", 1}}, QStringLiteral("f1 f2 k0 k1 k2")},
        {"places out of order", {{"f0", 2}, {"f1", 0}}, QStringLiteral("f1 k0 k1 f0 k2")},
        {"an ancestor", {{"f0", 0}, {"top", 1}}, QStringLiteral("f0 k0 k1 k2")},
        {"null", {{"f0", 0}, {"null", 1}}, QStringLiteral("f0 k0 k1 k2")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Fresh trees for each case, since an insertion leaves its layers in place and would
        // change the next case's start.
        Tree atOnce, oneByOne;
        std::vector<std::pair<LayerPtr, std::size_t>> list;
        for (const auto& [name, index] : c.insertions) {
            // Each name is looked up in the tree it will be inserted into; a layer of the other
            // tree would be pulled out of that tree.
            list.emplace_back(atOnce.byName(name), index);
            oneByOne.root->insertSublayer(oneByOne.byName(name), index);
        }
        atOnce.root->insertSublayers(list);
        EXPECT_EQ(atOnce.names(atOnce.root->sublayers()).join(QLatin1Char(' ')), c.rootAfter);
        // Root's list was compared above; the shape also shows that f2 has left `other` and that a
        // refused `top` is still above root.
        EXPECT_EQ(atOnce.shape(), oneByOne.shape());
    }
}

TEST(LayerTree, CyclesAreRefused)
{
    LayerPtr root = make(), child = make(), grandchild = make();
    root->addSublayer(child);
    child->addSublayer(grandchild);
    // Three refusals in a row: an ancestor, the layer itself and null. None reports an error, so
    // the unchanged counts and root's missing superlayer are the evidence.
    grandchild->addSublayer(root);
    child->addSublayer(child);
    grandchild->addSublayer(nullptr);
    EXPECT_EQ(grandchild->sublayerCount(), 0u);
    // Still the grandchild alone; the child has not become its own sublayer.
    EXPECT_EQ(child->sublayerCount(), 1u);
    EXPECT_EQ(root->superlayer(), nullptr);
    EXPECT_TRUE(root->isAncestorOf(grandchild.get()));
    EXPECT_FALSE(grandchild->isAncestorOf(root.get()));
    // A layer that masks one of its ancestors counts as above it too.
    LayerPtr mask = make();
    grandchild->setMask(mask);
    // Accepting this would close the loop root, child, grandchild, mask, root. One of its links is
    // a mask link, so a check that followed superlayers alone would not see it.
    mask->addSublayer(root);
    EXPECT_EQ(root->superlayer(), nullptr);
}

TEST(LayerTree, MasksHaveNoSuperlayerAndLeaveTheirOwnerWhenRemoved)
{
    LayerPtr root = make(), owner = make(), mask = make();
    root->addSublayer(owner);
    // The mask starts as an ordinary sublayer so that `setMask` has something to take it out of.
    root->addSublayer(mask);
    owner->setMask(mask);
    EXPECT_EQ(owner->mask(), mask);
    EXPECT_EQ(mask->superlayer(), nullptr); // taken out of the tree
    EXPECT_EQ(root->sublayerCount(), 1u);

    // removeFromSuperlayer() of a mask stops it masking.
    mask->removeFromSuperlayer();
    EXPECT_EQ(owner->mask(), nullptr);

    // Adding a mask as a sublayer takes it off its owner; so does giving it to another owner.
    owner->setMask(mask);
    LayerPtr second = make();
    second->setMask(mask);
    EXPECT_EQ(owner->mask(), nullptr);
    EXPECT_EQ(second->mask(), mask);
    root->addSublayer(mask);
    EXPECT_EQ(second->mask(), nullptr);
    EXPECT_EQ(mask->superlayer(), root);
    // A layer cannot mask itself or an ancestor (the tree would have no end); the call changes nothing.
    owner->setMask(owner);
    EXPECT_EQ(owner->mask(), nullptr);
    LayerPtr inner = make();
    owner->addSublayer(inner);
    // The mask was root's sublayer until now; the tree is root, owner, inner.
    inner->setMask(mask);
    // Root and owner are both above `inner`, so both calls are refused. The refusal has to come
    // before the present mask is let go, or `inner` would end up with none.
    inner->setMask(root);
    inner->setMask(owner);
    EXPECT_EQ(inner->mask(), mask);
    EXPECT_EQ(owner->superlayer(), root);
}

TEST(LayerTree, FrameFollowsBoundsAnchorPointPositionAndTransform)
{
    LayerPtr layer = make();
    layer->setBounds(QRectF(0, 0, 8, 8));
    layer->setPosition(QPointF(100, 50));
    // The default anchor is the centre, so the frame starts half a size before the position: 100 -
    // 0.5 * 8 = 96 and 50 - 0.5 * 8 = 46.
    EXPECT_EQ(layer->frame(), QRectF(96, 46, 8, 8));
    layer->setAnchorPoint(QPointF(0, 0));
    // The position has not moved; with the anchor at the corner it now names the frame's top left.
    EXPECT_EQ(layer->frame(), QRectF(100, 50, 8, 8));
    layer->setTransform(QTransform::fromScale(2, 3));
    // Scaling happens about the anchor, so the corner stays at (100, 50) while the size becomes 8
    // * 2 by 8 * 3.
    EXPECT_EQ(layer->frame(), QRectF(100, 50, 16, 24));

    // Back to no transform and a centred anchor, so that the numbers below follow from the frame
    // alone.
    layer->setTransform(QTransform());
    layer->setAnchorPoint(QPointF(0.5, 0.5));
    layer->setFrame(QRectF(10, 20, 30, 40));
    EXPECT_EQ(layer->bounds(), QRectF(0, 0, 30, 40));
    // Setting a frame stores no rectangle of its own: the size goes to the bounds and the position
    // is worked out from the anchor, 10 + 0.5 * 30 = 25 and 20 + 0.5 * 40 = 40.
    EXPECT_EQ(layer->position(), QPointF(25, 40));
    // A width of -30 from x = 10 covers -20 to 10, hence the frame starting at -20 with width 30.
    layer->setFrame(QRectF(10, 20, -30, 40)); // standardised
    EXPECT_EQ(layer->frame(), QRectF(-20, 20, 30, 40));
}

TEST(LayerTree, NumbersReadByKeyPath)
{
    LayerPtr layer = make();
    layer->setOpacity(0.25f);
    layer->setPosition(QPointF(3, 4));
    // In Qt's products the left factor applies first: scale, then rotate, then translate. With the
    // translation last, 7 and 9 stay unscaled and unrotated. In another order the expected numbers
    // would differ.
    layer->setTransform(QTransform::fromScale(2, 3) * QTransform().rotateRadians(0.5) * QTransform::fromTranslate(7, 9));
    // Exact comparison works because 0.25 has an exact float value; the parts of the transform
    // pass through sines and cosines and need a tolerance.
    EXPECT_EQ(*layer->numberForKeyPath("opacity"), 0.25);
    EXPECT_EQ(*layer->numberForKeyPath("position.y"), 4);
    EXPECT_NEAR(*layer->numberForKeyPath("transform.scale.x"), 2, 1e-12);
    EXPECT_NEAR(*layer->numberForKeyPath("transform.scale.y"), 3, 1e-12);
    // The plain scale is the mean of the two axes, (2 + 3) / 2.
    EXPECT_NEAR(*layer->numberForKeyPath("transform.scale"), 2.5, 1e-12);
    EXPECT_NEAR(*layer->numberForKeyPath("transform.rotation.z"), 0.5, 1e-12);
    EXPECT_NEAR(*layer->numberForKeyPath("transform.translation.x"), 7, 1e-12);
    EXPECT_NEAR(*layer->numberForKeyPath("transform.translation.y"), 9, 1e-12);
    // An unknown key path yields an empty optional, which cannot be mistaken for a value of 0.
    EXPECT_FALSE(layer->numberForKeyPath("transform.shear").has_value());
}

TEST(LayerTree, LayoutRunsOnMarkedLayersOnly)
{
    auto root = std::make_shared<LayoutCounter>();
    auto child = std::make_shared<LayoutCounter>();
    root->addSublayer(child); // a new sublayer marks the superlayer
    root->layoutIfNeeded();
    EXPECT_EQ(root->layouts, 1);
    // The child gained no sublayer and no size, so it carries no mark and is passed over.
    EXPECT_EQ(child->layouts, 0);
    // The first pass cleared the mark, so a second one without changes does nothing.
    root->layoutIfNeeded();
    EXPECT_EQ(root->layouts, 1);
    child->setBounds(QRectF(0, 0, 5, 5)); // a new size marks the layer
    child->setPosition(QPointF(9, 9));    // a move does not
    // Called on root, which is unmarked by now; the pass still has to find the marked child below
    // it.
    root->layoutIfNeeded();
    EXPECT_EQ(child->layouts, 1);
    child->setNeedsLayout();
    EXPECT_TRUE(child->needsLayout());
    root->layoutIfNeeded();
    EXPECT_EQ(child->layouts, 2);
    EXPECT_FALSE(child->needsLayout());
}

TEST(LayerTree, LayoutReachesMarksDeepInTheTreeAndSubtreesThatBringTheirOwn)
{
    // root > a > b > c, and root > d: only the marked layers lay out, however deep.
    auto root = std::make_shared<LayoutCounter>();
    auto a = std::make_shared<LayoutCounter>(), b = std::make_shared<LayoutCounter>();
    auto c = std::make_shared<LayoutCounter>(), d = std::make_shared<LayoutCounter>();
    root->addSublayer(a);
    a->addSublayer(b);
    b->addSublayer(c);
    root->addSublayer(d);
    root->layoutIfNeeded();
    // Reads the counters anew at each call, in the order root, a, b, c, d.
    const auto counts = [&] { return std::vector<int>{root->layouts, a->layouts, b->layouts, c->layouts, d->layouts}; };
    // Root, a and b each gained a sublayer and were marked by it; c and d gained none.
    EXPECT_EQ(counts(), (std::vector<int>{1, 1, 1, 0, 0}));

    c->setNeedsLayout();
    // The pass goes through root, a and b to reach c without laying them out again, so their
    // counts stay at 1.
    root->layoutIfNeeded();
    EXPECT_EQ(counts(), (std::vector<int>{1, 1, 1, 1, 0}));

    // A subtree marked while apart is laid out once it joins a tree that was laid out already.
    auto apart = std::make_shared<LayoutCounter>();
    auto inside = std::make_shared<LayoutCounter>();
    // This marks `apart`, and the next line marks `inside`, while no tree is above them. Joining d
    // must make both marks known up to root, or root's pass would stop short of them.
    apart->addSublayer(inside);
    inside->setNeedsLayout();
    d->addSublayer(apart);
    root->layoutIfNeeded();
    EXPECT_EQ(apart->layouts, 1);
    EXPECT_EQ(inside->layouts, 1);
    EXPECT_EQ(d->layouts, 1); // the new sublayer marked it

    // A mark made while laying out (a layout that resizes a sublayer) waits for the next pass.
    class Resizing : public LayoutCounter {
    public:
        LayerPtr target;
        void layoutSublayers() override
        {
            // The count goes up first, so the width below is 10 on the first layout and would
            // differ on a second one. A needless repeat would then resize the target and show in
            // its count.
            LayoutCounter::layoutSublayers();
            if (target)
                target->setBounds(QRectF(0, 0, layouts * 10, 10));
        }
    };
    auto resizing = std::make_shared<Resizing>();
    auto resized = std::make_shared<LayoutCounter>();
    resizing->addSublayer(resized);
    root->addSublayer(resizing);
    resizing->target = resized;
    root->layoutIfNeeded();
    // The resize happens while root's call is running, and the same call goes on to lay the target
    // out. The second call finds nothing left to do.
    EXPECT_EQ(resized->layouts, 1);
    root->layoutIfNeeded();
    EXPECT_EQ(resized->layouts, 1);
    EXPECT_FALSE(resized->needsLayout());
}

TEST(LayerTree, LayersThatLayNothingOutAreNeverMarkedAndMarksBelowThemStillReachUp)
{
    // root > plain > holder > inner: `plain` and `holder` are of a class that lays nothing out.
    class LaysNothingOut : public Layer {
    public:
        // Answering false keeps the layer from being marked itself; it must still pass on marks
        // from below.
        bool laysOutSublayers() const override { return false; }
    };
    auto root = std::make_shared<LayoutCounter>();
    auto plain = std::make_shared<LaysNothingOut>(), holder = std::make_shared<LaysNothingOut>();
    auto inner = std::make_shared<LayoutCounter>();
    holder->addSublayer(inner);
    plain->addSublayer(holder);
    plain->setBounds(QRectF(0, 0, 20, 20));
    EXPECT_FALSE(plain->needsLayout()) << "neither a new sublayer nor a new size marks it";
    EXPECT_FALSE(holder->needsLayout());
    root->addSublayer(plain);
    root->layoutIfNeeded();
    // Root was marked by gaining `plain`. The pass also goes through the two classes that lay
    // nothing out, and finds `inner` unmarked.
    EXPECT_EQ(root->layouts, 1);
    EXPECT_EQ(inner->layouts, 0);
    // Two layers that are never marked lie between this mark and root, so the way down cannot
    // depend on their own marks.
    inner->setBounds(QRectF(0, 0, 5, 5));
    root->layoutIfNeeded();
    EXPECT_EQ(inner->layouts, 1) << "a mark below them is reached through them";
    EXPECT_EQ(root->layouts, 1);
}

TEST(LayerTree, TheChangeCountMovesWithEveryChangeAndOnlyThen)
{
    auto root = make();
    auto layer = make();
    auto text = std::make_shared<TextLayer>();
    root->addSublayer(layer);
    root->addSublayer(text);
    // `counts` says whether the change must move the count. A setter given the value already held
    // must not.
    struct ChangeCase {
        const char* name;
        std::function<void()> change;
        bool counts;
    };
    // The rows run in order on the same layers and build on one another. "The same position" is
    // the same only because the row before set it, "removing none" needs the removal before it,
    // and "the same mask" reads back the mask just set. Moving or dropping a row can change what
    // later rows mean.
    const ChangeCase cases[] = {
        {"position", [&] { layer->setPosition(QPointF(5, 6)); }, true},
        {"the same position", [&] { layer->setPosition(QPointF(5, 6)); }, false},
        {"bounds", [&] { layer->setBounds(QRectF(0, 0, 10, 10)); }, true},
        {"the same bounds", [&] { layer->setBounds(QRectF(0, 0, 10, 10)); }, false},
        {"opacity", [&] { layer->setOpacity(0.5f); }, true},
        {"hidden", [&] { layer->setHidden(true); }, true},
        {"transform", [&] { layer->setTransform(QTransform::fromScale(2, 2)); }, true},
        {"the same transform", [&] { layer->setTransform(QTransform::fromScale(2, 2)); }, false},
        {"background", [&] { layer->setBackgroundColor(Fill(Color::black())); }, true},
        {"border colour", [&] { layer->setBorderColor(Color::white()); }, true},
        {"time offset", [&] { layer->setTimeOffset(2.0); }, true},
        {"contents", [&] { layer->setContents(QImage(4, 4, QImage::Format_ARGB32)); }, true},
        {"no contents", [&] { layer->setContents(QImage()); }, true},
        {"no contents again", [&] { layer->setContents(QImage()); }, false},
        {"an animation", [&] { layer->addAnimation(opacityAnimation(1.0, 1.0), "fade"); }, true},
        {"its removal", [&] { layer->removeAnimation("fade"); }, true},
        {"removing none", [&] { layer->removeAllAnimations(); }, false},
        {"a sublayer", [&] { layer->addSublayer(make()); }, true},
        {"leaving the tree", [&] { layer->removeFromSuperlayer(); }, true},
        {"a mask", [&] { root->setMask(make()); }, true},
        {"the same mask", [&] { root->setMask(root->mask()); }, false},
        {"text", [&] { text->setString("Hello"); }, true},
        {"text colour", [&] { text->setForegroundColor(Color::black()); }, true},
        {"the same text colour", [&] { text->setForegroundColor(Color::black()); }, false},
        {"a layout mark", [&] { text->setNeedsLayout(); }, true},
        {"reading and laying out", [&] { (void)root->sublayers(); (void)text->frame(); }, false},
    };
    for (const ChangeCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::uint64_t before = Layer::changeCount();
        c.change();
        // Only whether the count moved is compared, so one change may raise it by any amount.
        // Comparing two booleans catches missed changes as well as needless ones.
        EXPECT_EQ(Layer::changeCount() != before, c.counts);
    }
    // Presentation copies are made without counting: they are new trees nobody shows yet.
    const std::uint64_t before = Layer::changeCount();
    (void)root->presentation(LayerTime::model());
    EXPECT_EQ(Layer::changeCount(), before);
}

// Changes made inside UncountedChanges, nested or not, are not counted, on that thread only: the
// same changes made on another thread meanwhile, or after the scope, are.
TEST(LayerTree, ChangesInsideUncountedChangesAreNotCountedOnTheirThreadOnly)
{
    auto root = make();
    auto text = std::make_shared<TextLayer>();
    // Callers pass a new x each time, so the position and the string really differ from the last
    // call; setting an equal value would not count anyway.
    const std::function<void(double)> changes = [&](double x) {
        root->setPosition(QPointF(x, 1));
        root->addSublayer(make());
        root->addAnimation(opacityAnimation(1.0, x), "fade");
        text->setString(QString::number(x));
        text->setNeedsLayout();
    };
    std::uint64_t before = Layer::changeCount();
    {
        // The scope works through the object's lifetime, so it needs a name: an unnamed temporary
        // would end on this line.
        const Layer::UncountedChanges outer;
        changes(1.0);
        {
            const Layer::UncountedChanges inner;
            changes(2.0);
        }
        // The inner scope has ended but the outer has not, so changes must still go uncounted; the
        // end of a nested scope may not switch counting back on.
        changes(3.0);
        EXPECT_EQ(Layer::changeCount(), before) << "inside the scopes";
        // The outer scope is still open on this thread while the other one makes its changes.
        // Joining at once keeps the two threads from touching the layers at the same time.
        std::thread elsewhere([&] { changes(4.0); });
        elsewhere.join();
        EXPECT_NE(Layer::changeCount(), before) << "on another thread";
    }
    // Read again, because the other thread has moved the count since the first reading.
    before = Layer::changeCount();
    changes(5.0);
    EXPECT_NE(Layer::changeCount(), before) << "after the scope";
}

TEST(LayerTree, AnimationsAreCopiesListedByKeyInOrderAndReplacedByKey)
{
    LayerPtr layer = make();
    KeyframeAnimation animation = opacityAnimation(KeyframeAnimation::kBeginTimeAtZero, 1.0);
    layer->addAnimation(animation, "b");
    layer->addAnimation(opacityAnimation(1.0, 2.0), "a");
    layer->addAnimation(opacityAnimation(1.0, 3.0), ""); // no key: not listed
    animation.setDuration(9.0);                           // the layer keeps its own copy
    // Listed in the order added, not sorted by key.
    EXPECT_EQ(layer->animationKeys(), (QStringList{"b", "a"}));
    EXPECT_EQ(layer->animationForKey("b")->duration(), 1.0);
    // The sentinel is kept as given, whereas a begin time of 0 is replaced when the animation is
    // added.
    EXPECT_EQ(layer->animationForKey("b")->beginTime(), KeyframeAnimation::kBeginTimeAtZero);

    layer->addAnimation(opacityAnimation(1.0, 4.0), "b"); // replaced, and now last
    EXPECT_EQ(layer->animationKeys(), (QStringList{"a", "b"}));
    EXPECT_EQ(layer->animationForKey("b")->duration(), 4.0);
    layer->removeAnimation("a");
    // Removing an unknown key leaves the list as it is.
    layer->removeAnimation("missing");
    EXPECT_EQ(layer->animationKeys(), QStringList{"b"});
    layer->removeAllAnimations();
    EXPECT_TRUE(layer->animationKeys().isEmpty());
    EXPECT_EQ(layer->animationForKey("b"), nullptr);
}

TEST(LayerTree, BeginTimeZeroMeansNowOnTheLayersClockAndTheSentinelMeansItsTimeZero)
{
    auto clock = std::make_shared<ManualClock>(12.5);
    auto sync = std::make_shared<SynchronizedLayer>(clock);
    LayerPtr layer = make();
    sync->addSublayer(layer);
    // The 0 is replaced on adding by the layer's local time, 12.5. The layer must already be under
    // the synchronized layer then, or the host clock would be used.
    layer->addAnimation(opacityAnimation(0.0, 2.0), "now");
    EXPECT_EQ(layer->animationForKey("now")->beginTime(), 12.5);
    EXPECT_NEAR(layer->presentationValues(LayerTime::now()).opacity, 0.0, 1e-6);
    clock->setCurrentTime(13.5);
    // (13.5 - 12.5) / 2 = 0.5.
    EXPECT_NEAR(layer->presentationValues(LayerTime::now()).opacity, 0.5, 1e-6);

    layer->addAnimation(opacityAnimation(KeyframeAnimation::kBeginTimeAtZero, 2.0), "zero");
    clock->setCurrentTime(0.5);
    // The clock now stands before 12.5, so "now" has not begun and "zero" alone decides: 0.5 / 2 =
    // 0.25.
    EXPECT_NEAR(layer->presentationValues(LayerTime::now()).opacity, 0.25, 1e-6);

    // Without a synchronized layer above it, a layer lives on the host clock.
    LayerPtr loose = make();
    // The host clock cannot be set by hand, so the begin time is held between a reading before and
    // one after.
    const double before = HostClock::now();
    loose->addAnimation(opacityAnimation(0.0, 1.0), "now");
    const double begin = loose->animationForKey("now")->beginTime();
    EXPECT_GE(begin, before);
    EXPECT_LE(begin, HostClock::now());
}

TEST(LayerTree, LayerTimingShiftsScalesAndFreezesItsSubtreesTime)
{
    auto clock = std::make_shared<ManualClock>(10.0);
    auto sync = std::make_shared<SynchronizedLayer>(clock);
    LayerPtr parent = make(), child = make();
    sync->addSublayer(parent);
    parent->addSublayer(child);
    EXPECT_EQ(child->localTime(), 10.0);
    parent->setBeginTime(4.0);
    parent->setSpeed(2.0f);
    EXPECT_EQ(child->localTime(), 12.0); // (10 - 4) * 2
    // The given time takes the place of the clock's 10 and goes through the same timing: (5 - 4) *
    // 2 = 2.
    EXPECT_EQ(child->localTime(LayerTime::at(5.0)), 2.0);
    // Speed 0 stops the clock at the time offset, whatever the source says.
    parent->setSpeed(0.0f);
    parent->setTimeOffset(1.5);
    clock->setCurrentTime(99.0);
    // (99 - 4) * 0 + 1.5 = 1.5: speed 0 cancels the clock, and the offset is added after the
    // scaling.
    EXPECT_EQ(child->localTime(), 1.5);
    // Model time reads 0 even with the parent's offset of 1.5 in place.
    EXPECT_EQ(child->localTime(LayerTime::model()), 0.0);
    // A synchronized layer without a source passes its superlayer's time on.
    sync->setTimeSource(nullptr);
    EXPECT_EQ(sync->localTime(LayerTime::at(7.0)), 7.0);
}

TEST(LayerTree, DelegatesHearOnceWhetherAnAnimationFinishedOrWasRemoved)
{
    auto clock = std::make_shared<ManualClock>(0.0);
    auto sync = std::make_shared<SynchronizedLayer>(clock);
    LayerPtr layer = make(), masked = make(), mask = make();
    sync->addSublayer(layer);
    layer->addSublayer(masked);
    masked->setMask(mask);
    auto delegate = std::make_shared<RecordingDelegate>();

    KeyframeAnimation removed = opacityAnimation(KeyframeAnimation::kBeginTimeAtZero, 1.0);
    removed.setDelegate(delegate);
    // The copies made from here on take over the delegate and the duration, so `removed` must have
    // its delegate before this line. Each copy then gets its own key path, by which the recorder
    // tells them apart.
    KeyframeAnimation kept = removed;
    kept.setKeyPath("zPosition");
    kept.setRemovedOnCompletion(false);
    KeyframeAnimation onMask = removed;
    onMask.setKeyPath("position.x");
    // Outlasts the others, so at time 1 the animation on the mask is still running and must not be
    // reported.
    onMask.setDuration(3.0);
    KeyframeAnimation dropped = removed;
    dropped.setKeyPath("position.y");
    layer->addAnimation(removed, "removed");
    layer->addAnimation(kept, "kept");
    mask->addAnimation(onMask, "onMask");
    masked->addAnimation(dropped, "dropped");

    clock->setCurrentTime(0.5);
    sync->processFinishedAnimations();
    EXPECT_TRUE(delegate->stops.empty());
    masked->removeAnimation("dropped");
    // Removal by hand reports at once, without waiting for the next processing call, and with
    // `finished` false. The size is asserted first because the next line indexes the list.
    ASSERT_EQ(delegate->stops.size(), 1u);
    EXPECT_EQ(delegate->stops[0], (std::pair<QString, bool>{"position.y", false}));

    // Exactly the end of the one-second animations: reaching the end already counts as finished.
    // The notices follow the order in which the animations were added.
    clock->setCurrentTime(1.0);
    sync->processFinishedAnimations();
    ASSERT_EQ(delegate->stops.size(), 3u);
    EXPECT_EQ(delegate->stops[1], (std::pair<QString, bool>{"opacity", true}));
    EXPECT_EQ(delegate->stops[2], (std::pair<QString, bool>{"zPosition", true}));
    EXPECT_EQ(layer->animationKeys(), QStringList{"kept"}); // the other was removed on completion

    // "kept" is still on the layer and still past its end, so its notice must be remembered, or
    // this call and the removal below would each report it again.
    sync->processFinishedAnimations();
    layer->removeAllAnimations(); // already reported: no second notice
    EXPECT_EQ(delegate->stops.size(), 3u);

    clock->setCurrentTime(3.0);
    sync->processFinishedAnimations(); // masks are part of the subtree
    ASSERT_EQ(delegate->stops.size(), 4u);
    EXPECT_EQ(delegate->stops[3], (std::pair<QString, bool>{"position.x", true}));
}

TEST(LayerTree, ADelegateMayChangeTheTreeWhileBeingTold)
{
    // Changes, from inside the callback, both lists that the processing is working through: the
    // superlayer's sublayers and the layer's own animations. Processing must not hold iterators or
    // references into them across the call.
    struct Remover : AnimationDelegate {
        LayerPtr victim;
        void animationDidStop(const KeyframeAnimation&, bool) override
        {
            victim->removeFromSuperlayer();
            victim->removeAllAnimations();
        }
    };
    LayerPtr root = make(), child = make();
    root->addSublayer(child);
    auto remover = std::make_shared<Remover>();
    remover->victim = child;
    KeyframeAnimation animation = opacityAnimation(KeyframeAnimation::kBeginTimeAtZero, 0.1);
    animation.setDelegate(remover);
    child->addAnimation(animation, "a");
    root->processFinishedAnimations(); // the host clock is long past 0.1
    EXPECT_EQ(root->sublayerCount(), 0u);
    remover->victim.reset();
}

TEST(LayerTree, ActionsAndDelegateAreStoredOnly)
{
    // The table is const, so two layers can share one without either changing it for the other.
    auto actions = std::make_shared<const LayerActions>(LayerActions{{"position", QVariant()}});
    LayerPtr a = make(), b = make();
    a->setActions(actions);
    b->setActions(actions);
    EXPECT_EQ(a->actions(), b->actions());
    auto delegate = std::make_shared<LayerDelegate>();
    a->setDelegate(delegate);
    EXPECT_EQ(a->delegate(), delegate);
    // The test held the one owning pointer, so the delegate is gone here and the layer must answer
    // null.
    delegate.reset();
    EXPECT_EQ(a->delegate(), nullptr); // held weakly
    // Only the start is compared, since the address differs from run to run. The name follows the
    // object's real class, as the `TextLayer` below shows.
    EXPECT_TRUE(a->description().startsWith("<Layer: 0x"));
    EXPECT_TRUE(std::make_shared<TextLayer>()->description().startsWith("<TextLayer: 0x"));
}
