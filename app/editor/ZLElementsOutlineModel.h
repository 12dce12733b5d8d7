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
// A callback for a single change moves one row. A callback that finds its parent changed by more
// (children inserted or removed together are reported one by one once all of them changed)
// brings all of that parent's rows up to date at once, announcing each run of neighbouring rows
// that came or went; the callbacks for the others then find their rows already there or gone.
// reload() copies the whole tree again.
#include <QAbstractItemModel>
#include <memory>
#include <unordered_map>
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

    // The project inserted `child` at model index `index` of `parent`, or removed it from there.
    // Changes below elements that have no rows are left out.
    void elementInserted(const std::shared_ptr<ZLElement>& parent, const std::shared_ptr<ZLElement>& child, uint64_t index);
    void elementRemoved(const std::shared_ptr<ZLElement>& parent, const std::shared_ptr<ZLElement>& child, uint64_t index);

    // The element of an index (null for the root or an invalid index) and the index of an
    // element's row in `column` (invalid for the canvas, masks and elements without a row).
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

private:
    struct Node;
    struct Sweep;
    Node* nodeOf(const QModelIndex& index) const;
    Node* nodeOf(const ZLElement* element) const;
    QModelIndex indexOfNode(const Node* node, int column) const;
    std::unique_ptr<Node> makeNode(const std::shared_ptr<ZLElement>& element, Node* parent);
    void forgetNode(const Node& node);
    // The single change the project reports, when it is all that changed below the parent.
    bool insertOneRow(Node& parentNode, const std::shared_ptr<ZLElement>& child, uint64_t index);
    bool removeOneRow(Node& parentNode, const std::shared_ptr<ZLElement>& child, uint64_t index);
    // Brings the rows of `parentNode` up to date with its element's children.
    void reconcileRows(Node& parentNode);
    void removeRowRun(Node& parentNode, Sweep& sweep, std::size_t count);
    void insertRowRun(Node& parentNode, Sweep& sweep, const std::vector<std::shared_ptr<ZLElement>>& children, std::size_t& next,
                      std::size_t count);
    // Whether `element` has a row below `parentNode`.
    bool hasRowBelow(const ZLElement& element, const Node& parentNode) const;
    // The node of a parent whose children changed; null when it has none.
    Node* nodeOfChangedParent(const std::shared_ptr<ZLElement>& parent);
    // Whether `element` hangs below this model's canvas.
    bool isInTree(const ZLElement& element) const;
    void rebuild();

    std::weak_ptr<ZLProject> m_project;
    std::unique_ptr<Node> m_root;
    std::unordered_map<const ZLElement*, Node*> m_nodes;
};
