#pragma once
// One node of a project's canvas tree: identity, setup values and flags, ordered children, an
// optional mask, weak links to its parent, project and timelines, and its live layer on the
// canvas. Setters of setup values filter out changes that change nothing, register their own
// inverse on the project's undo manager, mark the live layer dirty and post the matching change
// through the project. Without a project they only store.
//
// Elements are made through create() (or a subclass's create()) and live in shared_ptrs;
// a parent holds its children and its mask, everything else is held weakly.
#include "kit/timelines/ZLKeyedPropertyType.h"
#include "platform/foundation/KeyedCodable.h"
#include "platform/foundation/KeyedCoding.h"
#include "platform/graphics/Color.h"

#include <QHash>
#include <QPointF>
#include <QSizeF>
#include <QTransform>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class ImageSet;
class SelectionBorderBatch;
class ZLElementNameIndex;
class ZLElementTimelines;
class ZLImageElement;
class ZLLayer;
class ZLProject;
struct ZLElementMoves;
namespace platform {
class Layer;
}

enum ZLElementClassType : int64_t {
    ZLElementClassTypeDefault = 0,
    ZLElementClassTypeButton = 1, // takes no children
    ZLElementClassTypeCustom = 2, // the view class is named by customClassType
};

inline const QString ZLElementClassTypeDefaultString = QStringLiteral("Default");
inline const QString ZLElementClassTypeButtonString = QStringLiteral("Button");
inline const QString ZLElementClassTypeCustomString = QStringLiteral("Custom");

class ZLElement : public std::enable_shared_from_this<ZLElement>, public platform::KeyedCodable {
public:
    using ElementPtr = std::shared_ptr<ZLElement>;

    // The kind of an element; the raw strings are the names stored in files.
    enum class ZLType { group = 0, text = 1, image = 2, canvas = 3, undefined = 4 };
    static QString rawValue(ZLType type);
    // Exact, case-sensitive match of one of the five raw strings.
    static std::optional<ZLType> typeFromRawValue(const QString& rawValue);

    // A plain element with the default values and a fresh identifier.
    static std::shared_ptr<ZLElement> create();
    // Reads an element archived with encodeWithCoder.
    static std::shared_ptr<ZLElement> createWithCoder(const platform::KeyedDecoder& coder);
    virtual ~ZLElement();
    ZLElement(const ZLElement&) = delete;
    ZLElement& operator=(const ZLElement&) = delete;

    // --- identity
    const QString& identifier() const { return m_identifier; }
    void setIdentifier(const QString& identifier) { m_identifier = identifier; }

    // --- kinds
    // The kind of the element's class (each kind's class answers its own; asked per element in
    // passes over a whole canvas, where a search of the class hierarchy would cost too much).
    virtual ZLType elementType() const { return ZLType::undefined; }
    bool isGroup() const { return elementType() == ZLType::group; }
    bool isCanvas() const { return elementType() == ZLType::canvas; }
    bool isImage() const { return elementType() == ZLType::image; }
    bool isText() const { return elementType() == ZLType::text; }
    // An image element that is its parent's mask.
    bool isMask() const;

    // --- tree
    std::vector<ElementPtr> subelements() const { return m_subelements; }
    std::size_t subelementCount() const { return m_subelements.size(); }
    // The child at `index` without copying the list (throws std::out_of_range past the end). The
    // reference lives until the children change.
    const ElementPtr& subelementAt(std::size_t index) const { return m_subelements.at(index); }
    // Appends when `index` is past the end; does nothing on an element of class type Button.
    // Throws ZLModelError for a null child, the element itself or one of its ancestors.
    // A Button keeps the children it has (archives, copies and class changes keep them): it only
    // refuses new ones, and undoing a removal from it puts the child back.
    virtual void insertSubelement(const ElementPtr& child, uint64_t index);
    // Room for `count` children, for a reader that knows how many follow.
    void reserveSubelements(std::size_t count) { m_subelements.reserve(count); }
    // True for an element that takes new children: not a Button and not a mask.
    bool takesNewChildren() const;
    // Inserts the children one after the other in the list's order, each at its index as
    // insertSubelement would (same checks, names made unique and listeners told in that order).
    // With indexes that ascend (each counted in the list as it is once the child is in) they go
    // in with one pass over the children and one undo record that takes them all out again;
    // any other list is inserted one by one.
    void insertSubelements(const std::vector<std::pair<ElementPtr, uint64_t>>& children);
    // Gives `child` and its descendants the names that inserting `child` below this element would
    // give them, and counts them among the project's names already, so that elements named next
    // see them taken; the insertion then keeps these names. Nothing without a project.
    void nameAsIfInsertedBelow(ZLElement& child);
    // Removes the children at the indexes (each counted before any removal) as removing them one
    // after the other from the front-most would, with one pass over the children and one undo
    // record that puts them all back; an index listed twice counts once. Throws ZLModelError,
    // removing nothing, for an index that is not below the number of children.
    void removeSubelementsAtIndexes(std::vector<uint64_t> indexes);
    // Moves the children as `moves` lists them, as one change of the tree: one pass over each
    // parent's children, one undo record that moves them all back, and one notice to the
    // listeners (ZLChangeListener::elementsMoved); no name changes and the project's table of
    // elements stays as it is. Where a move could rename a child (a name borne twice) or change
    // the table (an element outside the project), each parent instead lets its children go and
    // takes its new ones as removeSubelementsAtIndexes and insertSubelements do. Throws
    // ZLModelError, changing nothing, for a missing child or one that would contain its parent.
    static void moveSubelements(const ZLElementMoves& moves);
    // Makes `moves` as moveSubelements does when it can make them in one pass (names and the
    // project's table untouched) and answers true; else changes nothing and answers false,
    // where moveSubelements would throw or let each parent's children go and take new ones.
    // The moves are checked once, not once to ask and again to make them.
    static bool moveSubelementsInOnePass(const ZLElementMoves& moves);
    // Throws ZLModelError when `index` is not below the number of children.
    virtual void removeSubelementAtIndex(uint64_t index);
    virtual void removeFromParentElement();
    // Position among the parent's children; 0 without parent; -1 for a mask. Constant time: each
    // child keeps its position, renumbered whenever its parent's list changes.
    virtual int32_t index() const;
    virtual ElementPtr parentElement() const { return m_parentElement.lock(); }
    void setParentElement(const ElementPtr& parent)
    {
        m_parentElement = parent;
        m_parentAddress = parent.get();
    }
    // The parent while it lives, null otherwise. Takes no reference to the parent, for loops over
    // many elements.
    const ZLElement* parentAddress() const { return m_parentElement.expired() ? nullptr : m_parentAddress; }
    // index() when `parent` is this element's parent, else -1. Takes no reference to the parent,
    // for loops over many children.
    int32_t indexUnder(const ZLElement& parent) const;
    std::shared_ptr<ZLProject> project() const { return m_project.lock(); }
    // Whether this element belongs to `project` (a live one), asked without taking a reference.
    bool belongsTo(const std::shared_ptr<ZLProject>& project) const
    {
        return project && !m_project.owner_before(project) && !project.owner_before(m_project);
    }
    // The project whose identifier table lists this element; kept by that project.
    const ZLProject* listingProject() const { return m_listingProject; }
    void setListingProject(const ZLProject* project) { m_listingProject = project; }
    // Passes a changed project down to the mask and every descendant.
    virtual void setProject(const std::shared_ptr<ZLProject>& project);
    std::shared_ptr<ZLElementTimelines> timelines() const { return m_timelines.lock(); }
    void setTimelines(const std::shared_ptr<ZLElementTimelines>& timelines) { m_timelines = timelines; }
    std::shared_ptr<ZLImageElement> mask() const { return m_mask; }
    virtual void setMask(const std::shared_ptr<ZLImageElement>& mask);

    std::vector<ElementPtr> elementAndAllDescendants() const;
    std::vector<ElementPtr> reversedElementAndAllDescendants() const;
    std::vector<ElementPtr> elementAndAllDescendantsIncludingMasks() const;
    QHash<QString, ElementPtr> EXPORT_elementAndDescendantsByIdentifier() const;
    bool isAncestorOf(const ZLElement& element) const;

    // --- live layer
    const std::shared_ptr<ZLLayer>& viewLayer() const { return m_viewLayer; }
    virtual void rebuildViewLayerHeirarchy();
    virtual void didSelect();
    // didSelect for an element that `borders` takes, selected with others in setup mode: its
    // border made there and put on the canvas with theirs.
    void didSelectAmong(SelectionBorderBatch& borders);
    virtual void didDeselect();

    // --- class types (code export)
    static QString stringFromClassType(int64_t classType);
    static int64_t classTypeFromString(const QString& string);
    static bool elementsHaveSameClassType(const std::vector<ElementPtr>& elements);
    static bool elementsHaveSameCustomClassType(const std::vector<ElementPtr>& elements);

    // --- setup values and flags
    QPointF position() const { return m_position; }
    virtual void setPosition(const QPointF& position);
    QPointF scale() const { return m_scale; }
    virtual void setScale(const QPointF& scale);
    double zRotation() const { return m_zRotation; }
    // Stored normalised into [0, 2π).
    virtual void setZRotation(double zRotation);
    double opacity() const { return m_opacity; }
    // Stored clamped into [0, 1].
    virtual void setOpacity(double opacity);
    QPointF anchorPoint() const { return m_anchorPoint; }
    // Moves the position so that the element stays where it is on the canvas.
    virtual void setAnchorPoint(const QPointF& anchorPoint);
    QSizeF size() const { return m_size; }
    // Each dimension stored clamped to at least 0.
    virtual void setSize(const QSizeF& size);
    // Gives back stored values exactly: size, then anchor point (which moves the position to
    // keep the element in place), then the position itself.
    void setStoredGeometry(const QPointF& position, const QPointF& anchorPoint, const QSizeF& size);
    std::optional<platform::Color> backgroundColor() const { return m_backgroundColor; }
    virtual void setBackgroundColor(const std::optional<platform::Color>& color);
    // Empty while no name is stored.
    QString name() const { return m_name.value_or(QString()); }
    virtual void setName(const QString& name);
    int64_t classType() const { return m_classType; }
    virtual void setClassType(int64_t classType);
    const QString& customClassType() const { return m_customClassType; }
    virtual void setCustomClassType(const QString& customClassType);
    bool hidden() const { return m_hidden; }
    // The whole subtree follows; showing an element also shows its hidden ancestors.
    virtual void setHidden(bool hidden);
    // Whether the element's parent hides it already: the parent is hidden too, and its layer,
    // transparent, hides everything below it (it has no opacity keyframes that playback could
    // animate). Such an element's layer keeps its own opacity, so that hiding or showing a group
    // changes the group's layer only.
    bool isHiddenByParent() const;
    // Whether the element is hidden and its layer alone hides everything below it: its children
    // are then hidden by the parent (isHiddenByParent).
    bool hidesSubtreeByItsLayer() const { return m_hidden && layerAloneHidesSubtree(); }
    bool locked() const { return m_locked; }
    // The whole subtree follows; unlocking an element clears its ancestors' locks directly.
    virtual void setLocked(bool locked);
    // setHidden and setLocked on each of `elements` as one edit: every element that changes is
    // changed, then one undo record puts them all back and the listeners hear of them in one
    // call (a command on thousands of selected elements, a group holding thousands).
    static void setHiddenOfElements(const std::vector<ElementPtr>& elements, bool hidden);
    static void setLockedOfElements(const std::vector<ElementPtr>& elements, bool locked);
    bool expanded() const { return m_expanded; }
    virtual void setExpanded(bool expanded);
    bool scalesLocked() const { return m_scalesLocked; }
    virtual void setScalesLocked(bool scalesLocked);
    // Makes (or reuses) the mask showing `imageSet`, fitted inside the element; null removes it.
    virtual void setMaskImage(const std::shared_ptr<ImageSet>& imageSet);
    void removeMask() { setMaskImage(nullptr); }

    // The base of the timelines' relative values: a double, a QString or a QStringList;
    // invalid for a type outside 0...9.
    virtual QVariant setupValueForPropertyType(ZLKeyedPropertyType type) const;
    // The same for the float properties without a QVariant; 0 for the others.
    double setupFloatValueForPropertyType(ZLKeyedPropertyType type) const;

    // --- keyed archive (ZLElementArchive.cpp). The element's own keys, then the subclass's;
    // children and mask are stored as objects when the coder is a keyed archiver. The parent
    // is never stored: the archive of an element holds that element's subtree only.
    virtual void encodeWithCoder(platform::KeyedEncoder& coder) const;
    void encodeWithCoder(platform::KeyedArchiver& archiver) const final;
    // The archived class name: "ZLElement" or "ZaltroKit." and the kind's class name.
    QString className() const override;
    QStringList superclassNames() const override;

    // A new element of the source's kind with its setup values, a fitted copy of its mask and
    // copies of its whole subtree, each with a fresh identifier; not inserted anywhere. The
    // copies in its subtree bear names unique in the source's project's tree. A copy with
    // children belongs to the source's project; the copy of an element without children joins
    // it as it is inserted.
    static std::shared_ptr<ZLElement> elementByDuplicatingElement(const std::shared_ptr<ZLElement>& source);

    // --- descriptions (ZLElementArchive.cpp)
    QString description() const { return name(); }
    QString debugDescription() const { return debugDescriptionWithIndent(QString(), false); }
    QString debugDescriptionWithTimelines() const { return debugDescriptionWithIndent(QString(), true); }
    QString debugDescriptionWithIndent(const QString& indent, bool includeTimelines) const;

    // --- geometry (ZLElementGeometry.cpp). The element's own space has its origin at the
    // top-left corner of its unscaled rectangle; its local transform subtracts the anchor,
    // scales, rotates and adds the position. Transforms map row vectors (QTransform).
    QPointF anchorPointInPts() const;
    QTransform elementToCanvasTransform() const;
    QTransform elementToCanvasTransformInAnimationAtTimeInMS(int32_t timeInMS) const;
    QPointF convertToCanvas(const QPointF& point) const;
    QPointF convertToCanvas(const QPointF& point, int32_t timeInMS) const;
    QPointF convertToElement(const QPointF& canvasPoint) const;
    // What convertToElement applies: the inverse of elementToCanvasTransform (itself where it has
    // none).
    QTransform canvasToElementTransform() const;
    QPointF convertToElement(const QPointF& canvasPoint, int32_t timeInMS) const;
    QPointF canvasPosition() const;
    double canvasRotation() const;
    QPointF scaleOnCanvas() const;
    double netRotation() const;
    double netRotationAtTimeInMS(int32_t timeInMS) const;
    QPointF netScale() const;
    QPointF netScaleAtTimeInMS(int32_t timeInMS) const;

protected:
    ZLElement();
    // An element whose identifier is known as it is made (one read from a record): no new one is
    // drawn and formatted for it first.
    explicit ZLElement(QString identifier);
    // Second step of making an element, once it is owned by a shared_ptr: makes the live layer.
    // Subclasses that override it call the base first.
    virtual void init();
    // Second step of reading an element from a keyed archive: makes the live layer and reads
    // the element's keys. Subclasses that override it call the base first.
    virtual void initWithCoder(const platform::KeyedDecoder& coder);

    template <class T>
    static std::shared_ptr<T> initialized(std::shared_ptr<T> element)
    {
        static_cast<ZLElement*>(element.get())->init();
        return element;
    }
    template <class T>
    static std::shared_ptr<T> initializedWithCoder(std::shared_ptr<T> element, const platform::KeyedDecoder& coder)
    {
        static_cast<ZLElement*>(element.get())->initWithCoder(coder);
        return element;
    }

    // Registers `inverse` on the project's undo manager with this element as target; it runs
    // only while the element is alive. Nothing without a project, not even the making of the
    // function object (elements read from a file have none yet).
    template <class Inverse>
    void registerUndo(Inverse&& inverse)
    {
        if (!m_project.expired())
            registerUndoFunction(std::function<void(ZLElement&)>(std::forward<Inverse>(inverse)));
    }
    void registerUndoFunction(std::function<void(ZLElement&)> inverse);
    void markViewLayerDirty();
    void storeNameDirectly(const std::optional<QString>& name);

private:
    // Inserts whatever the class type; the undo of a removal restores a Button's child this way.
    void insertSubelementRegardlessOfClassType(const ElementPtr& child, uint64_t index);
    void insertSubelementsRegardlessOfClassType(const std::vector<std::pair<ElementPtr, uint64_t>>& children);
    // True when the children can go in with one pass (see insertSubelements).
    bool insertsInOnePass(const std::vector<std::pair<ElementPtr, uint64_t>>& children) const;
    // Whether a move's names are checked: a move made afresh is; the undo or redo of a move made
    // in one pass finds the names as that move left them (whatever changed them since was undone
    // first), so only the places are.
    enum class NameCheck { made, skipped };
    // The project in which `moves` is a plain move of children (see moveSubelements), or null.
    static std::shared_ptr<ZLProject> projectMovingInOnePass(const ZLElementMoves& moves, NameCheck check = NameCheck::made);
    // True when every arriving child is an element that neither is nor holds its new parent.
    static bool movesEachOutsideItself(const ZLElementMoves& moves);
    // The undo, or redo, of a move made in one pass: in one pass again where the places fit,
    // else as moveSubelements makes it.
    static void moveSubelementsBack(const ZLElementMoves& moves);
    // The move in one pass, in `project`, which projectMovingInOnePass found for `moves`.
    static void makeMovesInOnePass(const ZLElementMoves& moves, ZLProject& project);
    // True when the element and its descendants are listed by `project` and each bears a
    // name, trimmed, that no other element of the tree bears: a move leaves them as they are.
    bool keepsNamesAndListingWhenMoved(const ZLProject& project, const ZLElementNameIndex& names) const;
    // True when the element stores a name (trimmed) and `names` counts it alone under it.
    bool bearsItsNameAlone(const ZLElementNameIndex& names) const;
    // The two halves of a move in one pass: the children at their places leave this element
    // (their live layers added to `layers` to be taken out), and the children arrive at their
    // places.
    void letChildrenGo(const std::vector<std::pair<ElementPtr, uint64_t>>& children, std::vector<std::shared_ptr<platform::Layer>>& layers);
    void takeChildren(const std::vector<std::pair<ElementPtr, uint64_t>>& children);
    // Stores both as they are and registers the same call with the values held before: the
    // undo of an anchor point change.
    void storeAnchorPointAndPosition(const QPointF& anchorPoint, const QPointF& position);
    void applyName(const std::optional<QString>& name);
    void updateNameToBeUnique();
    // The same for an element outside the project: named against `project`'s tree.
    void updateNamesToBeUniqueIn(const ZLProject& project);
    // The copy made by elementByDuplicatingElement before it joins the source's project: no
    // element of it belongs to a project.
    static std::shared_ptr<ZLElement> copyOutsideProject(const std::shared_ptr<ZLElement>& source);
    static void announceMasksOfCopiesWithChildren(const ElementPtr& copy, ZLProject& project);
    // The changes of setHidden and setLocked made to this element, its subtree and (when
    // showing) its ancestors, each changed element added to `changed` after those it changed.
    // Those whose layers change with it (see isHiddenByParent) are added to `redrawn`.
    void collectHiddenChange(bool hidden, std::vector<ElementPtr>& changed, std::vector<ElementPtr>& redrawn, bool parentChanges = false);
    void collectLockChange(bool locked, std::vector<ElementPtr>& changed);
    void unHideRecursivelyUp(std::vector<ElementPtr>& changed, std::vector<ElementPtr>& redrawn);
    // Whether, when hidden, this element's layer alone hides everything below it.
    bool layerAloneHidesSubtree() const;
    void unlockRecursivelyUp();
    // Stores the name and tells the project, which keeps an index of the names in its tree.
    void storeName(const std::optional<QString>& name);
    // This element's position in `siblings`, its parent's list; -1 when that list lacks it.
    int32_t placeAmong(const std::vector<ElementPtr>& siblings) const;
    // Gives each child from `first` on its position in the list.
    void renumberSubelementsFrom(std::size_t first);
    // Puts `children` (ascending final indexes, none of them listed yet) into the list in one pass.
    void mergeIntoSubelements(const std::vector<std::pair<ElementPtr, uint64_t>>& children);
    // Takes `children` (ascending present indexes) out of the list in one pass.
    void dropFromSubelements(const std::vector<std::pair<ElementPtr, uint64_t>>& children);
    void appendElementAndAllDescendants(std::vector<ElementPtr>& list, bool includingMasks) const;
    void appendReversedElementAndAllDescendants(std::vector<ElementPtr>& list) const;
    QStringList childIdentifiers() const;

    bool m_hidden = false;
    bool m_scalesLocked = false;
    bool m_locked = false;
    bool m_expanded = false;
    std::optional<QString> m_name = QStringLiteral("Untitled");
    double m_zRotation = 0.0;
    double m_opacity = 1.0;
    std::optional<platform::Color> m_backgroundColor;
    int64_t m_classType = ZLElementClassTypeDefault;
    QString m_customClassType;
    QString m_identifier;
    std::weak_ptr<ZLProject> m_project;
    const ZLProject* m_listingProject = nullptr;
    std::weak_ptr<ZLElementTimelines> m_timelines;
    std::shared_ptr<ZLLayer> m_viewLayer;
    std::shared_ptr<ZLImageElement> m_mask;
    std::vector<ElementPtr> m_subelements;
    std::weak_ptr<ZLElement> m_parentElement;
    // Where m_parentElement points, to compare with without locking it; trusted only while that
    // link has not expired.
    const ZLElement* m_parentAddress = nullptr;
    // The position in the list of the parent that last renumbered this element; index() checks it
    // against that list before trusting it.
    std::size_t m_indexInParent = 0;
    QPointF m_position{0.0, 0.0};
    QPointF m_scale{1.0, 1.0};
    QPointF m_anchorPoint{0.5, 0.5};
    QSizeF m_size{0.0, 0.0};
};
