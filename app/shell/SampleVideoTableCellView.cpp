/*
 * Shows a sample video as a play icon beside its title. The button is only a picture here: nothing
 * is connected to it, and the table handles the click.
 */
#include "app/shell/SampleVideoTableCellView.h"

#include "app/ui/support/ZLDImage.h"

#include <QHBoxLayout>

SampleVideoTableCellView::SampleVideoTableCellView(QWidget* parent)
    : QWidget(parent)
    , m_titleLabel(new QLabel(this))
    , m_clickButton(new QToolButton(this))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(6, 4, 6, 4);
    // Draws the button flat, without a raised frame while idle, so that just the icon shows.
    m_clickButton->setAutoRaise(true);
    m_clickButton->setIcon(QIcon(QPixmap::fromImage(ZLDImage::imageNamed(QStringLiteral("play")))));
    m_clickButton->setIconSize(QSize(30, 29));
    m_titleLabel->setTextFormat(Qt::PlainText);
    layout->addWidget(m_clickButton);
    layout->addWidget(m_titleLabel, 1);
    // Presses go to the table, which reports the clicked cell.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void SampleVideoTableCellView::setTitle(const QString& title)
{
    m_title = title;
    m_titleLabel->setText(title);
}
