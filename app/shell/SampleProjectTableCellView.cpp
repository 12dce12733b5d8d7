/*
 * Shows a sample project as a preview image beside its title; the setters keep the value for the
 * getters and update the label at once.
 */
#include "app/shell/SampleProjectTableCellView.h"

#include <QHBoxLayout>

SampleProjectTableCellView::SampleProjectTableCellView(QWidget* parent)
    : QWidget(parent)
    , m_titleLabel(new QLabel(this))
    , m_sampleImageView(new QLabel(this))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(6, 4, 6, 4);
    // 52 plus the margins of 4 above and below gives the table's row height of 60; other
    // proportions are stretched to the square.
    m_sampleImageView->setFixedSize(52, 52);
    m_sampleImageView->setScaledContents(true);
    m_titleLabel->setTextFormat(Qt::PlainText);
    layout->addWidget(m_sampleImageView);
    layout->addWidget(m_titleLabel, 1);
    // Presses go to the table, which reports the clicked cell.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void SampleProjectTableCellView::setTitle(const QString& title)
{
    m_title = title;
    m_titleLabel->setText(title);
}

void SampleProjectTableCellView::setImage(const QImage& image)
{
    m_image = image;
    m_sampleImageView->setPixmap(QPixmap::fromImage(image));
}
