// The text of "canvas.json" put together from the elements' texts kept from the snapshot before:
// the same bytes as the whole tree written at once, however the elements nest and move between
// depths, encoding only the elements that changed.
#include "kit/codegen/ZLCanvasTextCache.h"
#include "kit/codegen/ZLProjectSnapshot.h"
#include "kit/document/ZLCanvasSerializer.h"
#include "kit/model/ZLImageElement.h"
#include "platform/foundation/JsonWriter.h"
#include "tests/kit/codegen/CodegenFixture.h"

#include <gtest/gtest.h>
#include <functional>

using namespace codegentest;

namespace {

// Two groups nested in a third beside a text with a mask, the inner group holding three texts.
struct NestedTree {
    // The canvas starts with Outer and Masked, and Outer with Inner and Empty. The edits below
    // address children by index and so rely on this order.
    NestedTree()
    {
        outer = p.group(QStringLiteral("Outer"));
        inner = p.group(QStringLiteral("Inner"), outer);
        for (int i = 0; i < 3; ++i)
            leaves.push_back(p.add(ZLTextElement::create(), QStringLiteral("Leaf %1").arg(i), inner));
        p.group(QStringLiteral("Empty"), outer);
        masked = p.add(ZLTextElement::create(), QStringLiteral("Masked"));
        masked->setMask(ZLImageElement::create());
    }
    Project p;
    std::shared_ptr<ZLElement> outer, inner, masked;
    std::vector<std::shared_ptr<ZLElement>> leaves;
};

// The reference text, made without the cache.
QByteArray wholeText(const ZLProject& project) { return platform::JsonWriter::write(ZLCanvasSerializer::serialize(*project.canvas())); }

QByteArray textThrough(ZLCanvasTextCache& cache, const std::shared_ptr<ZLProject>& project, int64_t perPart)
{
    ZLProjectSnapshot snapshot(project, perPart);
    // The snapshot has to be taken to its end before the cache reads it.
    while (!snapshot.takeNextPart()) {
    }
    return cache.canvasText(snapshot);
}

} // namespace

// The steps build on one another: tree and cache live through all of them, so an index in one step
// depends on the moves before it.
TEST(ZLCanvasTextCache, TheKeptTextsMakeTheWholeTreesTextAfterEveryEdit)
{
    struct Step {
        const char* name;
        std::function<void(NestedTree&)> edit;
        int encoded;   // elements encoded again, the canvas included
    };
    const std::vector<Step> steps {
        {"nothing changed", [](NestedTree&) {}, 0},
        {"a leaf moves", [](NestedTree& t) { t.leaves[1]->setPosition(QPointF(-1, 0.5)); }, 1},
        {"the masked element's mask moves", [](NestedTree& t) { t.masked->mask()->setPosition(QPointF(7, 7)); }, 1},
        {"a leaf goes to the canvas", [](NestedTree& t) {
             // The canvas now starts with this leaf, and Inner keeps two. Only the leaf counts as
             // encoded, not the two parents whose lists of children changed.
             t.inner->removeSubelementAtIndex(0);
             t.p.canvas()->insertSubelement(t.leaves[0], 0);
         }, 1},
        {"the inner group goes to the canvas", [](NestedTree& t) {
             // Three are encoded: Inner and the two leaves left in it, which all move up one level
             // although nothing else about them changed. Outer is left with Empty at index 0.
             t.outer->removeSubelementAtIndex(0);
             t.p.canvas()->insertSubelement(t.inner, 1);
         }, 3},
        {"the last leaf is removed", [](NestedTree& t) { t.inner->removeSubelementAtIndex(1); }, 0},
        {"the canvas is resized", [](NestedTree& t) { t.p.canvas()->setSize(QSizeF(10, 10)); }, 1},
        {"a leaf with a mask goes into the empty group", [](NestedTree& t) {
             // The leaf put at index 0 of the canvas earlier goes down a level and gains a mask at
             // once, which still counts as one encoding.
             t.p.canvas()->removeSubelementAtIndex(0);
             t.leaves[0]->setMask(ZLImageElement::create());
             t.outer->subelementAt(0)->insertSubelement(t.leaves[0], 0);
         }, 1},
    };
    // Runs the same edits with small and with large snapshot parts, as the division must not show
    // in the text or the counts.
    for (const int64_t perPart : {int64_t(1), int64_t(1000)}) {
        SCOPED_TRACE(perPart);
        NestedTree tree;
        ZLCanvasTextCache cache;
        // Fills the cache, so that the first step can expect 0 encodings.
        ASSERT_EQ(textThrough(cache, tree.p.project, perPart).toStdString(), wholeText(*tree.p.project).toStdString());
        for (const Step& step : steps) {
            SCOPED_TRACE(step.name);
            step.edit(tree);
            EXPECT_EQ(textThrough(cache, tree.p.project, perPart).toStdString(), wholeText(*tree.p.project).toStdString());
            // The count belongs to the latest canvasText call, so it is read after the text was
            // made.
            EXPECT_EQ(cache.encodedCount(), step.encoded);
        }
    }
}
