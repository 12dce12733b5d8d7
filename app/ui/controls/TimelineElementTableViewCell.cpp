/*
 * Fills one timeline label row from an element it holds only weakly, so the row never keeps that
 * element alive. Setting an element and changing the background style both end in
 * refreshAppearance, where the colours come from the selection of the parent row, not from the
 * stored style. Clicks on the share button pass through exportCode to the delegate, if there is
 * one.
 */
#include "app/ui/controls/TimelineElementTableViewCell.h"

#include "app/ui/controls/ZLElementRowAppearance.h"
#include "app/ui/theme/ZLDThemeManager.h"
#include "kit/model/ZLElement.h"

#include <QHBoxLayout>

TimelineElementTableViewCell::TimelineElementTableViewCell(QWidget* parent)
    : QWidget(parent)
    , m_itemImage(new QLabel(this))
    , m_layerName(new QLineEdit(this))
    , m_shareButton(new QToolButton(this))
{
    QHBoxLayout* layout = ZLElementRowAppearance::layOutCell(*this, *m_itemImage, *m_layerName);
    m_layerName->setReadOnly(true);
    m_shareButton->setAutoRaise(true);
    m_shareButton->setPopupMode(QToolButton::InstantPopup);
    m_shareButton->setIcon(QIcon(QPixmap::fromImage(ZLDThemeManager::currentTheme()->shareIMG())));
    m_shareButton->setFixedSize(20, 20);
    m_shareButton->hide();
    layout->addWidget(m_shareButton);
    connect(m_shareButton, &QToolButton::clicked, this, [this] { exportCode(); });
}

void TimelineElementTableViewCell::setRepresentedElement(const std::shared_ptr<ZLElement>& element)
{
    // A null element replaces the stored one, but the early return leaves the widgets as they are.
    m_representedElement = element;
    if (!element)
        return;
    m_layerName->setText(element->name());
    refreshAppearance();
    ZLElementRowAppearance::applyLockedOpacity(*this, element->locked());
    setExportButtonVisible(false);
}

void TimelineElementTableViewCell::setExportButtonVisible(bool visible)
{
    m_exportButtonVisible = visible;
    m_shareButton->setHidden(!visible);
    updateGeometry();
}

void TimelineElementTableViewCell::setBackgroundStyle(ZLDBackgroundStyle style)
{
    m_backgroundStyle = style;
    refreshAppearance();
}

void TimelineElementTableViewCell::refreshAppearance()
{
    // Changes nothing while the element is gone or the cell's parent is not a ZLTableRowView, so a
    // cell filled before it enters a row needs a later call.
    ZLElementRowAppearance::refreshCell(*this, m_representedElement.lock(), *m_layerName, *m_itemImage);
}

void TimelineElementTableViewCell::exportCode()
{
    if (TimelineElementTableViewCellDelegate* delegate = m_delegate.get())
        delegate->didClickExportButtonOn(this);
}
