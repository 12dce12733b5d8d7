#include "app/editor/ZLElementsOutlineModel.h"

#include "kit/model/ZLCanvasElement.h"
#include "kit/model/ZLElement.h"
#include "kit/model/ZLProject.h"

struct ZLElementsOutlineModel::Node {
    std::shared_ptr<ZLElement> element;
    Node* parent = nullptr;
    int row = 0;
    // The element's children in outline order: front-most (last in the model) first.
    std::vector<std::unique_ptr<Node>> rows;

    void renumberFrom(std::size_t first)
    {
        for (std::size_t i = first; i < rows.size(); ++i)
            rows[i]->row = int(i);
    }
};

ZLElementsOutlineModel::ZLElementsOutlineModel(QObject* parent)
    : QAbstractItemModel(parent)
{
}

ZLElementsOutlineModel::~ZLElementsOutlineModel() = default;

void ZLElementsOutlineModel::setProject(const std::shared_ptr<ZLProject>& project)
{
    beginResetModel();
    m_project = project;
    rebuild();
    endResetModel();
}

void ZLElementsOutlineModel::reload()
{
    beginResetModel();
    rebuild();
    endResetModel();
}

void ZLElementsOutlineModel::rebuild()
{
    m_nodes.clear();
    m_root.reset();
    const std::shared_ptr<ZLProject> model = project();
    if (model && model->canvas())
        m_root = makeNode(model->canvas(), nullptr);
}

std::unique_ptr<ZLElementsOutlineModel::Node> ZLElementsOutlineModel::makeNode(const std::shared_ptr<ZLElement>& element, Node* parent)
{
    auto node = std::make_unique<Node>();
    node->element = element;
    node->parent = parent;
    const std::size_t count = element->subelementCount();
    node->rows.reserve(count);
    for (std::size_t i = count; i-- > 0;) {
        node->rows.push_back(makeNode(element->subelementAt(i), node.get()));
        node->rows.back()->row = int(node->rows.size() - 1);
    }
    m_nodes[element.get()] = node.get();
    return node;
}

void ZLElementsOutlineModel::forgetNode(const Node& node)
{
    m_nodes.erase(node.element.get());
    for (const std::unique_ptr<Node>& child : node.rows)
        forgetNode(*child);
}

bool ZLElementsOutlineModel::isInTree(const ZLElement& element) const
{
    if (!m_root)
        return false;
    for (std::shared_ptr<ZLElement> up = element.parentElement(); up; up = up->parentElement()) {
        if (up == m_root->element)
            return true;
    }
    return &element == m_root->element.get();
}

ZLElementsOutlineModel::Node* ZLElementsOutlineModel::nodeOfChangedParent(const std::shared_ptr<ZLElement>& parent)
{
    Node* parentNode = nodeOf(parent.get());
    // A parent in the tree without a row means the rows missed a change: they are built again.
    if (!parentNode && parent && isInTree(*parent))
        reload();
    return parentNode;
}

void ZLElementsOutlineModel::elementInserted(const std::shared_ptr<ZLElement>& parent, const std::shared_ptr<ZLElement>& child,
                                             uint64_t index)
{
    Node* parentNode = nodeOfChangedParent(parent);
    if (!parentNode)
        return;
    // Children inserted in one pass are told of in the order of single insertions (front-most
    // last): the parent may hold those told of later already.
    const std::size_t count = parentNode->rows.size();
    const bool fits = child && index <= count && !nodeOf(child.get()) && parent->subelementCount() >= count + 1
                      && parent->subelementAt(std::size_t(index)) == child;
    if (!fits) {
        reload();
        return;
    }
    const int row = int(count - index);
    beginInsertRows(indexOfNode(parentNode, 0), row, row);
    parentNode->rows.insert(parentNode->rows.begin() + row, makeNode(child, parentNode));
    parentNode->renumberFrom(std::size_t(row));
    endInsertRows();
}

void ZLElementsOutlineModel::elementRemoved(const std::shared_ptr<ZLElement>& parent, const std::shared_ptr<ZLElement>& child,
                                            uint64_t index)
{
    Node* parentNode = nodeOfChangedParent(parent);
    if (!parentNode)
        return;
    const std::size_t count = parentNode->rows.size();
    if (!child || index >= count || parentNode->rows[count - 1 - std::size_t(index)]->element != child) {
        reload();
        return;
    }
    const int row = int(count - 1 - index);
    beginRemoveRows(indexOfNode(parentNode, 0), row, row);
    forgetNode(*parentNode->rows[std::size_t(row)]);
    parentNode->rows.erase(parentNode->rows.begin() + row);
    parentNode->renumberFrom(std::size_t(row));
    endRemoveRows();
}

ZLElementsOutlineModel::Node* ZLElementsOutlineModel::nodeOf(const QModelIndex& index) const
{
    return index.isValid() ? static_cast<Node*>(index.internalPointer()) : m_root.get();
}

ZLElementsOutlineModel::Node* ZLElementsOutlineModel::nodeOf(const ZLElement* element) const
{
    const auto found = element ? m_nodes.find(element) : m_nodes.end();
    return found == m_nodes.end() ? nullptr : found->second;
}

QModelIndex ZLElementsOutlineModel::indexOfNode(const Node* node, int column) const
{
    if (!node || node == m_root.get())
        return QModelIndex();
    return createIndex(node->row, column, const_cast<Node*>(node));
}

std::shared_ptr<ZLElement> ZLElementsOutlineModel::elementForIndex(const QModelIndex& index) const
{
    const Node* node = index.isValid() ? nodeOf(index) : nullptr;
    return node ? node->element : nullptr;
}

QModelIndex ZLElementsOutlineModel::indexForElement(const ZLElement* element, int column) const
{
    return indexOfNode(nodeOf(element), column);
}

std::vector<int> ZLElementsOutlineModel::outlinePath(const ZLElement* element) const
{
    std::vector<int> path;
    const Node* node = nodeOf(element);
    if (!node || node == m_root.get())
        return path;
    for (; node && node != m_root.get(); node = node->parent)
        path.push_back(node->row);
    std::reverse(path.begin(), path.end());
    return path;
}

QModelIndex ZLElementsOutlineModel::index(int row, int column, const QModelIndex& parent) const
{
    // Children hang below the first column of their parent's row, as parent() answers.
    if (column < 0 || column > NameColumn || row < 0 || (parent.isValid() && parent.column() != 0))
        return QModelIndex();
    const Node* node = nodeOf(parent);
    if (!node || std::size_t(row) >= node->rows.size())
        return QModelIndex();
    return createIndex(row, column, node->rows[std::size_t(row)].get());
}

QModelIndex ZLElementsOutlineModel::parent(const QModelIndex& child) const
{
    const Node* node = child.isValid() ? nodeOf(child) : nullptr;
    return node ? indexOfNode(node->parent, 0) : QModelIndex();
}

int ZLElementsOutlineModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid() && parent.column() != 0)
        return 0;
    const Node* node = nodeOf(parent);
    return node ? int(node->rows.size()) : 0;
}

int ZLElementsOutlineModel::columnCount(const QModelIndex&) const { return 3; }

bool ZLElementsOutlineModel::hasChildren(const QModelIndex& parent) const { return rowCount(parent) > 0; }

QVariant ZLElementsOutlineModel::data(const QModelIndex& index, int role) const
{
    const std::shared_ptr<ZLElement> element = elementForIndex(index);
    if (!element)
        return QVariant();
    // The visibility and lock columns show their cells' buttons only.
    if (index.column() == NameColumn && (role == Qt::DisplayRole || role == Qt::EditRole))
        return element->name();
    return QVariant();
}

bool ZLElementsOutlineModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    const std::shared_ptr<ZLElement> element = elementForIndex(index);
    const std::shared_ptr<ZLProject> model = project();
    if (!element || !model || role != Qt::EditRole || index.column() != NameColumn)
        return false;
    element->setName(model->uniqueElementNameWithBase(value.toString(), element.get()));
    emit dataChanged(index, index);
    return true;
}

Qt::ItemFlags ZLElementsOutlineModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags flags = Qt::ItemIsDropEnabled;
    if (!index.isValid())
        return flags;
    flags |= Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
    if (index.column() == NameColumn)
        flags |= Qt::ItemIsEditable;
    return flags;
}
