#pragma once
// The element tree as the layer outline shows it: the canvas's children, front-most first (outline
// row i of a parent is model index count - 1 - i), each group with its own children below it;
// masks have no rows. Column 0 holds the visibility cell, 1 the lock cell, 2 the name (editable;
// the row's element cell shows it with the type icon and the mask button). A row's children hang
// below its column 0, although the view draws the tree in the name column. The canvas is the
// root and has no row.
//
// The model keeps its own copy of the tree's shape, so that it can announce each insertion and
// removal to the views before its rows change (the project reports them after the tree changed).
// The first changes of an event loop turn reach the rows at once; after that the project's tree
// callbacks only note which parents changed, and their rows are brought up to date once, when the
// event loop comes round or when this model is asked where an element's row is, however many
// children a command inserted or removed. A few runs of neighbouring rows that came
// or went are announced run by run; more (thousands of scattered rows) as one change of layout,
// which moves each of Qt's persistent indexes once; the rows of children moved between parents
// laid out together go over to their new parents, with the rows below them, and keep their
// persistent indexes. reload() copies the whole tree again.
#include <QAbstractItemModel>
#include <QHash>
#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_set>
#include <utility>
#include <vector>

class ZLElement;
class ZLProject;

class ZLElementsOutlineModel : public QAbstractItemModel {
    Q_OBJECT
public:
    enum Column { VisibilityColumn = 0, LockColumn = 1, NameColumn = 2 };

    explicit ZLElementsOutlineModel(QObject* parent = nullptr);
    ~ZLElementsOutlineModel() override;

    void setProject(const std::shared_ptr<ZLProject>& project);
    std::shared_ptr<ZLProject> project() const { return m_project.lock(); }
    // Rebuilds every row from the model.
    void reload();

    // The project inserted or removed a child of `parent`. Changes below elements that have no
    // rows are left out.
    void elementInserted(const std::shared_ptr<ZLElement>& parent, const std::shared_ptr<ZLElement>& child, uint64_t index);
    void elementRemoved(const std::shared_ptr<ZLElement>& parent, const std::shared_ptr<ZLElement>& child, uint64_t index);
    // Several children of `parent` inserted or removed in one change, each with its index, in the
    // order of the indexes: the rows follow as they would follow single changes told in turn
    // (insertions in that order, removals front-most first), once.
    using IndexedChildren = std::vector<std::pair<std::shared_ptr<ZLElement>, uint64_t>>;
    void elementsInserted(const std::shared_ptr<ZLElement>& parent, const IndexedChildren& children);
    void elementsRemoved(const std::shared_ptr<ZLElement>& parent, const IndexedChildren& children);
    // Children of the parents moved in one change of the tree: the rows of each parent follow
    // at once, with one announcement for the parent (none where its rows stay as they were); a
    // parent whose children only changed places keeps its rows, reordered in a change of layout.
    struct MovedChildren {
        std::shared_ptr<ZLElement> parent;
        bool reorderedOnly = false;
        // How many children arrived in the parent (0 for one they only left).
        std::size_t arrived = 0;
    };
    void childrenMoved(const std::vector<MovedChildren>& parents);
    // Brings the rows of every parent whose children changed up to date now.
    void bringRowsUpToDate();
    bool rowsOutOfDate() const { return !m_changedParents.empty(); }

    // The element of an index (null for the root or an invalid index) and the index of an
    // element's row in `column` (invalid for the canvas, masks and elements without a row); the
    // latter, and outlinePath(), bring the rows up to date first.
    std::shared_ptr<ZLElement> elementForIndex(const QModelIndex& index) const;
    QModelIndex indexForElement(const ZLElement* element, int column = NameColumn) const;
    // Where a row comes in the outline read top to bottom with every group open: rows of the same
    // model compare like their places in the outline. Empty for elements without a row.
    std::vector<int> outlinePath(const ZLElement* element) const;

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    bool hasChildren(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    // Renaming: the name becomes one that no other element bears (undoable).
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    Qt::DropActions supportedDropActions() const override { return Qt::MoveAction | Qt::CopyAction; }
    Qt::DropActions supportedDragActions() const override { return Qt::MoveAction | Qt::CopyAction; }

signals:
    // The rows are about to be brought up to date with changes of the tree, and have been.
    void rowsAboutToFollowTree();
    void rowsFollowedTree();

private:
    struct Node;
    struct Sweep;
    Node* nodeOf(const QModelIndex& index) const;
    Node* nodeOf(const ZLElement* element) const;
    QModelIndex indexOfNode(const Node* node, int column) const;
    std::unique_ptr<Node> makeNode(const std::shared_ptr<ZLElement>& element, Node* parent);
    void forgetNode(Node& node);
    // The first few changes of an event loop turn reach the rows at once (a single change moves
    // one row); the rest of the turn's changes only note their parents.
    static constexpr int kChangesFollowedAtOnce = 64;
    // Nor do the changes after those that brought this many rows up to date in the turn: a turn
    // of many changes to a parent of thousands of rows (each group of an undone ungroup moving
    // its children back) reconciles that parent once at the end, not once per change.
    static constexpr std::size_t kRowsFollowedAtOnce = 4096;
    // Whether the next change of the turn reaches the rows at once.
    bool followsAtOnce() const;
    // reconcileRows of a change that reaches the rows at once, counted against the turn's rows.
    void reconcileRowsAtOnce(Node& parentNode);
    // Runs of rows that came or went up to this many are announced one by one, in one parent and
    // in one following of the tree: each announcement goes through every persistent index of the
    // views, so the parents of a command that takes a few rows out of each of hundreds of groups
    // are laid out anew together, past the first few runs.
    static constexpr std::size_t kRunsAnnouncedOneByOne = 16;
    // True when the change left the rows of `parent` as its children are now, or noted them for
    // the end of the turn (or there are no rows); false when it moved the one row of `child`, or
    // found that row as it should be already (another change of the same turn brought it there).
    bool treeChanged(const std::shared_ptr<ZLElement>& parent, const std::shared_ptr<ZLElement>& child, uint64_t index, bool inserted);
    template <typename Iterator>
    void childrenChanged(const std::shared_ptr<ZLElement>& parent, Iterator first, Iterator last, bool inserted);
    // Whether the one change moves the one row of `child` (and leaves every other row as it is).
    static bool fitsOneRowInsert(const Node& parentNode, const std::shared_ptr<ZLElement>& child, uint64_t index);
    static bool fitsOneRowRemoval(const Node& parentNode, const std::shared_ptr<ZLElement>& child, uint64_t index);
    bool insertOneRow(Node& parentNode, const std::shared_ptr<ZLElement>& child, uint64_t index);
    bool removeOneRow(Node& parentNode, const std::shared_ptr<ZLElement>& child, uint64_t index);
    void noteChangedChildren(const std::shared_ptr<ZLElement>& parent);
    void scheduleEndOfTurn();
    // Runs `change` of the rows between rowsAboutToFollowTree() and rowsFollowedTree().
    void followTree(const std::function<void()>& change);
    // Hands the rows that went in the last following of the tree, and their elements, to the main
    // thread's release queue.
    void releaseGoneRows();
    // Brings the rows of `parentNode` up to date with its element's children.
    void reconcileRows(Node& parentNode);
    // The runs of rows of a parent that came or went, and whether its kept rows are in order
    // (not looked at past kRunsAnnouncedOneByOne runs: false then).
    struct RowChanges {
        std::size_t runs = 0;
        bool inOrder = true;
    };
    RowChanges rowChangesOf(const Node& parentNode) const;
    // reconcileRows with the changes found already.
    void reconcileRows(Node& parentNode, const RowChanges& changes);
    // reconcileRows of several parents, all in one change of layout where any needs one or
    // where `manyMoved` (more rows than are announced run by run moved between them).
    struct ChangedParent {
        Node* node;
        RowChanges changes;
    };
    void reconcileRowsOf(const std::vector<ChangedParent>& parents, bool manyMoved);
    // Whether reconcileRows brings the rows of `parentNode` up to date in a change of layout
    // (too many runs of rows came or went, or the kept rows changed order).
    bool needsRelayout(const Node& parentNode) const;
    // The runs of rows of `parentNode` that came or went (the count of those that came stops once
    // the total passes kRunsAnnouncedOneByOne).
    std::size_t runsCameOrWent(const Node& parentNode) const;
    // Whether the rows of `parentNode` show its element's children as they are.
    static bool rowsShowChildren(const Node& parentNode);
    // Whether the rows of `parentNode` whose elements are still its children show them in
    // their order (the runs of rows that came or went are then all that changed).
    bool keptRowsInOrder(const Node& parentNode) const;
    // Announces each run of rows that came or went.
    void sweepRows(Node& parentNode);
    void removeRowRun(Node& parentNode, Sweep& sweep, std::size_t count);
    void insertRowRun(Node& parentNode, Sweep& sweep, const std::vector<std::shared_ptr<ZLElement>>& children, std::size_t& next,
                      std::size_t count);
    // Announces the change as a change of layout: the parents noted during a following of the
    // tree are laid out together, in one change of layout, before the next run of rows announced
    // one by one or at its end (each change of layout goes through every persistent index of the
    // views).
    void relayoutRows(Node& parentNode);
    void relayoutRowsOf(const std::vector<Node*>& parentNodes);
    // The two halves of a change of layout of several parents: each keeps the rows of its
    // element's children, in their order, and lets the others go into `loose`; then each fills
    // the places left with the rows let go of children that moved to it (their rows below them
    // kept), or new rows.
    void keepRowsOfChildren(Node& parentNode, std::vector<std::unique_ptr<Node>>& loose);
    void fillRowsOfChildren(Node& parentNode, std::vector<std::unique_ptr<Node>>& loose);
    // Whether `node` is `ancestor` or lies below it.
    static bool liesWithin(const Node& node, const Node& ancestor);
    // Whether `element` has a row below `parentNode`.
    bool hasRowBelow(const ZLElement& element, const Node& parentNode) const;
    // The node of a parent whose children changed; null when it has none.
    Node* nodeOfChangedParent(const std::shared_ptr<ZLElement>& parent);
    // Whether `element` hangs below this model's canvas.
    bool isInTree(const ZLElement& element) const;
    void rebuild();

    std::weak_ptr<ZLProject> m_project;
    std::unique_ptr<Node> m_root;
    // Each row's node by its element; kept in a few blocks (open addressing), so that the rows of a
    // whole canvas come and go without an allocation and a free per row in the table.
    QHash<const ZLElement*, Node*> m_nodes;
    // Parents whose children changed since the rows were last brought up to date.
    std::vector<std::shared_ptr<ZLElement>> m_changedParents;
    std::unordered_set<const ZLElement*> m_changedParentSet;
    bool m_followingTree = false;
    bool m_endOfTurnScheduled = false;
    int m_changesFollowedThisTurn = 0;
    std::size_t m_rowsFollowedThisTurn = 0;
    // Runs of rows announced one by one in the present following of the tree.
    std::size_t m_runsAnnouncedThisFollowing = 0;
    // Rows that went in a change of layout: views may hold plain indexes of them until they lay
    // their rows out again. They go, with their elements, to the release queue at the next
    // following of the tree.
    std::vector<std::unique_ptr<Node>> m_goneRows;
    // Parents whose rows are laid out again at the end of the present following of the tree.
    std::vector<Node*> m_rowsToRelayout;
    // How many times every row was built again (reload).
    std::uint64_t m_rebuilds = 0;
};
