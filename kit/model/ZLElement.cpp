/*
 * Implements a node of the project's element tree: its setup values, its children and mask, and
 * the live layer that shows it. The numeric setters skip an equal or non-finite value, store the
 * new one, register an undo with the old one, mark the layer dirty and post to the project. Tree
 * edits also keep parent links, place numbers, names and layers in step, one child at a time, as a
 * sorted list, or as a whole move that projectMovingInOnePass has checked. Undo, the name index
 * and the listeners are reached through a weak link to the project, so an element outside a
 * project changes without any of them.
 */
#include "kit/model/ZLElement.h"

#include "kit/assets/ImageSet.h"
#include "kit/canvas/SelectionBorderLayer.h"
#include "kit/canvas/ZLLayer.h"
#include "kit/document/ZaltroDocument.h"
#include "kit/model/ZLElementAddressSet.h"
#include "kit/model/ZLElementMoves.h"
#include "kit/model/ZLElementNameIndex.h"
#include "kit/model/ZLGeometryFunctions.h"
#include "kit/model/ZLImageElement.h"
#include "kit/model/ZLModelError.h"
#include "kit/model/ZLProject.h"
#include "kit/timelines/ZLElementTimelines.h"
#include "kit/timelines/ZLKeyedPropertyTimeline.h"
#include "kit/utilities/ZLBlockPool.h"
#include "platform/foundation/UndoManager.h"
#include "platform/foundation/Uuid.h"

#include <algorithm>
#include <iterator>
#include <cmath>
#include <numbers>

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;

bool isFinite(const QPointF& point) { return std::isfinite(point.x()) && std::isfinite(point.y()); }
bool isFinite(const QSizeF& size) { return std::isfinite(size.width()) && std::isfinite(size.height()); }
bool isFinite(const platform::Color& color)
{
    return std::isfinite(color.red) && std::isfinite(color.green) && std::isfinite(color.blue) && std::isfinite(color.alpha);
}

// QPointF and QSizeF compare fuzzily: a value a last bit off counts as equal there, and a setter
// that took it for no change would keep the old value (a package's 0.5000000000000001 read as 0.5).
bool isSameValue(const QPointF& a, const QPointF& b) { return a.x() == b.x() && a.y() == b.y(); }
bool isSameValue(const QSizeF& a, const QSizeF& b) { return a.width() == b.width() && a.height() == b.height(); }

// Brings an angle in radians into [0, 2π). std::fmod keeps the sign of its first argument, so -π/2
// stays -π/2 and has 2π added, which gives 3π/2, while 5π gives π at once.
double normalizedRotation(double value)
{
    double r = std::fmod(value, kTwoPi);
    if (r < 0.0)
        r += kTwoPi;
    // A tiny negative remainder plus 2π rounds to 2π itself, which lies outside [0, 2π).
    if (r >= kTwoPi)
        r = 0.0;
    return r;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Making elements

ZLElement::ZLElement()
    : m_identifier(platform::newUuidString())
{
}

ZLElement::ZLElement(QString identifier)
    : m_identifier(std::move(identifier))
{
}

ZLElement::~ZLElement() = default;

std::shared_ptr<ZLElement> ZLElement::create()
{
    // Construction and initialisation are separate steps because init calls shared_from_this(),
    // which works only once a shared pointer owns the object.
    return initialized(makePooledSharedWith<ZLElement>([](void* block) { return new (block) ZLElement(); }));
}

std::shared_ptr<ZLElement> ZLElement::createWithCoder(const platform::KeyedDecoder& coder)
{
    return initializedWithCoder(makePooledSharedWith<ZLElement>([](void* block) { return new (block) ZLElement(); }), coder);
}

void ZLElement::init()
{
    m_viewLayer = makePooledShared<ZLLayer>(shared_from_this());
    // The initial values reach a new live layer, which therefore needs its first sync.
    markViewLayerDirty();
}

// ---------------------------------------------------------------------------------------------
// Undo, dirty marking

void ZLElement::registerUndoFunction(std::function<void(ZLElement&)> inverse)
{
    // Without a project there is no undo manager to register with, so values set before an element
    // joins a project leave no undo step.
    const std::shared_ptr<ZLProject> project = m_project.lock();
    if (!project)
        return;
    // The values an open batch gathered so far come first in the undo order.
    if (ZLElementEditBatch* batch = project->openElementEditBatch())
        batch->recordUndo(*project);
    // The record holds the element weakly: the undo stack does not keep it alive, and a record
    // whose element is gone does nothing when it runs.
    std::weak_ptr<ZLElement> weakSelf = weak_from_this();
    project->undoManager()->registerUndo(this, [weakSelf, inverse = std::move(inverse)] {
        if (const std::shared_ptr<ZLElement> self = weakSelf.lock())
            inverse(*self);
    });
}

void ZLElement::markViewLayerDirty()
{
    // There is no layer until init has made one, and a change before that has nothing to redraw.
    if (m_viewLayer)
        m_viewLayer->setDirty(true);
}

// ---------------------------------------------------------------------------------------------
// Tree

void ZLElement::insertSubelement(const ElementPtr& child, uint64_t index)
{
    if (!child)
        throw ZLModelError::invalidChild("insertSubelement", QStringLiteral("no element to insert"));
    // A cycle would send every recursive walk of the tree round without end. The check comes
    // before any undo is registered, so a refused insertion leaves no trace.
    if (child.get() == this || child->isAncestorOf(*this))
        throw ZLModelError::invalidChild("insertSubelement", QStringLiteral("an element cannot contain itself"));
    // A button takes no new children through this call. Undoing a removal goes to
    // insertSubelementRegardlessOfClassType directly, so children that a button already held can
    // still come back.
    if (m_classType == ZLElementClassTypeButton)
        return;
    insertSubelementRegardlessOfClassType(child, index);
}

bool ZLElement::takesNewChildren() const
{
    return m_classType != ZLElementClassTypeButton && !isMask();
}

void ZLElement::insertSubelementRegardlessOfClassType(const ElementPtr& child, uint64_t index)
{
    // A place past the end means the end: with 3 children, index 10 becomes 3. This happens before
    // the undo is registered, so the undo removes the place actually used.
    if (index >= m_subelements.size())
        index = m_subelements.size();

    registerUndo([index](ZLElement& self) { self.removeSubelementAtIndex(index); });

    m_subelements.insert(m_subelements.begin() + std::ptrdiff_t(index), child);
    renumberSubelementsFrom(std::size_t(index));
    child->setParentElement(shared_from_this());
    const std::shared_ptr<ZLProject> project = m_project.lock();
    // The order matters here: updateNameToBeUnique changes no name without a project, and the name
    // index has to count the new subtree before it is asked who else bears a name.
    child->setProject(project);
    if (project)
        project->elementNameIndexSubtreeInserted(*this, *child);
    child->updateNameToBeUnique();
    // The layer goes in at the child's own index, so the contents layer's sublayers run in the
    // order of m_subelements, which is the match rebuildViewLayerHeirarchy looks for.
    m_viewLayer->insertSublayerIntoContents(child->viewLayer(), std::size_t(index));
    m_viewLayer->childOrderChanged();

    // Told last, when list, names and layers agree, and with the limited index rather than the one
    // asked for.
    if (project)
        project->postElementInsertedSubelementAtIndex(shared_from_this(), child, index);
    markViewLayerDirty();
    child->markViewLayerDirty();
}

void ZLElement::removeSubelementAtIndex(uint64_t index)
{
    if (index >= m_subelements.size())
        throw ZLModelError::indexOutOfRange("removeSubelementAtIndex", index, m_subelements.size());
    // A reference of its own, since erasing the entry drops the tree's reference and the child is
    // still needed for the index and the post.
    const ElementPtr child = m_subelements[std::size_t(index)];

    // The record holds the removed child strongly, and with it the subtree, so that undo puts the
    // same objects back.
    registerUndo([child, index](ZLElement& self) { self.insertSubelementRegardlessOfClassType(child, index); });

    child->setParentElement(nullptr);
    child->viewLayer()->removeFromSuperlayer();
    m_subelements.erase(m_subelements.begin() + std::ptrdiff_t(index));
    renumberSubelementsFrom(std::size_t(index));
    m_viewLayer->childOrderChanged();

    if (const std::shared_ptr<ZLProject> project = m_project.lock()) {
        project->elementNameIndexSubtreeRemoved(*child);
        project->postElementRemovedSubelementFromIndex(shared_from_this(), child, index);
    }
}

void ZLElement::insertSubelements(const std::vector<std::pair<ElementPtr, uint64_t>>& children)
{
    // The whole list is checked before the first insertion, so a bad entry near the end cannot
    // leave half the children in the tree.
    for (const auto& [child, index] : children) {
        if (!child)
            throw ZLModelError::invalidChild("insertSubelements", QStringLiteral("no element to insert"));
        if (child.get() == this || child->isAncestorOf(*this))
            throw ZLModelError::invalidChild("insertSubelements", QStringLiteral("an element cannot contain itself"));
    }
    if (m_classType == ZLElementClassTypeButton)
        return;
    insertSubelementsRegardlessOfClassType(children);
}

// True when the list can be merged in a single walk: no missing or repeated child, strictly rising
// indexes, and each index within the list as it stands at that child's turn. With 2 children
// present, indexes 1 and 3 pass (1 <= 2, 3 <= 2 + 1), while 1 and 4 fail because 4 > 3.
bool ZLElement::insertsInOnePass(const std::vector<std::pair<ElementPtr, uint64_t>>& children) const
{
    ZLElementAddressSet listed(children.size());
    for (std::size_t k = 0; k < children.size(); ++k) {
        const auto& [child, index] = children[k];
        if (!child || !listed.insert(child.get()) || index > m_subelements.size() + k
            || (k > 0 && index <= children[k - 1].second))
            return false;
    }
    return true;
}

void ZLElement::insertSubelementsRegardlessOfClassType(const std::vector<std::pair<ElementPtr, uint64_t>>& children)
{
    if (children.empty())
        return;
    // Any other list is inserted child by child, in the order given, with an undo record and a
    // post for each.
    if (!insertsInOnePass(children)) {
        for (const auto& [child, index] : children)
            insertSubelementRegardlessOfClassType(child, index);
        return;
    }
    // As the indexes rise strictly, they are also the children's places in the finished list, so
    // removing exactly these places reverses the insertion.
    std::vector<uint64_t> indexes;
    indexes.reserve(children.size());
    for (const auto& entry : children)
        indexes.push_back(entry.second);
    registerUndo([indexes](ZLElement& self) { self.removeSubelementsAtIndexes(indexes); });

    mergeIntoSubelements(children);

    // Each child as a single insertion leaves it, in the list's order: every name check sees the
    // children before it in the tree, and every listener hears of them in an order of single
    // insertions.
    const ElementPtr self = shared_from_this();
    const std::shared_ptr<ZLProject> project = m_project.lock();
    std::vector<std::pair<std::shared_ptr<platform::Layer>, std::size_t>> layers;
    layers.reserve(children.size());
    for (const auto& [child, index] : children) {
        child->setParentElement(self);
        child->setProject(project);
        if (project)
            project->elementNameIndexSubtreeInserted(*this, *child);
        child->updateNameToBeUnique();
        layers.emplace_back(child->viewLayer(), std::size_t(index));
    }
    m_viewLayer->insertSublayersIntoContents(layers);
    m_viewLayer->childOrderChanged();
    // Listeners hear of all of them in one call (one that does not take the list, of each in turn).
    if (project)
        project->postElementInsertedSubelements(self, children);
    for (const auto& entry : children)
        entry.first->markViewLayerDirty();
    markViewLayerDirty();
}

// Does only the naming part of an insertion: the child's subtree is entered in the name index
// under this element and its names are then made unique. Child lists, layers and listeners are
// left alone. A child that is not in the same project is ignored.
void ZLElement::nameAsIfInsertedBelow(ZLElement& child)
{
    const std::shared_ptr<ZLProject> project = m_project.lock();
    if (!project || child.project() != project)
        return;
    project->elementNameIndexSubtreeInserted(*this, child);
    child.updateNameToBeUnique();
}

void ZLElement::removeSubelementsAtIndexes(std::vector<uint64_t> indexes)
{
    // Indexes 4, 1, 4 become 1, 4. Sorted, the last one is the largest, so a single range check
    // covers them all, and dropFromSubelements gets the rising order it needs.
    std::sort(indexes.begin(), indexes.end());
    indexes.erase(std::unique(indexes.begin(), indexes.end()), indexes.end());
    if (!indexes.empty() && indexes.back() >= m_subelements.size())
        throw ZLModelError::indexOutOfRange("removeSubelementsAtIndexes", indexes.back(), m_subelements.size());
    if (indexes.empty())
        return;
    // The pairs keep the children alive and remember their old places in rising order, the form
    // that lets the undo merge them back in one pass.
    std::vector<std::pair<ElementPtr, uint64_t>> removed;
    removed.reserve(indexes.size());
    for (const uint64_t index : indexes)
        removed.emplace_back(m_subelements[std::size_t(index)], index);
    registerUndo([removed](ZLElement& self) { self.insertSubelementsRegardlessOfClassType(removed); });

    std::vector<std::shared_ptr<platform::Layer>> layers; // the children's live layers and their borders
    for (const auto& [child, index] : removed) {
        child->setParentElement(nullptr);
        if (const std::shared_ptr<ZLLayer>& layer = child->viewLayer()) {
            layers.push_back(layer);
            if (layer->borderLayer())
                layers.push_back(layer->borderLayer());
        }
    }
    platform::Layer::removeFromSuperlayers(layers);
    dropFromSubelements(removed);
    m_viewLayer->childOrderChanged();

    // Listeners hear of all of them in one call (one that does not take the list, of each in turn,
    // front-most first, as single removals from the front would tell it).
    if (const std::shared_ptr<ZLProject> project = m_project.lock()) {
        for (auto it = removed.rbegin(); it != removed.rend(); ++it)
            project->elementNameIndexSubtreeRemoved(*it->first);
        project->postElementRemovedSubelements(shared_from_this(), removed);
    }
}

// Tries the move as one change of the tree first. Where that does not fit, each leaving run is
// removed and then each arriving run inserted, with separate undo records and posts. In both ways
// an arriving index is counted after the departures.
void ZLElement::moveSubelements(const ZLElementMoves& moves)
{
    // Checked before anything is taken out, so that a move refused here leaves the tree as it was.
    for (const ZLElementMoves::Run& run : moves.arriving) {
        for (const auto& [child, index] : run.children) {
            if (!child || !run.parent)
                throw ZLModelError::invalidChild("moveSubelements", QStringLiteral("no element to move"));
            if (child == run.parent || child->isAncestorOf(*run.parent))
                throw ZLModelError::invalidChild("moveSubelements", QStringLiteral("an element cannot contain itself"));
        }
    }
    if (const std::shared_ptr<ZLProject> project = projectMovingInOnePass(moves)) {
        makeMovesInOnePass(moves, *project);
        return;
    }
    for (const ZLElementMoves::Run& run : moves.leaving) {
        std::vector<uint64_t> indexes;
        indexes.reserve(run.children.size());
        for (const auto& entry : run.children)
            indexes.push_back(entry.second);
        run.parent->removeSubelementsAtIndexes(indexes);
    }
    for (const ZLElementMoves::Run& run : moves.arriving)
        run.parent->insertSubelementsRegardlessOfClassType(run.children);
}

void ZLElement::makeMovesInOnePass(const ZLElementMoves& moves, ZLProject& project)
{
    // One record stands for the whole move. It is registered on one of the parents, but its
    // callback ignores that element and works from the inverse moves alone. projectMovingInOnePass
    // has ruled out a move in which nothing arrives, so there is a run to take the parent from.
    const ElementPtr& holder = moves.arriving.empty() ? moves.leaving.front().parent : moves.arriving.front().parent;
    holder->registerUndo([back = moves.inverse()](ZLElement&) { moveSubelementsBack(back); });
    // A parent whose children all come back to the places they left keeps its list and layers.
    const auto listedIn = [](const std::vector<ZLElementMoves::Run>& runs, const ZLElementMoves::Run& run) {
        return std::any_of(runs.begin(), runs.end(),
                           [&run](const ZLElementMoves::Run& other) { return other.parent == run.parent && other.children == run.children; });
    };
    std::vector<std::shared_ptr<platform::Layer>> layers;
    // Leaving runs go first, because arriving indexes are counted in lists that the leaving
    // children have already left. The layers of all these parents are gathered and detached
    // together below.
    for (const ZLElementMoves::Run& run : moves.leaving) {
        if (!listedIn(moves.arriving, run))
            run.parent->letChildrenGo(run.children, layers);
    }
    platform::Layer::removeFromSuperlayers(layers);
    for (const ZLElementMoves::Run& run : moves.arriving) {
        if (!listedIn(moves.leaving, run))
            run.parent->takeChildren(run.children);
    }
    project.postElementsMoved(moves);
}

// Makes the same test as the start of moveSubelements but answers false where that one throws,
// which suits callers that have another way to go.
bool ZLElement::movesEachOutsideItself(const ZLElementMoves& moves)
{
    for (const ZLElementMoves::Run& run : moves.arriving) {
        for (const auto& entry : run.children) {
            const ElementPtr& child = entry.first;
            if (!child || !run.parent || child == run.parent || child->isAncestorOf(*run.parent))
                return false;
        }
    }
    return true;
}

// Either makes the whole move or changes nothing and answers false, so a caller can fall back on
// another way of moving.
bool ZLElement::moveSubelementsInOnePass(const ZLElementMoves& moves)
{
    const std::shared_ptr<ZLProject> project = movesEachOutsideItself(moves) ? projectMovingInOnePass(moves) : nullptr;
    if (!project)
        return false;
    makeMovesInOnePass(moves, *project);
    return true;
}

// Undo and redo of a one-pass move arrive here. NameCheck::skipped leaves out
// keepsNamesAndListingWhenMoved, while the tests on parents and places still apply; if those fail,
// the general move runs instead.
void ZLElement::moveSubelementsBack(const ZLElementMoves& moves)
{
    const std::shared_ptr<ZLProject> project = movesEachOutsideItself(moves) ? projectMovingInOnePass(moves, NameCheck::skipped) : nullptr;
    if (project)
        makeMovesInOnePass(moves, *project);
    else
        moveSubelements(moves); // which throws for a move into itself
}

// Answers the project when the move can be made by rewriting child lists and layers alone, with no
// renaming, and null otherwise. It only reads the tree, so after a null answer the caller can
// still take the slower way from an unchanged state.
std::shared_ptr<ZLProject> ZLElement::projectMovingInOnePass(const ZLElementMoves& moves, NameCheck check)
{
    const ZLElementMoves::Run* first = !moves.leaving.empty() ? &moves.leaving.front() : moves.arriving.empty() ? nullptr : &moves.arriving.front();
    std::shared_ptr<ZLProject> project = first && first->parent ? first->parent->project() : nullptr;
    // The index tells below whether a parent is counted in the project's tree and whether a name
    // has one bearer; without it neither can be answered.
    const ZLElementNameIndex* names = project ? project->nameIndexOfTree() : nullptr;
    if (!names)
        return nullptr;
    // Each parent listed once, in the project's tree; its children in ascending places, each
    // child leaving once from where it is and arriving once.
    std::size_t moved = 0;
    for (const ZLElementMoves::Run& run : moves.leaving)
        moved += run.children.size();
    ZLElementAddressSet parents;
    ZLElementAddressSet leaving(moved);
    const auto parentFits = [&](const ZLElementMoves::Run& run) {
        return run.parent && run.parent->project() == project && names->counts(*run.parent) && parents.insert(run.parent.get());
    };
    for (const ZLElementMoves::Run& run : moves.leaving) {
        if (!parentFits(run))
            return nullptr;
        const auto& siblings = run.parent->m_subelements;
        for (std::size_t k = 0; k < run.children.size(); ++k) {
            const auto& [child, index] = run.children[k];
            // The child has to stand exactly where the move says it does. A move worked out from
            // an earlier state of the tree fails here before anything is touched.
            if (index >= siblings.size() || siblings[std::size_t(index)] != child || (k > 0 && index <= run.children[k - 1].second)
                || !leaving.insert(child.get()))
                return nullptr;
        }
    }
    // A parent may lose some children and gain others, so it may appear once in each list; the
    // test for repeats starts afresh.
    parents.clear();
    std::size_t arriving = 0;
    for (const ZLElementMoves::Run& run : moves.arriving) {
        if (!parentFits(run))
            return nullptr;
        std::size_t left = 0;
        for (const ZLElementMoves::Run& from : moves.leaving)
            left += from.parent == run.parent ? from.children.size() : 0;
        // The subtraction cannot go below zero, since the leaving children were just found to be
        // distinct entries of their parents. With 5 children of which 2 leave, 3 remain: arrivals
        // at 3 and 4 pass (3 <= 3, 4 <= 3 + 1), and a second arrival at 5 fails.
        const std::size_t remaining = run.parent->m_subelements.size() - left;
        for (std::size_t k = 0; k < run.children.size(); ++k) {
            const auto& [child, index] = run.children[k];
            // Erasing from the set is itself a test: it fails for a child that did not leave
            // anywhere and for one that arrives a second time.
            if (index > remaining + k || (k > 0 && index <= run.children[k - 1].second) || !leaving.erase(child.get())
                || (check == NameCheck::made && !child->keepsNamesAndListingWhenMoved(*project, *names)))
                return nullptr;
        }
        arriving += run.children.size();
    }
    // Anything still in the set left its parent without arriving; that is a removal and not a
    // move.
    return leaving.empty() && arriving > 0 ? project : nullptr;
}

// True when the whole subtree can change parents without a rename, because each element in it is
// listed by this project and alone bears its name. One shared name at any depth sends the move the
// general way, where insertion makes names unique.
bool ZLElement::keepsNamesAndListingWhenMoved(const ZLProject& project, const ZLElementNameIndex& names) const
{
    if (m_listingProject != &project || !bearsItsNameAlone(names))
        return false;
    return std::all_of(m_subelements.begin(), m_subelements.end(),
                       [&](const ElementPtr& child) { return child->keepsNamesAndListingWhenMoved(project, names); });
}

bool ZLElement::bearsItsNameAlone(const ZLElementNameIndex& names) const
{
    return m_name && names.isSoleBearerOf(*this, *m_name);
}

// Takes the children out of this list but leaves their parent links alone: takeChildren compares
// those links to tell which children come from another parent. The layers are only collected here,
// and the caller detaches them.
void ZLElement::letChildrenGo(const std::vector<std::pair<ElementPtr, uint64_t>>& children, std::vector<std::shared_ptr<platform::Layer>>& layers)
{
    if (children.empty())
        return;
    // A selection border stays with its element: the selection manager takes it away when the
    // move empties the selection.
    for (const auto& [child, index] : children) {
        if (const std::shared_ptr<ZLLayer>& layer = child->viewLayer())
            layers.push_back(layer);
    }
    dropFromSubelements(children);
    m_viewLayer->childOrderChanged();
}

// Needs a non-empty list with rising indexes that are valid in m_subelements. One walk keeps what
// is not listed: dropping places 1 and 3 from a, b, c, d, e leaves a, c, e, and renumbering starts
// at place 1, the first that can have shifted.
void ZLElement::dropFromSubelements(const std::vector<std::pair<ElementPtr, uint64_t>>& children)
{
    std::vector<ElementPtr> kept;
    kept.reserve(m_subelements.size() - children.size());
    std::size_t next = 0;
    for (std::size_t i = 0; i < m_subelements.size(); ++i) {
        if (next < children.size() && children[next].second == i)
            ++next;
        else
            kept.push_back(std::move(m_subelements[i]));
    }
    m_subelements = std::move(kept);
    renumberSubelementsFrom(std::size_t(children.front().second));
}

// Needs a non-empty list whose indexes rise and are places in the finished list. Putting X at 1
// and Y at 3 into a, b, c gives a, X, b, Y, c. The callers' one-pass checks ensure that the old
// list does not run out while the gap before a child is being filled.
void ZLElement::mergeIntoSubelements(const std::vector<std::pair<ElementPtr, uint64_t>>& children)
{
    std::vector<ElementPtr> merged;
    merged.reserve(m_subelements.size() + children.size());
    auto old = m_subelements.begin();
    for (const auto& [child, index] : children) {
        while (merged.size() < index)
            merged.push_back(std::move(*old++));
        merged.push_back(child);
    }
    merged.insert(merged.end(), std::make_move_iterator(old), std::make_move_iterator(m_subelements.end()));
    m_subelements = std::move(merged);
    renumberSubelementsFrom(std::size_t(children.front().second));
}

void ZLElement::takeChildren(const std::vector<std::pair<ElementPtr, uint64_t>>& children)
{
    if (children.empty())
        return;
    mergeIntoSubelements(children);

    // A child from another parent has its layer synced afresh. A child that stayed shows what it
    // showed; one sync of a child puts the layers of all its siblings in their new order.
    const ElementPtr self = shared_from_this();
    std::vector<std::pair<std::shared_ptr<platform::Layer>, std::size_t>> layers;
    layers.reserve(children.size());
    std::vector<ZLElement*> fromElsewhere;
    for (const auto& [child, index] : children) {
        // Compared by owner, without taking a reference to the parent: a child that stays keeps
        // its link as it is.
        const std::weak_ptr<ZLElement>& link = child->m_parentElement;
        // When neither owner orders before the other, both pointers share one control block, so
        // the link already names this element.
        if (link.owner_before(self) || self.owner_before(link)) {
            fromElsewhere.push_back(child.get());
            child->setParentElement(self);
        }
        // Children that stayed are listed as well, since letChildrenGo had their layers detached
        // along with the rest.
        layers.emplace_back(child->viewLayer(), std::size_t(index));
    }
    m_viewLayer->insertSublayersIntoContents(layers);
    m_viewLayer->childOrderChanged();
    if (fromElsewhere.empty())
        fromElsewhere.push_back(children.front().first.get());
    for (ZLElement* child : fromElsewhere)
        child->markViewLayerDirty();
    markViewLayerDirty();
}

// A mask is taken off through its holder, as it has no place among the children. Removing the last
// child of a group removes the group too, and so on upwards: if group A holds only group B, and B
// holds only this element, all three go.
void ZLElement::removeFromParentElement()
{
    const ElementPtr parent = parentElement();
    if (!parent)
        return;
    if (isMask()) {
        parent->removeMask();
        return;
    }
    const int32_t position = index();
    if (position < 0)
        return; // a stale parent link: the parent no longer lists this element
    parent->removeSubelementAtIndex(uint64_t(position));
    if (parent->isGroup() && parent->m_subelements.empty())
        parent->removeFromParentElement();
}

// Answers -1 for a mask, 0 for an element without a parent, and -1 again when the parent does not
// list this element.
int32_t ZLElement::index() const
{
    if (isMask())
        return -1;
    const ZLElement* parent = parentAddress();
    if (!parent)
        return 0;
    return placeAmong(parent->m_subelements);
}

// Compares addresses without locking the parent link. The expiry test is needed because the stored
// address of a destroyed parent could by chance equal that of a newer element.
int32_t ZLElement::indexUnder(const ZLElement& parent) const
{
    // A mask is not among its parent's children.
    if (m_parentAddress != &parent || m_parentElement.expired() || parent.m_mask.get() == this)
        return -1;
    return placeAmong(parent.m_subelements);
}

int32_t ZLElement::placeAmong(const std::vector<ElementPtr>& siblings) const
{
    // The cached number gives the place in constant time, but it counts only if that place really
    // holds this element.
    if (m_indexInParent < siblings.size() && siblings[m_indexInParent].get() == this)
        return int32_t(m_indexInParent);
    // Listed by another parent since (or not at all): look it up.
    const auto it = std::find_if(siblings.begin(), siblings.end(), [this](const ElementPtr& e) { return e.get() == this; });
    if (it == siblings.end())
        return -1;
    return int32_t(it - siblings.begin());
}

// Called after a change of the list with the first place that may have shifted, which keeps the
// cached numbers right and spares placeAmong its search.
void ZLElement::renumberSubelementsFrom(std::size_t first)
{
    for (std::size_t i = first; i < m_subelements.size(); ++i)
        m_subelements[i]->m_indexInParent = i;
}

void ZLElement::setProject(const std::shared_ptr<ZLProject>& project)
{
    const std::shared_ptr<ZLProject> previous = m_project.lock();
    // Descendants are not visited in this case; the walk goes down only where the project really
    // changes.
    if (previous == project)
        return;
    // A project's name index follows its canvas's tree only while the canvas is in the project.
    if (previous)
        previous->elementNameIndexElementLeftProject(*this);
    m_project = project;
    if (m_viewLayer)
        m_viewLayer->elementProjectChanged();
    if (m_mask)
        m_mask->setProject(project);
    for (const ElementPtr& child : m_subelements)
        child->setProject(project);
}

// Null takes the mask off. The undo record holds the former mask strongly, so that the same object
// comes back with its image, scale and position.
void ZLElement::setMask(const std::shared_ptr<ZLImageElement>& mask)
{
    if (mask == m_mask)
        return;
    const std::shared_ptr<ZLImageElement> previous = m_mask;
    registerUndo([previous](ZLElement& self) { self.setMask(previous); });
    m_mask = mask;
    if (mask)
        mask->setParentElement(shared_from_this());
    markViewLayerDirty();
    if (const std::shared_ptr<ZLProject> project = m_project.lock())
        project->postElementHasMaskChanged(shared_from_this());
}

// Names this element before its descendants, so a parent has first claim on a name. The names go
// in through storeName, without an undo record or a post of their own.
void ZLElement::updateNameToBeUnique()
{
    // An element counted alone under the name it stores keeps it: that is the name a look-up
    // would give it (and store again), found without one.
    if (const std::shared_ptr<ZLProject> project = m_project.lock()) {
        const ZLElementNameIndex* names = project->nameIndexOfTree();
        if (!names || !bearsItsNameAlone(*names))
            storeName(project->uniqueElementNameWithBase(name(), this));
    }
    for (const ElementPtr& child : m_subelements)
        child->updateNameToBeUnique();
}

// Takes the project as an argument instead of from the link, so it also serves a subtree that
// belongs to no project; storeName then has no index to tell.
void ZLElement::updateNamesToBeUniqueIn(const ZLProject& project)
{
    storeName(project.uniqueElementNameWithBase(name(), this));
    for (const ElementPtr& child : m_subelements)
        child->updateNamesToBeUniqueIn(project);
}

// ---------------------------------------------------------------------------------------------
// Traversals

void ZLElement::appendElementAndAllDescendants(std::vector<ElementPtr>& list, bool includingMasks) const
{
    // Parents come before their children, and a mask comes directly after its holder. The cast is
    // needed because shared_from_this() in a const method gives a pointer to const.
    list.push_back(std::const_pointer_cast<ZLElement>(shared_from_this()));
    if (includingMasks && m_mask)
        list.push_back(m_mask);
    for (const ElementPtr& child : m_subelements)
        child->appendElementAndAllDescendants(list, includingMasks);
}

// This is not the forward list turned round: a parent still precedes its children and only
// siblings change order. An element P with children a and b gives P, b, a.
void ZLElement::appendReversedElementAndAllDescendants(std::vector<ElementPtr>& list) const
{
    list.push_back(std::const_pointer_cast<ZLElement>(shared_from_this()));
    for (auto it = m_subelements.rbegin(); it != m_subelements.rend(); ++it)
        (*it)->appendReversedElementAndAllDescendants(list);
}

std::vector<ZLElement::ElementPtr> ZLElement::elementAndAllDescendants() const
{
    std::vector<ElementPtr> list;
    appendElementAndAllDescendants(list, false);
    return list;
}

std::vector<ZLElement::ElementPtr> ZLElement::reversedElementAndAllDescendants() const
{
    std::vector<ElementPtr> list;
    appendReversedElementAndAllDescendants(list);
    return list;
}

std::vector<ZLElement::ElementPtr> ZLElement::elementAndAllDescendantsIncludingMasks() const
{
    std::vector<ElementPtr> list;
    appendElementAndAllDescendants(list, true);
    return list;
}

// Masks are included. Should two elements share an identifier, the later one in the walk replaces
// the earlier, as QHash::insert does.
QHash<QString, ZLElement::ElementPtr> ZLElement::EXPORT_elementAndDescendantsByIdentifier() const
{
    QHash<QString, ElementPtr> byIdentifier;
    for (const ElementPtr& element : elementAndAllDescendantsIncludingMasks())
        byIdentifier.insert(element->identifier(), element);
    return byIdentifier;
}

// Up the parent chain of `element`, O(depth): a mask is not a child of the element holding it.
bool ZLElement::isAncestorOf(const ZLElement& element) const
{
    // The walk starts from the parent, so an element is not its own ancestor; the insertion checks
    // test that case separately.
    const ZLElement* current = &element;
    for (const ZLElement* parent = current->parentAddress(); parent; parent = current->parentAddress()) {
        if (parent->m_mask.get() == current)
            return false;
        if (parent == this)
            return true;
        current = parent;
    }
    return false;
}

QStringList ZLElement::childIdentifiers() const
{
    QStringList identifiers;
    identifiers.reserve(qsizetype(m_subelements.size()));
    for (const ElementPtr& child : m_subelements)
        identifiers.append(child->identifier());
    return identifiers;
}

// ---------------------------------------------------------------------------------------------
// Live layer

void ZLElement::rebuildViewLayerHeirarchy()
{
    // Re-adding a layer that is already in place moves it within its superlayer, a linear step;
    // a tree read from a file has every layer in place already, so only the children are visited.
    const std::shared_ptr<platform::Layer>& contents = m_viewLayer->contentsLayer();
    // In place means the same count and the right layer at each position. A single mismatch has
    // the children's layers added again in list order, which sets the order right as a whole.
    bool inPlace = contents && contents->sublayerCount() == m_subelements.size();
    for (std::size_t i = 0; inPlace && i < m_subelements.size(); ++i)
        inPlace = contents->sublayerAt(i) == m_subelements[i]->viewLayer();
    for (const ElementPtr& child : m_subelements) {
        child->rebuildViewLayerHeirarchy();
        if (!inPlace)
            m_viewLayer->addSublayer(child->viewLayer());
    }
    if (m_mask) {
        m_mask->rebuildViewLayerHeirarchy();
        m_viewLayer->setMask(m_mask->viewLayer());
    }
}

void ZLElement::didSelect()
{
    // A layer the last tick left clean shows what the tick makes of it, unselected: once its
    // manually synced animations are off and it is synced to the visual time, it shows what the
    // next tick would make of it selected (only the image's animation stays on).
    const bool asTheTickLeftIt = !m_viewLayer->dirty();
    m_viewLayer->setSelected(true);
    // A layer that plays nothing has no animation to take off; what taking them off marks dirty
    // is marked below in any case where it would be (animate mode).
    if (m_viewLayer->playsAnimations())
        m_viewLayer->removeManuallySyncedAnimations();
    const std::shared_ptr<ZLProject> project = m_project.lock();
    const bool animateMode = project && !project->isSetupMode();
    int32_t timeInMS = 0;
    if (animateMode) {
        // Without a document there is no visual time to show, and the layer is synced to time 0.
        const std::shared_ptr<ZaltroDocument> document = project->document();
        timeInMS = document ? document->visualTimeInMS() : 0;
        m_viewLayer->syncAllExceptImageContentsWithElementAtTimeInMS(timeInMS);
    }
    if (ZLLayer::selectionChangesLook(*this))
        markViewLayerDirty();
    if (animateMode && asTheTickLeftIt)
        m_viewLayer->noteShownStillAtTimeInMS(timeInMS);
}

void ZLElement::didSelectAmong(SelectionBorderBatch& borders)
{
    // No animation is shown in setup mode: none to take off, nothing to sync.
    m_viewLayer->selectWithBorderIn(borders);
}

void ZLElement::didDeselect()
{
    m_viewLayer->setSelected(false);
    const std::shared_ptr<ZLProject> project = m_project.lock();
    const bool animateMode = project && !project->isSetupMode();
    if (animateMode) {
        m_viewLayer->removeAllAnimations();
        m_viewLayer->applySelectedZLAnimation();
    }
    if (ZLLayer::selectionChangesLook(*this))
        markViewLayerDirty();
    // What the tick does with an unselected layer in animate mode, done: not to be done again.
    if (animateMode)
        m_viewLayer->noteShownPlaying();
}

// ---------------------------------------------------------------------------------------------
// Class types

QString ZLElement::stringFromClassType(int64_t classType)
{
    switch (classType) {
    case ZLElementClassTypeButton:
        return ZLElementClassTypeButtonString;
    case ZLElementClassTypeCustom:
        return ZLElementClassTypeCustomString;
    default:
        // The model stores only 0...2; anything else reads as the default view.
        return ZLElementClassTypeDefaultString;
    }
}

// An unknown string reads as the default type, so turning it into a number and back gives the
// default string and not the original one.
int64_t ZLElement::classTypeFromString(const QString& string)
{
    if (string == ZLElementClassTypeButtonString)
        return ZLElementClassTypeButton;
    if (string == ZLElementClassTypeCustomString)
        return ZLElementClassTypeCustom;
    return ZLElementClassTypeDefault;
}

// An empty list counts as having the same type: std::all_of then never calls the test, so front()
// is not reached.
bool ZLElement::elementsHaveSameClassType(const std::vector<ElementPtr>& elements)
{
    return std::all_of(elements.begin(), elements.end(),
                       [&](const ElementPtr& e) { return e->classType() == elements.front()->classType(); });
}

bool ZLElement::elementsHaveSameCustomClassType(const std::vector<ElementPtr>& elements)
{
    return std::all_of(elements.begin(), elements.end(),
                       [&](const ElementPtr& e) { return e->customClassType() == elements.front()->customClassType(); });
}

// ---------------------------------------------------------------------------------------------
// Setters of setup values. Every numeric setter refuses NaN and infinity: such a value cannot be
// saved and would spread through every value computed from it.

void ZLElement::setPosition(const QPointF& position)
{
    if (!isFinite(position) || isSameValue(position, m_position))
        return;
    const QPointF previous = m_position;
    m_position = position;
    markViewLayerDirty();
    const std::shared_ptr<ZLProject> project = m_project.lock();
    // An open batch takes over both the undo record and the post for this change. It is handed the
    // old value, since the new one is stored already.
    if (ZLElementEditBatch* batch = project ? project->openElementEditBatch() : nullptr)
        return batch->positionChanged(shared_from_this(), previous);
    registerUndo([previous](ZLElement& self) { self.setPosition(previous); });
    if (project)
        project->postElementPositionChanged(shared_from_this());
}

void ZLElement::setScale(const QPointF& scale)
{
    if (!isFinite(scale) || isSameValue(scale, m_scale))
        return;
    const QPointF previous = m_scale;
    m_scale = scale;
    markViewLayerDirty();
    const std::shared_ptr<ZLProject> project = m_project.lock();
    if (ZLElementEditBatch* batch = project ? project->openElementEditBatch() : nullptr)
        return batch->scaleChanged(shared_from_this(), previous);
    registerUndo([previous](ZLElement& self) { self.setScale(previous); });
    if (project)
        project->postElementScaleChanged(shared_from_this());
}

void ZLElement::setZRotation(double zRotation)
{
    if (!std::isfinite(zRotation) || zRotation == m_zRotation)
        return;
    const double previous = m_zRotation;
    // Full turns are not kept: 2.5π is stored as π/2. The undo value was stored the same way
    // before, so it goes back in unchanged.
    m_zRotation = normalizedRotation(zRotation);
    markViewLayerDirty();
    const std::shared_ptr<ZLProject> project = m_project.lock();
    if (ZLElementEditBatch* batch = project ? project->openElementEditBatch() : nullptr)
        return batch->rotationChanged(shared_from_this(), previous);
    registerUndo([previous](ZLElement& self) { self.setZRotation(previous); });
    if (project)
        project->postElementRotationChanged(shared_from_this());
}

void ZLElement::setOpacity(double opacity)
{
    if (!std::isfinite(opacity))
        return;
    // Limited before the comparison, so setting 1.7 on an element at 1.0 is no change and leaves
    // neither an undo step nor a post.
    const double clamped = std::clamp(opacity, 0.0, 1.0);
    if (clamped == m_opacity)
        return;
    const double previous = m_opacity;
    registerUndo([previous](ZLElement& self) { self.setOpacity(previous); });
    m_opacity = clamped;
    markViewLayerDirty();
    if (const std::shared_ptr<ZLProject> project = m_project.lock())
        project->postElementOpacityChanged(shared_from_this());
}

void ZLElement::setAnchorPoint(const QPointF& anchorPoint)
{
    if (!isFinite(anchorPoint) || isSameValue(anchorPoint, m_anchorPoint))
        return;
    // A new anchor point alone would shift the element on screen, so the position moves with it.
    // With scale 1, no rotation and a width of 100, taking the anchor's x from 0.5 to 0 lowers the
    // position's x by 50.
    const QPointF position
        = PositionKeepingPlaceForAnchorChange(m_position, m_size, m_anchorPoint, anchorPoint, m_scale, m_zRotation);
    // Finite inputs can still overflow in the computation; the change is then refused as a whole,
    // anchor point included.
    if (!isFinite(position))
        return;

    storeAnchorPointAndPosition(anchorPoint, position);
}

// The position computed to keep the element in place is rounded, and computing it back from
// the new anchor point does not always give the old position to the last bit: undo and redo put
// back the stored pair instead, so that undoing gives back exactly the values the element had.
void ZLElement::storeAnchorPointAndPosition(const QPointF& anchorPoint, const QPointF& position)
{
    const QPointF previousAnchorPoint = m_anchorPoint;
    const QPointF previousPosition = m_position;
    registerUndo([previousAnchorPoint, previousPosition](ZLElement& self) {
        self.storeAnchorPointAndPosition(previousAnchorPoint, previousPosition);
    });
    m_position = position;
    m_anchorPoint = anchorPoint;
    markViewLayerDirty();
    if (const std::shared_ptr<ZLProject> project = m_project.lock())
        project->postElementAnchorPointChanged(shared_from_this());
}

void ZLElement::setSize(const QSizeF& size)
{
    if (!isFinite(size) || isSameValue(size, m_size))
        return;
    const QSizeF previous = m_size;
    // setSize is virtual, so the undo reaches an override too: on a canvas it also brings the
    // canvas layer's bounds back.
    registerUndo([previous](ZLElement& self) { self.setSize(previous); });
    // A negative side is stored as 0, so -5 x 20 becomes 0 x 20.
    m_size = QSizeF(std::max(size.width(), 0.0), std::max(size.height(), 0.0));
    markViewLayerDirty();
    if (const std::shared_ptr<ZLProject> project = m_project.lock())
        project->postElementSizeChanged(shared_from_this());
}

// The order is essential. setAnchorPoint works out a new position from the size in force and moves
// the element, so the size has to be there first and the stored position has to come last,
// overwriting the computed one.
void ZLElement::setStoredGeometry(const QPointF& position, const QPointF& anchorPoint, const QSizeF& size)
{
    setSize(size);
    setAnchorPoint(anchorPoint);
    setPosition(position);
}

void ZLElement::setBackgroundColor(const std::optional<platform::Color>& color)
{
    // None is a valid value and clears the colour; a colour with a component that is not finite is
    // refused.
    if (color && !isFinite(*color))
        return;
    const std::optional<platform::Color> previous = m_backgroundColor;
    registerUndo([previous](ZLElement& self) { self.setBackgroundColor(previous); });
    m_backgroundColor = color;
    markViewLayerDirty();
    if (const std::shared_ptr<ZLProject> project = m_project.lock())
        project->postElementBackgroundColorChanged(shared_from_this());
}

void ZLElement::setName(const QString& name)
{
    applyName(name);
}

// Takes an optional, unlike setName, so that undo can put back the state of having no name at all.
void ZLElement::applyName(const std::optional<QString>& name)
{
    if (m_name && name && *m_name == *name)
        return;
    const std::optional<QString> previous = m_name;
    registerUndo([previous](ZLElement& self) { self.applyName(previous); });
    storeName(name);
    // The mask's name follows its holder's: "Hero" gives "Hero_mask". this->name() calls the
    // accessor, as plain name is the parameter here.
    if (m_mask)
        m_mask->setName(this->name() + QStringLiteral("_mask"));
    if (const std::shared_ptr<ZLProject> project = m_project.lock())
        project->postElementNameChanged(shared_from_this());
}

// Changes the name and the index entry only: no undo record, no post, and the mask keeps its name.
void ZLElement::storeNameDirectly(const std::optional<QString>& name)
{
    storeName(name);
}

void ZLElement::storeName(const std::optional<QString>& name)
{
    // The index hears of the new name directly after it is stored; otherwise it would go on
    // answering for the old one and bearsItsNameAlone would be misled.
    m_name = name;
    if (const std::shared_ptr<ZLProject> project = m_project.lock())
        project->elementNameIndexElementRenamed(*this);
}

void ZLElement::setClassType(int64_t classType)
{
    if (classType == m_classType)
        return;
    const int64_t previous = m_classType;
    registerUndo([previous](ZLElement& self) { self.setClassType(previous); });
    m_classType = classType;
    if (const std::shared_ptr<ZLProject> project = m_project.lock())
        project->postElementClassTypeChanged(shared_from_this());
}

void ZLElement::setCustomClassType(const QString& customClassType)
{
    if (customClassType == m_customClassType)
        return;
    const QString previous = m_customClassType;
    registerUndo([previous](ZLElement& self) { self.setCustomClassType(previous); });
    m_customClassType = customClassType;
    if (const std::shared_ptr<ZLProject> project = m_project.lock())
        project->postElementClassTypeChanged(shared_from_this());
}

void ZLElement::setHidden(bool hidden)
{
    // Goes through the list form even for one element, because the change spreads to the subtree
    // and perhaps to ancestors and needs one undo record for the lot.
    if (hidden != m_hidden)
        setHiddenOfElements({shared_from_this()}, hidden);
}

// Sets the flag through the subtree and gathers two lists: the elements whose flag changed, for
// undo and listeners, and those whose layers must be redrawn. A subtree whose root already has the
// value is skipped whole. The undo flips each entry of the first list, so an element may enter it
// only when its flag really changed. parentChanges says that the parent changes in the same edit.
void ZLElement::collectHiddenChange(bool hidden, std::vector<ElementPtr>& changed, std::vector<ElementPtr>& redrawn, bool parentChanges)
{
    if (hidden == m_hidden)
        return;
    // Stored before the walk goes on. Showing an element climbs to its hidden ancestors, whose own
    // walk comes back down and must find this element already done.
    m_hidden = hidden;
    const bool hidesChildren = hidden && layerAloneHidesSubtree();
    for (const ElementPtr& child : m_subelements) {
        if (hidesChildren && child->m_hidden)
            redrawn.push_back(child); // hidden before, by its own layer; by this one's now
        child->collectHiddenChange(hidden, changed, redrawn, true);
    }
    if (!hidden)
        unHideRecursivelyUp(changed, redrawn);
    // Hidden by its parent's layer before (when shown) or after (when hidden), and not at all on
    // the other side: its own layer shows it the same either way.
    const ElementPtr parent = parentElement();
    // Hiding a group that has no opacity keyframes, with two visible children, puts all three in
    // the changed list but only the group in the redrawn one.
    if (!(parentChanges && parent && parent->layerAloneHidesSubtree()))
        redrawn.push_back(shared_from_this());
    changed.push_back(shared_from_this());
}

// The canvas itself is left out. A hidden ancestor is shown by the same walk as any element, so
// its other hidden children appear with it.
void ZLElement::unHideRecursivelyUp(std::vector<ElementPtr>& changed, std::vector<ElementPtr>& redrawn)
{
    for (ElementPtr ancestor = parentElement(); ancestor && !ancestor->isCanvas(); ancestor = ancestor->parentElement()) {
        if (ancestor->hidden())
            ancestor->collectHiddenChange(false, changed, redrawn);
    }
}

// True when hiding this element's own layer is enough to hide what is below it: it is neither
// canvas nor mask, and it has no timelines or no opacity keyframes. With opacity keyframes the
// children's layers have to be handled one by one.
bool ZLElement::layerAloneHidesSubtree() const
{
    if (isCanvas() || isMask())
        return false;
    const std::shared_ptr<ZLElementTimelines> timelines = m_timelines.lock();
    if (!timelines)
        return true;
    const std::shared_ptr<ZLKeyedPropertyTimeline>& opacity = timelines->opacity();
    return !opacity || opacity->isEmpty();
}

bool ZLElement::isHiddenByParent() const
{
    if (!m_hidden)
        return false;
    const ElementPtr parent = parentElement();
    return parent && parent->hidesSubtreeByItsLayer();
}

void ZLElement::setLocked(bool locked)
{
    if (locked != m_locked)
        setLockedOfElements({shared_from_this()}, locked);
}

// Works like collectHiddenChange, without a redraw list. Children are listed before their parent,
// and a subtree whose root already has the value is not entered.
void ZLElement::collectLockChange(bool locked, std::vector<ElementPtr>& changed)
{
    if (locked == m_locked)
        return;
    m_locked = locked;
    for (const ElementPtr& child : m_subelements)
        child->collectLockChange(locked, changed);
    if (!locked)
        unlockRecursivelyUp();
    changed.push_back(shared_from_this());
}

namespace {

using ElementPtr = ZLElement::ElementPtr;
using WeakElements = std::vector<std::weak_ptr<ZLElement>>;
using SharedWeakElements = std::shared_ptr<const WeakElements>;
// Writes a flag of one element as it stands, without its subtree or ancestors: what an undo of
// a batch puts back.
using FlagStore = void (*)(ZLElement&, bool);
using BatchPost = void (*)(ZLProject&, const std::vector<ElementPtr>&);

// Declared ahead because the two functions below need each other: running an undo stores the flags
// and then records the opposite change.
void recordFlagChange(const std::vector<ElementPtr>& changed, const SharedWeakElements& redrawn, bool value, FlagStore store, BatchPost post);

void markViewLayersDirty(const SharedWeakElements& elements)
{
    // Lock changes pass no list, as they redraw no layer.
    if (!elements)
        return;
    for (const std::weak_ptr<ZLElement>& weak : *elements) {
        if (const ElementPtr element = weak.lock(); element && element->viewLayer())
            element->viewLayer()->setDirty(true);
    }
}

// Runs on undo and redo. It writes each listed flag directly, with no walk through subtree or
// ancestors, since the list already names every element to change. Elements destroyed in the
// meantime are skipped, and if none is left nothing is recorded or posted.
void storeFlagOfElements(const WeakElements& elements, const SharedWeakElements& redrawn, bool value, FlagStore store, BatchPost post)
{
    std::vector<ElementPtr> changed;
    changed.reserve(elements.size());
    for (const std::weak_ptr<ZLElement>& weak : elements) {
        if (ElementPtr element = weak.lock()) {
            store(*element, value);
            changed.push_back(std::move(element));
        }
    }
    markViewLayersDirty(redrawn);
    recordFlagChange(changed, redrawn, value, store, post);
}

// One undo record for the lot (each changed element had the other value: it sets them all back
// and registers the same for its redo), then one call to the listeners. `redrawn` are the
// elements whose layers show the change: the same ones, as the tree is the same, every time.
void recordFlagChange(const std::vector<ElementPtr>& changed, const SharedWeakElements& redrawn, bool value, FlagStore store, BatchPost post)
{
    // The first element's project stands for the whole list. With nothing changed, or outside a
    // project, there is neither an undo step nor a post.
    const std::shared_ptr<ZLProject> project = changed.empty() ? nullptr : changed.front()->project();
    if (!project)
        return;
    WeakElements undone(changed.begin(), changed.end());
    project->undoManager()->registerUndo(project.get(), [undone = std::move(undone), redrawn, value, store, post] {
        storeFlagOfElements(undone, redrawn, !value, store, post);
    });
    post(*project, changed);
}

} // namespace

// Missing entries are skipped. A list may hold both a group and its child: by the time the child's
// turn comes its flag is already set, so it is not listed twice.
void ZLElement::setHiddenOfElements(const std::vector<ElementPtr>& elements, bool hidden)
{
    std::vector<ElementPtr> changed;
    std::vector<ElementPtr> redrawn;
    for (const ElementPtr& element : elements) {
        if (element)
            element->collectHiddenChange(hidden, changed, redrawn);
    }
    const auto redrawnLayers = std::make_shared<const WeakElements>(redrawn.begin(), redrawn.end());
    markViewLayersDirty(redrawnLayers);
    // Without captures the lambda converts to the plain function pointer that the helpers take,
    // and being written in a member function it may reach the private flag.
    const FlagStore store = [](ZLElement& element, bool value) { element.m_hidden = value; };
    recordFlagChange(changed, redrawnLayers, hidden, store,
                     [](ZLProject& project, const std::vector<ElementPtr>& list) { project.postElementsHiddenStatusChanged(list); });
}

void ZLElement::setLockedOfElements(const std::vector<ElementPtr>& elements, bool locked)
{
    std::vector<ElementPtr> changed;
    for (const ElementPtr& element : elements) {
        if (element)
            element->collectLockChange(locked, changed);
    }
    const FlagStore store = [](ZLElement& element, bool value) { element.m_locked = value; };
    recordFlagChange(changed, nullptr, locked, store,
                     [](ZLProject& project, const std::vector<ElementPtr>& list) { project.postElementsLockStatusChanged(list); });
}

void ZLElement::unlockRecursivelyUp()
{
    m_locked = false;
    for (ElementPtr ancestor = parentElement(); ancestor && !ancestor->isCanvas(); ancestor = ancestor->parentElement())
        ancestor->m_locked = false;
}

// Expanding or collapsing is posted to listeners but makes no undo step and does not mark the
// layer.
void ZLElement::setExpanded(bool expanded)
{
    if (expanded == m_expanded)
        return;
    m_expanded = expanded;
    if (const std::shared_ptr<ZLProject> project = m_project.lock())
        project->postElementExpansionStatusChanged(shared_from_this());
}

void ZLElement::setScalesLocked(bool scalesLocked)
{
    if (scalesLocked == m_scalesLocked)
        return;
    registerUndo([previous = m_scalesLocked](ZLElement& self) { self.setScalesLocked(previous); });
    m_scalesLocked = scalesLocked;
}

// Gives the element a mask showing the image, fitted and centred, or takes the mask off for none.
// A mask already there is kept and only its image and geometry change.
void ZLElement::setMaskImage(const std::shared_ptr<ImageSet>& imageSet)
{
    if (!imageSet) {
        setMask(nullptr);
        markViewLayerDirty();
        return;
    }
    std::shared_ptr<ZLImageElement> mask = m_mask;
    if (!mask) {
        mask = ZLImageElement::create();
        // The parent and name are set before the project, so preparing a new mask leaves no undo
        // step for its name; setMask then records the mask as a whole.
        mask->setParentElement(shared_from_this());
        mask->setName(name() + QStringLiteral("_mask"));
        mask->setProject(m_project.lock());
        setMask(mask);
    }
    mask->setImageIdentifier(imageSet->identifier());
    const QSizeF imageSize = imageSet->sizeInPoints();
    mask->setSize(imageSize);
    // The smaller ratio keeps the whole image inside the element at its own proportions: a 400 x
    // 400 image on a 200 x 100 element has ratios 0.5 and 0.25 and gets 0.25. For a 0 x 0 image on
    // an element with an area the ratios are infinite, and setScale refuses them.
    const double fit = std::min(m_size.width() / imageSize.width(), m_size.height() / imageSize.height());
    mask->setScale(QPointF(fit, fit));
    // The middle of the element in its own coordinates: (100, 50) for a size of 200 x 100.
    mask->setPosition(QPointF(m_size.width() * 0.5, m_size.height() * 0.5));
    markViewLayerDirty();
}

// ---------------------------------------------------------------------------------------------
// Setup values of the timeline properties

QVariant ZLElement::setupValueForPropertyType(ZLKeyedPropertyType type) const
{
    // There is no default label, so a compiler can point out a property type added later; the
    // return after the switch serves values outside the enumeration.
    switch (type) {
    case ZLKeyedPropertyType::ImageContents:
        return QString(QLatin1String(""));
    case ZLKeyedPropertyType::ChildrenZPositions:
    case ZLKeyedPropertyType::KeyAll:
        return childIdentifiers();
    case ZLKeyedPropertyType::Opacity:
    case ZLKeyedPropertyType::Rotation:
    case ZLKeyedPropertyType::XScale:
    case ZLKeyedPropertyType::YScale:
    case ZLKeyedPropertyType::XPosition:
    case ZLKeyedPropertyType::YPosition:
    case ZLKeyedPropertyType::ZPosition:
        return setupFloatValueForPropertyType(type);
    }
    return QVariant();
}

double ZLElement::setupFloatValueForPropertyType(ZLKeyedPropertyType type) const
{
    switch (type) {
    case ZLKeyedPropertyType::Opacity:
        return m_opacity;
    case ZLKeyedPropertyType::Rotation:
        return m_zRotation;
    case ZLKeyedPropertyType::XScale:
        return m_scale.x();
    case ZLKeyedPropertyType::YScale:
        return m_scale.y();
    // An element that its parent does not list has index -1, which becomes the largest unsigned
    // value and, as a double, about 1.8e19.
    case ZLKeyedPropertyType::ZPosition:
        // The index read as an unsigned number, as the timelines store it.
        return double(uint64_t(int64_t(index())));
    // XPosition and YPosition end here as well and answer 0.0, not the coordinates in m_position.
    default:
        return 0.0;
    }
}
