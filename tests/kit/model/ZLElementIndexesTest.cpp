// The indexes the model keeps beside its tree: each element's position among its parent's
// children, the project's names for unique naming, the marks of the elements its identifier table
// lists, and the z positions the live layers get from one pass over a parent's children. A table of tree edits, undos and redos is run step by step;
// after each step every index must equal a recomputation from the tree itself.
#include "tests/kit/model/ModelTestSupport.h"

#include "kit/canvas/ZLLayer.h"
#include "kit/model/ZLGroupElement.h"
#include "kit/model/ZLImageElement.h"
#include "platform/foundation/Strings.h"

#include <gtest/gtest.h>

#include <QSet>
#include <algorithm>
#include <functional>

using namespace modeltest;

namespace {

using ElementPtr = std::shared_ptr<ZLElement>;

// Position found by searching the parent's list, as the tree defines it.
int32_t indexBySearch(const ZLElement& element)
{
    if (element.isMask())
        return -1;
    const ElementPtr parent = element.parentElement();
    if (!parent)
        return 0;
    for (std::size_t i = 0; i < parent->subelementCount(); ++i) {
        if (parent->subelementAt(i).get() == &element)
            return int32_t(i);
    }
    return -1;
}

// A free name found by collecting every name of the tree (masks and `ignored` left out).
QString uniqueNameBySearch(const ZLProject& project, const QString& base, const ZLElement* ignored)
{
    QSet<QString> taken;
    for (const ElementPtr& element : project.canvas()->elementAndAllDescendants()) {
        if (element.get() != ignored)
            taken.insert(platform::strings::trimmedWhitespaceAndNewlines(element->name()));
    }
    const QString trimmed = platform::strings::trimmedWhitespaceAndNewlines(base);
    if (!taken.contains(trimmed))
        return trimmed;
    for (int number = 2;; ++number) {
        const QString candidate = base + QStringLiteral(" ") + QString::number(number);
        if (!taken.contains(candidate))
            return candidate;
    }
}

class ElementIndexesTest : public ::testing::Test {
public:
    ProjectFixture fx;
    std::vector<ElementPtr> everInTree;

    ElementPtr named(const QString& name) const
    {
        for (const ElementPtr& element : fx.project->canvas()->elementAndAllDescendantsIncludingMasks()) {
            if (element->name() == name)
                return element;
        }
        ADD_FAILURE() << "no element named " << name.toStdString();
        return nullptr;
    }

    ElementPtr addText(const QString& name, const ElementPtr& parent = nullptr, uint64_t index = UINT64_MAX)
    {
        auto text = ZLTextElement::create();
        text->setName(name);
        const ElementPtr into = parent ? parent : std::static_pointer_cast<ZLElement>(fx.canvas());
        into->insertSubelement(text, index);
        return text;
    }

    void expectIndexesMatchTheTree(const std::string& step)
    {
        const auto all = fx.project->canvas()->elementAndAllDescendantsIncludingMasks();
        for (const ElementPtr& element : all) {
            EXPECT_EQ(element->index(), indexBySearch(*element)) << step << ": index of " << element->name().toStdString();
        }
        // The place under a given parent: the index under the element's own parent, -1 under any other.
        for (const ElementPtr& element : all) {
            const ElementPtr own = element->parentElement();
            for (const ElementPtr& parent : all) {
                const int32_t expected = parent == own ? indexBySearch(*element) : -1;
                EXPECT_EQ(element->indexUnder(*parent), expected)
                    << step << ": index of " << element->name().toStdString() << " under " << parent->name().toStdString();
            }
        }

        QStringList bases{QStringLiteral("Untitled"), QStringLiteral(" Box "), QStringLiteral("Box"), QStringLiteral("Box 2"),
                          QStringLiteral("Fresh"), QStringLiteral("Group")};
        for (const ElementPtr& element : all)
            bases.append(element->name());
        std::vector<const ZLElement*> ignored{nullptr};
        for (const ElementPtr& element : all)
            ignored.push_back(element.get());
        for (const QString& base : bases) {
            for (const ZLElement* skip : ignored)
                ASSERT_EQ(fx.project->uniqueElementNameWithBase(base, skip), uniqueNameBySearch(*fx.project, base, skip))
                    << step << ": base \"" << base.toStdString() << "\"";
        }

        // The table's marks on the elements: every element ever in the tree is marked listed
        // exactly while the table holds it.
        for (const ElementPtr& element : all) {
            if (std::find(everInTree.begin(), everInTree.end(), element) == everInTree.end())
                everInTree.push_back(element);
        }
        const auto& table = fx.project->elementsByIdentifier();
        for (const ElementPtr& element : everInTree) {
            const bool listed = std::find(table.cbegin(), table.cend(), element) != table.cend();
            EXPECT_EQ(fx.project->tableHoldsElement(*element), listed) << step << ": listing of " << element->name().toStdString();
        }

        // Syncing the layers in any order leaves every child's layer at its place in the list.
        for (auto it = all.rbegin(); it != all.rend(); ++it)
            (*it)->viewLayer()->syncWithModel();
        for (const ElementPtr& element : all) {
            if (element->isMask() || !element->parentElement())
                continue;
            EXPECT_EQ(element->viewLayer()->zPosition(), double(indexBySearch(*element))) << step << ": z of " << element->name().toStdString();
        }
    }
};

struct Step {
    const char* name;
    std::function<void(ElementIndexesTest&)> run;
};

} // namespace

TEST_F(ElementIndexesTest, EveryEditUndoAndRedoKeepsTheIndexesEqualToTheTree)
{
    auto& f = *this;
    const std::vector<Step> steps{
        {"append three", [](ElementIndexesTest& t) {
             for (const char* name : {"Box", "Box", " Box "})
                 t.addText(QString::fromLatin1(name));
         }},
        {"insert at the back", [](ElementIndexesTest& t) { t.addText(QStringLiteral("Back"), nullptr, 0); }},
        {"insert in the middle", [](ElementIndexesTest& t) { t.addText(QStringLiteral("Box 2"), nullptr, 2); }},
        {"remove the middle", [](ElementIndexesTest& t) { t.fx.canvas()->removeSubelementAtIndex(2); }},
        {"undo the removal", [](ElementIndexesTest& t) { t.fx.undo().undo(); }},
        {"redo the removal", [](ElementIndexesTest& t) { t.fx.undo().redo(); }},
        {"rename onto a taken name", [](ElementIndexesTest& t) { t.named(QStringLiteral("Back"))->setName(QStringLiteral("Box")); }},
        {"undo the rename", [](ElementIndexesTest& t) { t.fx.undo().undo(); }},
        {"group two", [](ElementIndexesTest& t) {
             t.fx.project->groupElements({t.named(QStringLiteral("Back")), t.named(QStringLiteral("Box"))});
         }},
        {"add into the group", [](ElementIndexesTest& t) {
             const ElementPtr group = t.named(QStringLiteral("Untitled"));
             t.addText(QStringLiteral("Inner"), group, 1);
             t.addText(QStringLiteral("Inner"), group, 0);
         }},
        {"move to the front", [](ElementIndexesTest& t) { t.fx.project->moveElementsToFront({t.named(QStringLiteral("Back"))}); }},
        {"move into the group", [](ElementIndexesTest& t) {
             t.fx.project->moveItems({t.named(QStringLiteral("Box 2"))}, t.named(QStringLiteral("Untitled")), 1);
         }},
        {"mask an element", [](ElementIndexesTest& t) {
             auto mask = ZLImageElement::create();
             mask->setName(QStringLiteral("Box"));
             t.named(QStringLiteral("Inner"))->setMask(mask);
         }},
        {"duplicate the group", [](ElementIndexesTest& t) { t.fx.project->duplicateItems({t.named(QStringLiteral("Untitled"))}, 10); }},
        {"ungroup", [](ElementIndexesTest& t) { t.fx.project->ungroupElements({t.named(QStringLiteral("Untitled"))}); }},
        {"undo four steps", [](ElementIndexesTest& t) {
             for (int i = 0; i < 4; ++i)
                 t.fx.undo().undo();
         }},
        {"redo two", [](ElementIndexesTest& t) {
             t.fx.undo().redo();
             t.fx.undo().redo();
         }},
        {"detach an element with children", [](ElementIndexesTest& t) { t.named(QStringLiteral("Untitled"))->removeFromParentElement(); }},
        {"undo everything", [](ElementIndexesTest& t) {
             while (t.fx.undo().canUndo())
                 t.fx.undo().undo();
         }},
        {"redo everything", [](ElementIndexesTest& t) {
             while (t.fx.undo().canRedo())
                 t.fx.undo().redo();
         }},
        {"the canvas leaves the project while it changes", [](ElementIndexesTest& t) {
             t.fx.canvas()->setProject(nullptr);
             auto loose = ZLTextElement::create();
             loose->setName(QStringLiteral("Fresh"));
             t.fx.canvas()->insertSubelement(loose, 0);
             t.fx.canvas()->setProject(t.fx.project);
         }},
        {"a new canvas", [](ElementIndexesTest& t) {
             auto canvas = ZLCanvasElement::create();
             auto child = ZLTextElement::create();
             child->setName(QStringLiteral("Group"));
             canvas->insertSubelement(child, 0);
             t.fx.project->setCanvas(canvas);
             canvas->setProject(t.fx.project);
         }},
    };
    f.expectIndexesMatchTheTree("start");
    for (const Step& step : steps) {
        step.run(f);
        f.expectIndexesMatchTheTree(step.name);
        if (HasFatalFailure())
            return;
    }
}

// An element listed by a second parent (a move that skipped the removal) answers its place in
// the list of the parent it links to.
TEST_F(ElementIndexesTest, AnElementListedTwiceAnswersItsPlaceUnderItsParent)
{
    const ElementPtr first = addText(QStringLiteral("First"));
    const ElementPtr shared = addText(QStringLiteral("Shared"));
    auto group = ZLGroupElement::create();
    fx.canvas()->insertSubelement(group, 0);
    addText(QStringLiteral("Before"), group);
    group->insertSubelement(shared, 5);
    EXPECT_EQ(shared->index(), 1);
    EXPECT_EQ(shared->indexUnder(*group), 1);
    EXPECT_EQ(shared->indexUnder(*fx.canvas()), -1) << "listed by the canvas, linked to the group";
    fx.canvas()->removeSubelementAtIndex(uint64_t(first->index()));
    EXPECT_EQ(shared->index(), indexBySearch(*shared));
    EXPECT_EQ(first->index(), 0) << "detached";
}

// Free names over trees of numbered names: each answer is the one a search through every name
// gives, and the expected name of the table. Numbers are compared as written: a leading zero,
// a sign or a number that does not follow a single space is no number of the prefix.
TEST(ElementNameIndexTest, FreeNamesAreThoseASearchOfTheTreeGives)
{
    struct Case {
        const char* title;
        QStringList names;  // the canvas's children
        QString base;
        int ignoredChild;   // the child left out, or -1
        QString expected;
    };
    const auto list = [](std::initializer_list<const char*> names) {
        QStringList result;
        for (const char* name : names)
            result.append(QString::fromUtf8(name));
        return result;
    };
    const std::vector<Case> cases{
        {"free base", list({"Other"}), QStringLiteral("Element"), -1, QStringLiteral("Element")},
        {"base taken", list({"Element"}), QStringLiteral("Element"), -1, QStringLiteral("Element 2")},
        {"numbers in a row", list({"Element", "Element 2", "Element 3"}), QStringLiteral("Element"), -1, QStringLiteral("Element 4")},
        {"a gap", list({"Element", "Element 2", "Element 4"}), QStringLiteral("Element"), -1, QStringLiteral("Element 3")},
        {"the gap at 2", list({"Element", "Element 3", "Element 4"}), QStringLiteral("Element"), -1, QStringLiteral("Element 2")},
        {"ten after nine", list({"Element", "Element 2", "Element 3", "Element 4", "Element 5", "Element 6", "Element 7", "Element 8",
                                 "Element 9"}),
         QStringLiteral("Element"), -1, QStringLiteral("Element 10")},
        {"10 alone leaves 2", list({"Element", "Element 10"}), QStringLiteral("Element"), -1, QStringLiteral("Element 2")},
        {"leading zero is another name", list({"Element", "Element 02"}), QStringLiteral("Element"), -1, QStringLiteral("Element 2")},
        {"1 and 0 are never candidates", list({"Element", "Element 1", "Element 0"}), QStringLiteral("Element"), -1,
         QStringLiteral("Element 2")},
        {"a sign is no number", list({"Element", "Element +2", "Element -2"}), QStringLiteral("Element"), -1, QStringLiteral("Element 2")},
        {"other digits are no number", list({"Element", "Element \u0662"}), QStringLiteral("Element"), -1, QStringLiteral("Element 2")},
        {"case differs", list({"element", "ELEMENT 2"}), QStringLiteral("Element"), -1, QStringLiteral("Element")},
        {"case differs in the numbers", list({"Element", "element 2"}), QStringLiteral("Element"), -1, QStringLiteral("Element 2")},
        {"trailing number in the base", list({"Element 2", "Element 2 2"}), QStringLiteral("Element 2"), -1, QStringLiteral("Element 2 3")},
        {"two spaces", list({"Element", "Element  2"}), QStringLiteral("Element"), -1, QStringLiteral("Element 2")},
        {"untrimmed base keeps its space", list({"Element", "Element  2"}), QStringLiteral("Element "), -1, QStringLiteral("Element  3")},
        {"leading space never matches", list({"Element"}), QStringLiteral(" Element"), -1, QStringLiteral(" Element 2")},
        {"names are trimmed", list({" Element ", "Element 2\n"}), QStringLiteral("Element"), -1, QStringLiteral("Element 3")},
        {"a prefix of another prefix", list({"Elem", "Element 2", "Elem 2"}), QStringLiteral("Elem"), -1, QStringLiteral("Elem 3")},
        {"empty base", list({"", "Element"}), QString(), -1, QStringLiteral(" 2")},
        {"large number", list({"Element", "Element 999999999", "Element 2147483647"}), QStringLiteral("Element"), -1,
         QStringLiteral("Element 2")},
        {"ignored bears the base", list({"Element", "Element 2"}), QStringLiteral("Element"), 0, QStringLiteral("Element")},
        {"ignored frees its number", list({"Element", "Element 2", "Element 3"}), QStringLiteral("Element"), 1,
         QStringLiteral("Element 2")},
        {"ignored number also borne by another", list({"Element", "Element 2", "Element 2"}), QStringLiteral("Element"), 1,
         QStringLiteral("Element 3")},
        {"ignored past the first gap", list({"Element", "Element 2", "Element 4"}), QStringLiteral("Element"), 2,
         QStringLiteral("Element 3")},
        {"ignored of another prefix", list({"Element", "Elements 2"}), QStringLiteral("Element"), 1, QStringLiteral("Element 2")},
    };
    for (const Case& c : cases) {
        // The tree built before it joins the project, as a package is read: names stand as they
        // are, taken twice too.
        ProjectFixture fx;
        const auto canvas = ZLCanvasElement::create();
        std::vector<ElementPtr> children;
        for (const QString& name : c.names) {
            auto element = ZLTextElement::create();
            element->setName(name);
            canvas->insertSubelement(element, canvas->subelementCount());
            children.push_back(element);
        }
        fx.project->setCanvas(canvas);
        canvas->setProject(fx.project);
        const ZLElement* ignored = c.ignoredChild >= 0 ? children[std::size_t(c.ignoredChild)].get() : nullptr;
        EXPECT_EQ(fx.project->uniqueElementNameWithBase(c.base, ignored), c.expected) << c.title;
        EXPECT_EQ(fx.project->uniqueElementNameWithBase(c.base, ignored), uniqueNameBySearch(*fx.project, c.base, ignored)) << c.title;
    }
}

// Duplicating everything of a tree of numbered names: the copies take the free numbers in turn,
// the names a search gives, and each copy's name is found with a few lookups however many
// numbers its base already has; undo and redo give the numbers back and take them again.
TEST(ElementNameIndexTest, DuplicatingManyNumberedElementsLooksUpEachNameOnce)
{
    ProjectFixture fx;
    constexpr int kCount = 300;
    std::vector<ElementPtr> sources;
    for (int i = 1; i <= kCount; ++i)
        sources.push_back(fx.add(ZLTextElement::create(), i == 1 ? QStringLiteral("Element") : QStringLiteral("Element %1").arg(i)));
    ASSERT_EQ(sources.back()->name(), QStringLiteral("Element %1").arg(kCount));

    const uint64_t lookupsBefore = fx.project->elementNameIndex().lookups();
    const std::vector<ElementPtr> copies = fx.project->duplicateItems(sources, 10.0f);
    const uint64_t lookups = fx.project->elementNameIndex().lookups() - lookupsBefore;
    ASSERT_EQ(copies.size(), std::size_t(kCount));
    // The copy's name, then its own check as it joins the tree: two lookups of each kind.
    EXPECT_LE(lookups, uint64_t(4 * kCount));

    QSet<QString> names;
    for (const ElementPtr& copy : copies)
        names.insert(copy->name());
    QSet<QString> expected;
    for (int i = kCount + 1; i <= 2 * kCount; ++i)
        expected.insert(QStringLiteral("Element %1").arg(i));
    EXPECT_EQ(names, expected);

    fx.undo().undo();
    EXPECT_EQ(fx.project->uniqueElementNameWithBase(QStringLiteral("Element"), nullptr), QStringLiteral("Element %1").arg(kCount + 1));
    EXPECT_EQ(fx.project->uniqueElementNameWithBase(QStringLiteral("Element"), nullptr),
              uniqueNameBySearch(*fx.project, QStringLiteral("Element"), nullptr));
    fx.undo().redo();
    EXPECT_EQ(fx.project->uniqueElementNameWithBase(QStringLiteral("Element"), nullptr), QStringLiteral("Element %1").arg(2 * kCount + 1));
    sources[4]->removeFromParentElement(); // "Element 5"
    EXPECT_EQ(fx.project->uniqueElementNameWithBase(QStringLiteral("Element"), nullptr), QStringLiteral("Element 5"));
}

// The names found for copies stay held for them: each copy joining the tree takes its name's
// hold over, so that a name is counted once, not held, given back and counted again; undo and
// redo count each name once too. A hold no element takes is given back by the next lookup.
TEST(ElementNameIndexTest, CopiesTakeOverTheHoldsOfTheirNames)
{
    ProjectFixture fx;
    constexpr int kCount = 300;
    std::vector<ElementPtr> sources;
    for (int i = 1; i <= kCount; ++i)
        sources.push_back(fx.add(ZLTextElement::create(), QStringLiteral("Element %1").arg(i)));
    const ZLElementNameIndex& index = fx.project->elementNameIndex();

    uint64_t before = index.countChanges();
    fx.project->duplicateItems(sources, 10.0f);
    EXPECT_EQ(index.countChanges() - before, uint64_t(kCount));
    EXPECT_FALSE(index.hasHoldsAwaitingBearers());
    for (const QString& base : {QStringLiteral("Element"), QStringLiteral("Element 2")})
        EXPECT_EQ(fx.project->uniqueElementNameWithBase(base, nullptr), uniqueNameBySearch(*fx.project, base, nullptr));
    before = index.countChanges();
    fx.undo().undo();
    fx.undo().redo();
    EXPECT_EQ(index.countChanges() - before, uint64_t(2 * kCount));

    // Names held for elements that never join are free again to the next lookup.
    const std::vector<QString> held = fx.project->uniqueElementNamesWithBases({QStringLiteral("Other"), QStringLiteral("Other")});
    EXPECT_EQ(held, (std::vector<QString>{QStringLiteral("Other"), QStringLiteral("Other 2")}));
    EXPECT_TRUE(index.hasHoldsAwaitingBearers());
    EXPECT_EQ(fx.project->uniqueElementNameWithBase(QStringLiteral("Other"), nullptr), QStringLiteral("Other"));
    EXPECT_FALSE(index.hasHoldsAwaitingBearers());
    EXPECT_EQ(fx.project->uniqueElementNameWithBase(QStringLiteral("Other 2"), nullptr), QStringLiteral("Other 2"));
}

namespace {

// An element of a pasted tree: a group when it has children.
struct PastedNode {
    const char* name;
    std::vector<PastedNode> children;
};

ElementPtr makePasted(const PastedNode& node)
{
    const ElementPtr element = node.children.empty() ? ElementPtr(ZLTextElement::create()) : ElementPtr(ZLGroupElement::create());
    element->setName(QString::fromUtf8(node.name));
    std::vector<std::pair<ElementPtr, uint64_t>> children;
    for (const PastedNode& child : node.children)
        children.emplace_back(makePasted(child), children.size());
    element->insertSubelements(children);
    return element;
}

// A canvas whose children bear `names` as they stand (taken twice too), in a project.
void fillTreeAsRead(ProjectFixture& fx, const QStringList& names)
{
    const auto canvas = ZLCanvasElement::create();
    for (const QString& name : names) {
        auto element = ZLTextElement::create();
        element->setName(name);
        canvas->insertSubelement(element, canvas->subelementCount());
    }
    fx.project->setCanvas(canvas);
    canvas->setProject(fx.project);
}

// Roots from outside the project join the canvas as a paste makes them: last first, each element
// named against the tree, then the root named as if inserted, and all inserted in one pass.
// Returns the lookups made by the joining (after each element's own naming).
uint64_t joinAsPasted(ProjectFixture& fx, const std::vector<ElementPtr>& roots)
{
    const ElementPtr parent = fx.canvas();
    uint64_t joinLookups = 0;
    std::vector<std::pair<ElementPtr, uint64_t>> inserted;
    for (std::size_t i = roots.size(); i-- > 0;) {
        for (const ElementPtr& element : roots[i]->elementAndAllDescendants())
            element->setName(fx.project->uniqueElementNameWithBase(element->name(), nullptr));
        roots[i]->setProject(fx.project);
        const uint64_t before = fx.project->elementNameIndex().lookups();
        parent->nameAsIfInsertedBelow(*roots[i]);
        joinLookups += fx.project->elementNameIndex().lookups() - before;
        inserted.emplace_back(roots[i], 0);
    }
    std::reverse(inserted.begin(), inserted.end());
    for (std::size_t k = 0; k < inserted.size(); ++k)
        inserted[k].second = k;
    const uint64_t before = fx.project->elementNameIndex().lookups();
    parent->insertSubelements(inserted);
    return joinLookups + fx.project->elementNameIndex().lookups() - before;
}

QStringList pastedNames(const std::vector<ElementPtr>& roots)
{
    QStringList names;
    for (const ElementPtr& root : roots) {
        for (const ElementPtr& element : root->elementAndAllDescendants())
            names.append(element->name());
    }
    return names;
}

} // namespace

// Pasted trees take the names a paste has always given them: clashes with the tree, among the
// pasted elements and between the pasted roots, numbers written with a leading zero, names with
// white space around them and empty names.
TEST(ElementNameIndexTest, PastedTreesAreNamedAsEverAsTheyJoin)
{
    struct Case {
        const char* title;
        QStringList tree;
        std::vector<PastedNode> pasted;
        QStringList expected; // every pasted element, root by root, each before its descendants
    };
    const std::vector<Case> cases{
        {"free names stay", {"Other"}, {{"Group", {{"Image", {}}, {"Text", {}}}}}, {"Group", "Image", "Text"}},
        {"copies of the tree's elements", {"Group", "Image", "Image 2"}, {{"Group", {{"Image", {}}, {"Image 2", {}}}}},
         {"Group 2", "Image 3", "Image 2 2"}},
        {"a name and its copy", {"Image 2", "Image 2 copy"}, {{"Image 2 copy", {}}, {"Image 2", {}}}, {"Image 2 copy 2", "Image 2 2"}},
        {"children clash with each other and the tree", {"Image"}, {{"Group", {{"Image", {}}, {"Image", {}}, {"Image 2", {}}}}},
         {"Group", "Image 2 2", "Image 2 3", "Image 2"}},
        {"a leading zero is another number", {"Image", "Image 02"}, {{"Image 02", {}}, {"Image", {}}, {"Image 2", {}}},
         {"Image 02 2", "Image 3", "Image 2"}},
        {"roots clash with each other", {}, {{"Image", {}}, {"Image", {}}, {"Image", {}}}, {"Image 3", "Image 2", "Image"}},
        {"white space around names", {"Image", "Image 2"}, {{" Image", {}}, {"Image ", {}}, {"\tText\n", {}}},
         {"Image 2 2", "Image  2", "Text"}},
        {"empty names", {"", "Other"}, {{"Group", {{"", {}}, {"", {}}}}}, {"Group", "2 2", "2"}},
        {"nested groups", {"Image", "Group"}, {{"Group", {{"Group", {{"Image", {}}, {"Image", {}}}}, {"Image", {}}}}},
         {"Group 2 2", "Group 2", "Image 2 2", "Image 2 3", "Image 2"}},
        {"the tree bears names twice", {"Image", "Image", "Image 3"}, {{"Image 3", {}}, {"Image", {}}, {"Other", {}}},
         {"Image 3 2", "Image 2", "Other"}},
    };
    for (const Case& c : cases) {
        ProjectFixture fx;
        fillTreeAsRead(fx, c.tree);
        std::vector<ElementPtr> roots;
        for (const PastedNode& node : c.pasted)
            roots.push_back(makePasted(node));
        joinAsPasted(fx, roots);
        EXPECT_EQ(pastedNames(roots), c.expected) << c.title;
        for (const ElementPtr& root : roots) {
            for (const ElementPtr& element : root->elementAndAllDescendants())
                EXPECT_EQ(fx.project->uniqueElementNameWithBase(element->name(), element.get()), element->name()) << c.title;
        }
    }
}

// A pasted tree whose names are free once each is named is not looked up again as it joins.
TEST(ElementNameIndexTest, APastedTreeOfFreeNamesJoinsWithoutLookups)
{
    ProjectFixture fx;
    std::vector<PastedNode> children;
    for (int i = 0; i < 50; ++i)
        children.push_back({"Image", {}});
    std::vector<ElementPtr> roots{makePasted({"Group", children}), makePasted({"Group", children})};
    for (int i = 0; i < 50; ++i)
        fx.add(ZLTextElement::create(), QStringLiteral("Image"));
    fx.add(ZLGroupElement::create(), QStringLiteral("Group"));
    // Copies of the tree's elements: each is named in turn against what has joined.
    for (const ElementPtr& root : roots) {
        for (std::size_t i = 0; i < root->subelementCount(); ++i)
            root->subelementAt(i)->setName(fx.canvas()->subelementAt(i)->name());
    }
    EXPECT_EQ(joinAsPasted(fx, roots), 0u);
    QSet<QString> names;
    for (const ElementPtr& element : fx.canvas()->elementAndAllDescendants())
        names.insert(element->name());
    EXPECT_EQ(names.size(), qsizetype(fx.canvas()->elementAndAllDescendants().size()));
}

// Copies of elements of one base are numbered in turn with one lookup each: the base is taken
// once the first copy is named.
TEST(ElementNameIndexTest, CopiesOfOneBaseAreNumberedWithALookupEach)
{
    ProjectFixture fx;
    constexpr int kCount = 40;
    std::vector<ElementPtr> sources;
    for (int i = 0; i < kCount; ++i)
        sources.push_back(fx.add(ZLTextElement::create(), QStringLiteral("Image %1").arg(3 * i + 2)));
    const uint64_t lookupsBefore = fx.project->elementNameIndex().lookups();
    const std::vector<ElementPtr> copies = fx.project->duplicateItems(sources, 10.0f);
    EXPECT_LE(fx.project->elementNameIndex().lookups() - lookupsBefore, uint64_t(kCount + 1));
    // "Image" is free; then the gaps between the sources' numbers, then the numbers after them.
    QStringList names;
    for (const ElementPtr& copy : copies)
        names.append(copy->name());
    QStringList expected{QStringLiteral("Image")};
    for (int number = 3; expected.size() < kCount; ++number) {
        if (number % 3 != 2 || number > 3 * (kCount - 1) + 2)
            expected.append(QStringLiteral("Image %1").arg(number));
    }
    EXPECT_EQ(names, expected);
}
