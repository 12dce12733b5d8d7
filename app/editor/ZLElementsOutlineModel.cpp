#include "app/editor/ZLElementsOutlineModel.h"

#include "kit/model/ZLCanvasElement.h"
#include "kit/model/ZLElement.h"
#include "kit/model/ZLProject.h"

#include <algorithm>

ZLElementsOutlineModel::ZLElementsOutlineModel(QObject* parent)
    : QAbstractItemModel(parent)
{
}

void ZLElementsOutlineModel::setProject(const std::shared_ptr<ZLProject>& project)
{
    beginResetModel();
    m_project = project;
    endResetModel();
}

void ZLElementsOutlineModel::reload()
{
    beginResetModel();
    endResetModel();
}

std::vector<std::shared_ptr<ZLElement>> ZLElementsOutlineModel::outlineChildren(const ZLElement* item) const
{
    std::vector<std::shared_ptr<ZLElement>> children;
    const std::shared_ptr<ZLProject> model = project();
    if (!item && model && model->canvas())
        children = model->canvas()->subelements();
    else if (item)
        children = item->subelements();
    std::reverse(children.begin(), children.end());
    return children;
}

std::shared_ptr<ZLElement> ZLElementsOutlineModel::elementForIndex(const QModelIndex& index) const
{
    if (!index.isValid())
        return nullptr;
    ZLElement* element = static_cast<ZLElement*>(index.internalPointer());
    return element ? element->shared_from_this() : nullptr;
}

ZLElement* ZLElementsOutlineModel::parentItem(const QModelIndex& index) const
{
    return index.isValid() ? static_cast<ZLElement*>(index.internalPointer()) : nullptr;
}

QModelIndex ZLElementsOutlineModel::indexForElement(const ZLElement* element, int column) const
{
    const std::shared_ptr<ZLProject> model = project();
    if (!element || !model || element->isCanvas() || element->isMask())
        return QModelIndex();
    const std::shared_ptr<ZLElement> parent = element->parentElement();
    if (!parent || parent->project() != model)
        return QModelIndex();
    const int count = int(parent->subelementCount());
    const int row = count - 1 - element->index();
    if (row < 0 || row >= count)
        return QModelIndex();
    return createIndex(row, column, const_cast<ZLElement*>(element));
}

QModelIndex ZLElementsOutlineModel::index(int row, int column, const QModelIndex& parent) const
{
    if (column < 0 || column > NameColumn || row < 0)
        return QModelIndex();
    const std::vector<std::shared_ptr<ZLElement>> children = outlineChildren(parentItem(parent));
    if (row >= int(children.size()))
        return QModelIndex();
    return createIndex(row, column, children[std::size_t(row)].get());
}

QModelIndex ZLElementsOutlineModel::parent(const QModelIndex& child) const
{
    const ZLElement* element = parentItem(child);
    const std::shared_ptr<ZLElement> parent = element ? element->parentElement() : nullptr;
    if (!parent || parent->isCanvas())
        return QModelIndex();
    return indexForElement(parent.get(), 0);
}

int ZLElementsOutlineModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid() && parent.column() != 0 && parent.column() != NameColumn)
        return 0;
    // Counted without copying the child list: the view asks for counts all the time.
    const ZLElement* item = parentItem(parent);
    const std::shared_ptr<ZLProject> model = project();
    if (!item)
        return model && model->canvas() ? int(model->canvas()->subelementCount()) : 0;
    return int(item->subelementCount());
}

int ZLElementsOutlineModel::columnCount(const QModelIndex&) const { return 3; }

QVariant ZLElementsOutlineModel::data(const QModelIndex& index, int role) const
{
    const ZLElement* element = parentItem(index);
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
