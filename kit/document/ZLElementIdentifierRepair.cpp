/*
 * Gives new UUIDs to canvas elements that repeat an identifier and, in the wider scope, to those
 * whose identifier is no canonical UUID; the animations then follow. repairPackage reads the
 * canvas and passes it to repairParsedCanvas, which parses the animations and hands both to
 * repair. There the tree is flattened into a list, one owner is chosen for each identifier, and
 * only after all choices are made are the canvas and animations altered in place. The owner
 * inherits the timelines stored under the old identifier. Results go back into the package only at
 * the end.
 */
#include "kit/document/ZLElementIdentifierRepair.h"

#include "kit/document/ZLPackageEntryContents.h"
#include "kit/document/ZLProjectPackageLayout.h"
#include "media/utilities/QFFileWrapperJSON.h"
#include "platform/foundation/Console.h"
#include "platform/foundation/FileWrapper.h"
#include "platform/foundation/JsonWriter.h"
#include "platform/foundation/Uuid.h"

#include <QHash>
#include <QSet>

#include <deque>
#include <tuple>
#include <map>
#include <optional>

namespace Layout = ZLProjectPackageLayout;
using platform::JsonArray;
using platform::JsonObject;
using platform::JsonValue;

namespace {

// One element of the canvas tree, in the order the reader registers them.
struct Occurrence {
    // Null when the element has no identifier string. Its entry stays in the list all the same, so
    // that the indices its children hold as parent remain right.
    JsonObject* element = nullptr;
    int parent = -1;       // index of the element holding it as child or mask; -1 for the root
    bool isMask = false;   // the mask of its parent, not one of its children
    bool inMaskTree = false;
    QString oldIdentifier;
    // Starts equal to oldIdentifier; a difference between the two is what marks the element as
    // renamed.
    QString newIdentifier;
};

// Needs an occurrence whose element is not null. The notes meet this, as run groups only such
// occurrences.
QString nameOf(const Occurrence& occurrence)
{
    return occurrence.element->string(u"name").value_or(QString());
}

// Lists an element, then its mask's whole tree, then its children. A root with mask M and children
// A and B gives the indices 0, 1, 2, 3, the last three with parent 0. inMaskTree passes down to
// everything below a mask, while isMask is set for the mask itself alone.
void collect(JsonObject& element, int parent, bool isMask, bool inMaskTree, std::vector<Occurrence>& occurrences)
{
    const std::optional<QString> identifier = element.string(u"identifier");
    // Kept as an index, because the recursion below grows the vector and would invalidate a
    // reference to this entry.
    const int index = int(occurrences.size());
    occurrences.push_back({&element, parent, isMask, inMaskTree, identifier.value_or(QString()), identifier.value_or(QString())});
    if (!identifier)
        occurrences.back().element = nullptr; // the reader refuses it; nothing to mend
    if (JsonValue* mask = element.find(u"mask"); mask && mask->object())
        collect(*mask->object(), index, true, true, occurrences);
    if (JsonValue* children = element.find(u"subelements"); children && children->array()) {
        for (JsonValue& child : *children->array()) {
            if (JsonObject* object = child.object())
                collect(*object, index, false, inMaskTree, occurrences);
        }
    }
}

// Calls `visit` with each array of identifiers that the stacking orders of `bundle` hold.
template <class Visit>
void forEachStackingOrder(JsonValue& bundle, Visit&& visit)
{
    // Follows z_positions, keyframes and array_value, and passes over whatever has another shape.
    // The arrays are visited in place, so `visit` may change them.
    JsonObject* object = bundle.object();
    JsonValue* order = object ? object->find(u"z_positions") : nullptr;
    JsonObject* timeline = order ? order->object() : nullptr;
    JsonValue* keyframes = timeline ? timeline->find(u"keyframes") : nullptr;
    if (!keyframes || !keyframes->array())
        return;
    for (JsonValue& keyframe : *keyframes->array()) {
        JsonObject* keyframeObject = keyframe.object();
        JsonValue* identifiers = keyframeObject ? keyframeObject->find(u"array_value") : nullptr;
        if (identifiers && identifiers->array())
            visit(*identifiers->array());
    }
}

JsonObject* elementTimelinesOf(JsonObject& animation)
{
    JsonValue* timelines = animation.find(u"element_timelines");
    return timelines ? timelines->object() : nullptr;
}

// Element identifier to the identifiers its stacking orders name, in every animation.
QHash<QString, QSet<QString>> namesInStackingOrders(const std::vector<JsonObject*>& animations)
{
    QHash<QString, QSet<QString>> named;
    for (JsonObject* animation : animations) {
        JsonObject* timelines = elementTimelinesOf(*animation);
        if (!timelines)
            continue;
        for (JsonObject::Member& member : *timelines) {
            forEachStackingOrder(member.value, [&](const JsonArray& identifiers) {
                for (const JsonValue& identifier : identifiers) {
                    // The names of all keyframes and animations are united: an order [A] for P in
                    // one animation and [B] in another give P the set {A, B}.
                    if (const QString* text = identifier.stringPointer())
                        named[member.key].insert(*text);
                }
            });
        }
    }
    return named;
}

// Holds pointers into the canvas and a reference to the list of animations, so both must outlive
// it and the canvas must not be restructured meanwhile. Old identifiers stay readable in
// m_occurrences after the JSON has changed.
class Repair {
public:
    Repair(JsonObject& canvas, const std::vector<JsonObject*>& animations, ZLElementIdentifierRepair::Scope scope)
        : m_animations(animations)
        , m_scope(scope)
    {
        collect(canvas, -1, false, false, m_occurrences);
        m_childIndices.resize(m_occurrences.size());
        for (int index = 0; index < int(m_occurrences.size()); ++index) {
            const Occurrence& occurrence = m_occurrences[size_t(index)];
            // Masks are left out because these lists serve to rename stacking orders, where a mask
            // sharing a child's identifier would use up that child's place.
            if (occurrence.element && occurrence.parent >= 0 && !occurrence.isMask)
                m_childIndices[size_t(occurrence.parent)].push_back(index);
        }
    }

    ZLElementIdentifierRepair::Outcome run()
    {
        ZLElementIdentifierRepair::Outcome outcome;
        // In the order the identifiers are first met, so the notes come in the canvas's order.
        QStringList identifiers;
        // QHash iterates in no fixed order, which is why the list above is kept beside it.
        QHash<QString, std::vector<int>> byIdentifier;
        for (int index = 0; index < int(m_occurrences.size()); ++index) {
            if (!m_occurrences[size_t(index)].element)
                continue;
            std::vector<int>& indices = byIdentifier[m_occurrences[size_t(index)].oldIdentifier];
            if (indices.empty())
                identifiers << m_occurrences[size_t(index)].oldIdentifier;
            indices.push_back(index);
        }
        // Gathered before anything is renamed, since rankOf looks up parents and children by their
        // old identifiers.
        const QHash<QString, QSet<QString>> named = namesInStackingOrders(m_animations);
        for (const QString& identifier : identifiers)
            assign(identifier, byIdentifier.value(identifier), named, outcome);
        // Neither the canvas nor an animation has been touched at this point, and
        // animationsChanged stays empty, so callers must test `changed` before they index it.
        if (!outcome.changed)
            return outcome;
        for (Occurrence& occurrence : m_occurrences) {
            if (occurrence.element && occurrence.newIdentifier != occurrence.oldIdentifier)
                occurrence.element->insert(QStringLiteral("identifier"), occurrence.newIdentifier);
        }
        outcome.animationsChanged.reserve(m_animations.size());
        // One flag for each animation, in the order given; repairParsedCanvas matches them up by
        // position.
        for (JsonObject* animation : m_animations)
            outcome.animationsChanged.push_back(followInAnimation(*animation));
        return outcome;
    }

private:
    bool mustBeReplaced(const QString& identifier) const
    {
        // An identifier such as "layer1", used just once, is replaced in the wider scope and kept
        // in the other.
        return m_scope == ZLElementIdentifierRepair::Scope::RepeatedAndNoUuidIdentifiers
            && !platform::isCanonicalUuidString(identifier);
    }

    // Lower ranks keep the identifier: the canvas (whose place no order names, and whose own
    // order goes with it), then an element named by its parent's stacking order, then one
    // outside every mask, then the stored order.
    std::tuple<int, int, int> rankOf(int index, const QHash<QString, QSet<QString>>& named) const
    {
        // Tuples compare from the left and the index comes last, so no two ranks are equal. An
        // element at index 2 inside a mask but named by its parent has {1, 1, 2} and wins over one
        // at index 5 outside every mask that is not named, with {2, 0, 5}.
        const Occurrence& occurrence = m_occurrences[size_t(index)];
        if (occurrence.parent < 0)
            return {0, 0, index};
        // A mask never counts as named: if it shares an identifier with one of its parent's
        // children, the name in the order means the child.
        const bool namedByParent = !occurrence.isMask
            && named.value(m_occurrences[size_t(occurrence.parent)].oldIdentifier).contains(occurrence.oldIdentifier);
        return {namedByParent ? 1 : 2, occurrence.inMaskTree ? 1 : 0, index};
    }

    void assign(const QString& identifier, const std::vector<int>& indices, const QHash<QString, QSet<QString>>& named,
                ZLElementIdentifierRepair::Outcome& outcome)
    {
        // A single holder with an acceptable identifier needs no change, yet it is still recorded
        // as owner, so that the names of its renamed children can be followed in its orders.
        if (indices.size() == 1 && !mustBeReplaced(identifier)) {
            m_ownerByOldIdentifier.insert(identifier, indices.front());
            return;
        }
        int owner = indices.front();
        for (int index : indices) {
            if (rankOf(index, named) < rankOf(owner, named))
                owner = index;
        }
        // Recorded even when the owner gets a new identifier itself, because followInAnimation
        // looks up timelines by the old one.
        m_ownerByOldIdentifier.insert(identifier, owner);
        outcome.changed = true;
        for (int index : indices) {
            Occurrence& occurrence = m_occurrences[size_t(index)];
            // If indices 3, 7 and 9 share an identifier and 7 is the owner, 3 and 9 get new ones.
            // 7 keeps its own unless the scope rejects that identifier.
            if (index == owner && !mustBeReplaced(identifier))
                continue;
            occurrence.newIdentifier = platform::newUuidString();
            // An owner replaced only for the form of its identifier gets no note; notes tell of
            // repeats.
            if (index != owner)
                noteNewIdentifier(occurrence, m_occurrences[size_t(owner)], outcome);
        }
    }

    static void noteNewIdentifier(const Occurrence& renamed, const Occurrence& owner, ZLElementIdentifierRepair::Outcome& outcome)
    {
        platform::console::print(QStringLiteral("WARNING: the element \"%1\" repeats the identifier %2 of the element \"%3\"; it is given a new one")
                                     .arg(nameOf(renamed), renamed.oldIdentifier, nameOf(owner)));
        outcome.notes.append(QStringLiteral("The element \"%1\" had the identifier of the element \"%2\" and was given a new one.")
                                 .arg(nameOf(renamed), nameOf(owner)));
    }

    // The children of `parent` by old identifier, each with its new one, in stored order.
    std::map<QString, std::deque<QString>> childrenOf(int parent) const
    {
        // Children that keep their identifier are queued too, as each must use up its own place in
        // an order. Two children that shared A, the second now N, give A the queue [A, N].
        std::map<QString, std::deque<QString>> children;
        for (const int index : m_childIndices[size_t(parent)]) {
            const Occurrence& occurrence = m_occurrences[size_t(index)];
            children[occurrence.oldIdentifier].push_back(occurrence.newIdentifier);
        }
        return children;
    }

    // Each name in an order stands for the next child of that old identifier, so children that
    // shared one each get their own place. True when a name changed.
    static bool renameChildren(JsonArray& order, std::map<QString, std::deque<QString>> children)
    {
        // `children` is taken by value, so every keyframe's order starts with full queues. With
        // the queue [A, N] for A, the order [A, B, A] becomes [A, B, N] if B is unchanged.
        bool changed = false;
        for (JsonValue& entry : order) {
            const QString* text = entry.stringPointer();
            if (!text)
                continue;
            const auto found = children.find(*text);
            // Names that belong to no child, or that outnumber the children of that identifier,
            // stay as they are.
            if (found == children.end() || found->second.empty())
                continue;
            if (found->second.front() != *text) {
                entry = found->second.front();
                changed = true;
            }
            // Removed even when the name did not change; otherwise the next repeat would get the
            // same child again.
            found->second.pop_front();
        }
        return changed;
    }

    // True when the animation changed.
    bool followInAnimation(JsonObject& animation)
    {
        JsonValue* timelines = animation.find(u"element_timelines");
        if (!timelines || !timelines->object())
            return false;
        bool changed = false;
        // The timelines are keyed by identifier, so the object is built anew in the same order and
        // swapped in at the end.
        JsonObject renamed;
        for (JsonObject::Member& member : *timelines->object()) {
            const auto owner = m_ownerByOldIdentifier.constFind(member.key);
            // Timelines stored under an identifier that no listed element holds are carried over
            // untouched.
            if (owner == m_ownerByOldIdentifier.cend()) {
                renamed.insert(member.key, std::move(member.value));
                continue;
            }
            // The children are gathered only for a bundle that holds an order to rename.
            std::optional<std::map<QString, std::deque<QString>>> children;
            forEachStackingOrder(member.value, [&](JsonArray& order) {
                if (!children)
                    children = childrenOf(*owner);
                changed |= renameChildren(order, *children);
            });
            // The whole bundle goes to the owner. Other elements that shared the identifier have
            // no timelines under their new one.
            const QString& identifier = m_occurrences[size_t(*owner)].newIdentifier;
            changed |= identifier != member.key;
            renamed.insert(identifier, std::move(member.value));
        }
        *timelines = JsonValue(std::move(renamed));
        // The object has been rebuilt either way; false means that its contents are the same as
        // before, so the animation need not be written.
        return changed;
    }

    std::vector<Occurrence> m_occurrences;
    // By occurrence: the indices of its children (not its mask), in stored order.
    std::vector<std::vector<int>> m_childIndices;
    const std::vector<JsonObject*>& m_animations;
    ZLElementIdentifierRepair::Scope m_scope;
    // From an old identifier to the index of the occurrence that takes over its timelines.
    QHash<QString, int> m_ownerByOldIdentifier;
};

// The entry `name` anew, holding `text`.
void replaceEntry(platform::FileWrapper& directory, const QByteArray& text, const QString& name)
{
    // The old entry is taken out first, so that the new one can go in under the same name.
    qf_removeSubfileWrapperIfNeeded(directory, name);
    directory.addRegularFile(text, name);
}

} // namespace

// A read-only check that needs no animations and stops at the first repeat. It walks with a stack
// of its own instead of recursion; the order of visits does not affect the answer. Elements
// without an identifier string are not compared, but what lies below them is. Identifiers that are
// no UUID go unreported.
bool ZLElementIdentifierRepair::hasRepeatedIdentifiers(const JsonObject& canvas)
{
    QSet<QString> seen;
    std::vector<const JsonObject*> pending{&canvas};
    while (!pending.empty()) {
        const JsonObject* element = pending.back();
        pending.pop_back();
        if (const JsonValue* identifier = element->find(u"identifier"); identifier && identifier->stringPointer()) {
            const QString& text = *identifier->stringPointer();
            if (seen.contains(text))
                return true;
            seen.insert(text);
        }
        if (const JsonValue* mask = element->find(u"mask"); mask && mask->object())
            pending.push_back(mask->object());
        if (const JsonValue* children = element->find(u"subelements"); children && children->array()) {
            for (const JsonValue& child : *children->array()) {
                if (const JsonObject* object = child.object())
                    pending.push_back(object);
            }
        }
    }
    return false;
}

void ZLElementIdentifierRepair::Outcome::addTo(ZLLeftOutParts& leftOut) const
{
    // Not a part left out, but told in the same alert.
    static const ZLLeftOutParts::Reason givenNewIdentifier{QStringLiteral("1 element was given a new identifier"),
                                                           QStringLiteral("%1 elements were given new identifiers")};
    // One entry is added per note, so the count covers the elements renamed for repeating an
    // identifier, not those replaced only for its form.
    for (const QString& note : notes)
        leftOut.add(givenNewIdentifier, note);
}

// Alters the canvas and the animations in place. The pointers must not be null, as each one is
// dereferenced.
ZLElementIdentifierRepair::Outcome ZLElementIdentifierRepair::repair(JsonObject& canvas, const std::vector<JsonObject*>& animations,
                                                                     Scope scope)
{
    return Repair(canvas, animations, scope).run();
}

// Alters `canvas` in place but only reads the package. Changed animations are moved into
// `changedAnimations` for the caller to write, and emplace would keep an entry already there, so
// the map should come in empty.
ZLElementIdentifierRepair::Outcome ZLElementIdentifierRepair::repairParsedCanvas(JsonObject& canvas, const platform::FileWrapper& package,
                                                                                 Scope scope, std::map<QString, JsonObject>& changedAnimations)
{
    const std::shared_ptr<platform::FileWrapper> directory = package.child(Layout::animationsDirectoryName);
    std::map<QString, JsonObject> animations;
    // Without an animations directory the canvas is still repaired; there are just no stacking
    // orders to rank by.
    if (directory && directory->isDirectory()) {
        for (const auto& [name, entry] : directory->fileWrappers()) {
            if (!entry->isRegularFile())
                continue;
            // An animation that does not parse as an object is passed over, so it has no part in
            // the ranking and its file stays as it is.
            if (std::optional<JsonObject> animation = packageEntryJSONObject(*directory, name))
                animations.emplace(name, std::move(*animation));
        }
    }
    // Pointers are taken once the map is filled; a std::map does not move its elements.
    std::vector<JsonObject*> pointers;
    for (auto& [name, animation] : animations)
        pointers.push_back(&animation);
    Outcome outcome = repair(canvas, pointers, scope);
    if (!outcome.changed)
        return outcome;
    // Runs in step with the map's order, the same order in which the pointers were collected. It
    // must advance for unchanged animations too.
    size_t index = 0;
    for (auto& [name, animation] : animations) {
        if (outcome.animationsChanged[index++])
            changedAnimations.emplace(name, std::move(animation));
    }
    return outcome;
}

ZLElementIdentifierRepair::Outcome ZLElementIdentifierRepair::repairPackage(platform::FileWrapper& package, Scope scope)
{
    if (!package.isDirectory())
        return {};
    // Without a canvas that parses there is nothing to repair, and the default outcome tells the
    // caller that the package is as it was.
    std::optional<JsonObject> canvas = packageEntryJSONObject(package, Layout::canvasFileName);
    if (!canvas)
        return {};
    std::map<QString, JsonObject> animations;
    Outcome outcome = repairParsedCanvas(*canvas, package, scope, animations);
    if (!outcome.changed)
        return outcome;
    // Every text is made before any entry is replaced: the package changes whole or not at all.
    std::map<QString, QByteArray> animationTexts;
    QByteArray canvasText;
    try {
        canvasText = platform::JsonWriter::write(JsonValue(*canvas));
        // Only the animations that name a changed element are written anew.
        for (const auto& [name, animation] : animations)
            animationTexts.emplace(name, platform::JsonWriter::write(JsonValue(animation)));
    } catch (const platform::JsonError&) {
        // The changes exist only in the local copies, so they vanish here, and the outcome must
        // not report notes for a repair that did not reach the package.
        return {};
    }
    replaceEntry(package, canvasText, Layout::canvasFileName);
    // Not tested for null: animationTexts has entries only if this directory was there to be read,
    // and without entries the loop does not run.
    const std::shared_ptr<platform::FileWrapper> directory = package.child(Layout::animationsDirectoryName);
    for (const auto& [name, text] : animationTexts)
        replaceEntry(*directory, text, name);
    return outcome;
}
