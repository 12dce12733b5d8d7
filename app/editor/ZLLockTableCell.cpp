/*
 * Centres a lock button that takes no keyboard focus in the cell, and sets it from the locked
 * state of the element given, which the cell holds weakly.
 */
#include "app/editor/ZLLockTableCell.h"

#include "kit/model/ZLElement.h"

#include <QHBoxLayout>

ZLLockTableCell::ZLLockTableCell(QWidget* parent)
    : QWidget(parent)
    , m_lockButton(new ZLLockButton(this))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_lockButton->setObjectName(QStringLiteral("lockButton"));
    m_lockButton->setFocusPolicy(Qt::NoFocus);
    m_lockButton->setFixedSize(20, 20);
    layout->addWidget(m_lockButton, 0, Qt::AlignCenter);
}

void ZLLockTableCell::setRepresentedElement(const std::shared_ptr<ZLElement>& element)
{
    m_representedElement = element;
    // With null the button keeps its last look.
    if (element)
        m_lockButton->setLocked(element->locked());
}
