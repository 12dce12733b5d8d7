/*
 * Passes clicks on its two buttons to a delegate together with the cell itself, so that one
 * delegate can serve many rows and tell which was clicked.
 */
#include "app/shell/export/ShareAnimationCellView.h"

#include <QHBoxLayout>

ShareAnimationCellView::ShareAnimationCellView(QWidget* parent)
    : QWidget(parent)
    , m_pngButton(new QPushButton(QStringLiteral("PNG"), this))
    , m_movButton(new QPushButton(QStringLiteral("Mov"), this))
{
    setObjectName(QStringLiteral("Column_2"));
    m_pngButton->setObjectName(QStringLiteral("pngButton"));
    m_movButton->setObjectName(QStringLiteral("movButton"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 0, 2, 0);
    layout->addWidget(m_pngButton);
    layout->addWidget(m_movButton);
    connect(m_pngButton, &QPushButton::clicked, this, &ShareAnimationCellView::exportPNGClicked);
    connect(m_movButton, &QPushButton::clicked, this, &ShareAnimationCellView::exportMovClicked);
}

void ShareAnimationCellView::exportPNGClicked()
{
    // The delegate is held weakly and may be unset or gone; the click is then dropped.
    if (auto* delegate = m_delegate.get())
        delegate->shareAnimationCellViewDidClickPNG(this);
}

void ShareAnimationCellView::exportMovClicked()
{
    // Fetched once, so the pointer that was checked is the one called.
    if (auto* delegate = m_delegate.get())
        delegate->shareAnimationCellViewDidClickMov(this);
}
