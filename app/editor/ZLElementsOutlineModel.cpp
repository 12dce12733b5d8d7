#include "app/editor/ZLElementsOutlineModel.h"

#include "kit/model/ZLCanvasElement.h"
#include "kit/model/ZLElement.h"
#include "kit/model/ZLProject.h"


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

const ZLElement* ZLElementsOutlineModel::outlineParent(const ZLElement* item) const
{
    if (item)
        return item;
    const std::shared_ptr<ZLProject> model = project();
    return model && model->canvas() ? model->canvas().get() : nullptr;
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
    // The outline lists children front to back: row 0 is the last child. Read in place, since
    // the view asks for indexes all the time.
    const ZLElement* item = outlineParent(parentItem(parent));
    const std::size_t count = item ? item->subelementCount() : 0;
    if (std::size_t(row) >= count)
        return QModelIndex();
    return createIndex(row, column, item->subelementAt(count - 1 - std::size_t(row)).get());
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
    const ZLElement* item = outlineParent(parentItem(parent));
    return item ? int(item->subelementCount()) : 0;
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
