#include "app/editor/ZLElementsOutlineModel.h"

#include "kit/model/ZLCanvasElement.h"
#include "kit/model/ZLElement.h"
#include "kit/model/ZLProject.h"

#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <algorithm>
#include <functional>

namespace {

// Small pictures drawn in code: an eye, a lock, and one mark per element kind.
QIcon drawnIcon(const std::function<void(QPainter&)>& draw)
{
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(2, 2);
    painter.setPen(QPen(QColor(90, 90, 90), 1.3));
    draw(painter);
    painter.end();
    pixmap.setDevicePixelRatio(2);
    return QIcon(pixmap);
}

const QIcon& eyeIcon(bool open)
{
    static const QIcon shown = drawnIcon([](QPainter& p) {
        p.drawEllipse(QRectF(2, 5, 12, 6));
        p.setBrush(QColor(90, 90, 90));
        p.drawEllipse(QPointF(8, 8), 1.8, 1.8);
    });
    static const QIcon hidden = drawnIcon([](QPainter& p) { p.drawArc(QRectF(2, 4, 12, 6), 200 * 16, 140 * 16); });
    return open ? shown : hidden;
}

const QIcon& lockIcon(bool locked)
{
    static const QIcon closed = drawnIcon([](QPainter& p) {
        p.drawArc(QRectF(5, 2, 6, 7), 0, 180 * 16);
        p.setBrush(QColor(90, 90, 90));
        p.drawRect(QRectF(4, 7, 8, 6));
    });
    static const QIcon open = drawnIcon([](QPainter&) {});
    return locked ? closed : open;
}

} // namespace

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
    const int count = int(parent->subelements().size());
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
    return int(outlineChildren(parentItem(parent)).size());
}

int ZLElementsOutlineModel::columnCount(const QModelIndex&) const { return 3; }

QVariant ZLElementsOutlineModel::data(const QModelIndex& index, int role) const
{
    const ZLElement* element = parentItem(index);
    if (!element)
        return QVariant();
    switch (index.column()) {
    case VisibilityColumn:
        if (role == Qt::DecorationRole)
            return eyeIcon(!element->hidden());
        if (role == Qt::ToolTipRole)
            return element->hidden() ? QStringLiteral("Show") : QStringLiteral("Hide");
        break;
    case LockColumn:
        if (role == Qt::DecorationRole)
            return lockIcon(element->locked());
        if (role == Qt::ToolTipRole)
            return element->locked() ? QStringLiteral("Unlock") : QStringLiteral("Lock");
        break;
    case NameColumn:
        if (role == Qt::DisplayRole || role == Qt::EditRole)
            return element->name();
        break;
    default:
        break;
    }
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
