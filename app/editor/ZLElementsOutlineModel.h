#pragma once
// The element tree as the layer outline shows it: the canvas's children, front-most first (outline
// row i of a parent is model index count - 1 - i), each group with its own children below it;
// masks have no rows. Column 0 holds the visibility cell, 1 the lock cell, 2 the name (editable;
// the row's element cell shows it with the type icon and the mask button). Items are the elements
// themselves; the canvas is the root and has no row.
#include <QAbstractItemModel>
#include <memory>
#include <vector>

class ZLElement;
class ZLProject;

class ZLElementsOutlineModel : public QAbstractItemModel {
    Q_OBJECT
public:
    enum Column { VisibilityColumn = 0, LockColumn = 1, NameColumn = 2 };

    explicit ZLElementsOutlineModel(QObject* parent = nullptr);

    void setProject(const std::shared_ptr<ZLProject>& project);
    std::shared_ptr<ZLProject> project() const { return m_project.lock(); }
    // Rebuilds every row from the model.
    void reload();

    // The element of an index (null for the root or an invalid index) and the index of an
    // element's row in `column` (invalid for the canvas, masks and elements of another tree).
    std::shared_ptr<ZLElement> elementForIndex(const QModelIndex& index) const;
    QModelIndex indexForElement(const ZLElement* element, int column = NameColumn) const;
    // The element whose children an item's rows list: the item itself, or the canvas for null.
    const ZLElement* outlineParent(const ZLElement* item) const;

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    // Renaming: the name becomes one that no other element bears (undoable).
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    Qt::DropActions supportedDropActions() const override { return Qt::MoveAction | Qt::CopyAction; }
    Qt::DropActions supportedDragActions() const override { return Qt::MoveAction | Qt::CopyAction; }

private:
    ZLElement* parentItem(const QModelIndex& index) const;
    std::weak_ptr<ZLProject> m_project;
};
