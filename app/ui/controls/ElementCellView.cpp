/*
 * Shows one element as a row and passes mask button clicks to the delegate. The element is held
 * weakly, so a row does not keep it alive, and each refresh locks it anew. Filling the row and
 * changing its background style both go through refreshAppearance, which leaves the drawing to the
 * shared row helpers.
 */
#include "app/ui/controls/ElementCellView.h"

#include "app/ui/controls/ZLElementRowAppearance.h"
#include "app/ui/support/ZLDFieldEdits.h"
#include "kit/model/ZLElement.h"
#include "kit/model/ZLImageElement.h"

#include <QLayout>
#include <QToolButton>

ElementCellView::ElementCellView(QWidget* parent)
    : QWidget(parent)
    , m_itemImage(new QLabel(this))
    , m_layerName(new QLineEdit(this))
{
    ZLElementRowAppearance::layOutCell(*this, *m_itemImage, *m_layerName);
    ZLDFieldEdits::revertOnEscape(*m_layerName);
    auto* button = new QToolButton(this);
    button->setAutoRaise(true);
    setMaskButton(button);
}

void ElementCellView::setMaskButton(QAbstractButton* button)
{
    // Setting the same button again must stop here, or the next step would delete the button being
    // installed.
    if (m_maskButton == button)
        return;
    delete m_maskButton;
    m_maskButton = button;
    if (!button)
        return;
    button->setParent(this);
    button->setFixedSize(20, 20);
    layout()->addWidget(button);
    // Stays hidden until setRepresentedElement finds a mask, so a button replaced later needs the
    // element set again to appear.
    button->hide();
    connect(button, &QAbstractButton::clicked, this, [this] { selectedMaskButton(); });
}

void ElementCellView::setRepresentedElement(const std::shared_ptr<ZLElement>& element)
{
    m_representedElement = element;
    if (!element)
        return;
    m_layerName->setText(element->name());
    m_layerName->setReadOnly(false);
    refreshAppearance();
    ZLElementRowAppearance::applyLockedOpacity(*this, element->locked());
    if (!m_maskButton)
        return;
    if (const auto mask = element->mask()) {
        m_maskButton->show();
        m_maskButton->setProperty("maskState", QVariant::fromValue<quint64>(mask->hidden() ? 2 : 1));
    } else {
        m_maskButton->hide();
    }
}

void ElementCellView::setBackgroundStyle(ZLDBackgroundStyle style)
{
    m_backgroundStyle = style;
    refreshAppearance();
}

void ElementCellView::refreshAppearance()
{
    // The mask button is repainted only when refreshCell returns true.
    if (ZLElementRowAppearance::refreshCell(*this, m_representedElement.lock(), *m_layerName, *m_itemImage) && m_maskButton)
        m_maskButton->update();
}

void ElementCellView::selectedMaskButton()
{
    if (ElementCellViewDelegate* delegate = m_delegate.get())
        delegate->didClickMaskButtonOn(this);
}
