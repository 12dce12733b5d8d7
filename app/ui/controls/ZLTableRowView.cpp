/*
 * Paints a row's background from its selection state and dresses the disclosure button added to
 * it. The colour setters and setSelected store a value and schedule a repaint; paintEvent then
 * asks fillColor what to draw. The disclosure images work differently: didAddSubview copies them
 * into the button's icon when it is called, so the images and the selection need to be set before
 * that.
 */
#include "app/ui/controls/ZLTableRowView.h"

#include "app/ui/controls/ZLDBackgroundStyle.h"

#include <QPaintEvent>
#include <QPainter>

ZLTableRowView::ZLTableRowView(QWidget* parent)
    : QWidget(parent)
{
}

void ZLTableRowView::setSelectionColor(const std::optional<QColor>& color)
{
    m_selectionColor = color;
    update();
}

void ZLTableRowView::setUnselectionColor(const std::optional<QColor>& color)
{
    m_unselectionColor = color;
    update();
}

void ZLTableRowView::setDisclosureOpenImage(const QImage& image)
{
    m_disclosureOpenImage = image;
    update();
}

void ZLTableRowView::setDisclosureClosedImage(const QImage& image)
{
    m_disclosureClosedImage = image;
    update();
}

void ZLTableRowView::setSelected(bool selected)
{
    m_selected = selected;
    update();
    const ZLDBackgroundStyle style = selected ? ZLDBackgroundStyle::Emphasized : ZLDBackgroundStyle::Normal;
    // Only direct children that implement ZLDBackgroundStyleView are told. A cell added afterwards
    // gets its style at the next call.
    for (QObject* child : children()) {
        if (auto* cell = dynamic_cast<ZLDBackgroundStyleView*>(child))
            cell->setBackgroundStyle(style);
    }
}

void ZLTableRowView::addSubview(QWidget* subview)
{
    subview->setParent(this);
    didAddSubview(subview);
}

void ZLTableRowView::didAddSubview(QWidget* subview)
{
    auto* button = qobject_cast<QAbstractButton*>(subview);
    if (!button || (m_disclosureClosedImage.isNull() && m_disclosureOpenImage.isNull()))
        return;
    const QImage& collapsed = m_selected ? m_disclosureClosedImageSelected : m_disclosureClosedImage;
    const QImage& expanded = m_selected ? m_disclosureOpenImageSelected : m_disclosureOpenImage;
    QIcon icon;
    // Off and On are the button's checked states, so a checkable button swaps the two images
    // itself when toggled.
    icon.addPixmap(QPixmap::fromImage(collapsed), QIcon::Normal, QIcon::Off);
    icon.addPixmap(QPixmap::fromImage(expanded), QIcon::Normal, QIcon::On);
    button->setIcon(icon);
}

std::optional<QColor> ZLTableRowView::fillColor() const
{
    // No value and transparent mean different things to paintEvent. With only the unselection
    // colour set, a selected row yields transparent, which counts as a fill and so suppresses the
    // palette highlight.
    if (!m_selectionColor && !m_unselectionColor)
        return std::nullopt;
    // A row missing the colour of its state draws nothing of its own.
    const std::optional<QColor>& color = m_selected ? m_selectionColor : m_unselectionColor;
    return color.value_or(QColor(Qt::transparent));
}

void ZLTableRowView::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    if (const auto fill = fillColor()) {
        painter.fillRect(event->rect(), *fill);
        return;
    }
    if (m_selected)
        painter.fillRect(rect(), palette().color(QPalette::Highlight));
}
