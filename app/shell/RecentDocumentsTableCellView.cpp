/*
 * Lays out one recent document as an image spanning two text lines, the title above the folder.
 * The setters keep the full values for the getters, while the labels may show less.
 */
#include "app/shell/RecentDocumentsTableCellView.h"

#include <QFileInfo>
#include <QGridLayout>

RecentDocumentsTableCellView::RecentDocumentsTableCellView(QWidget* parent)
    : QWidget(parent)
    , m_documentImageView(new QLabel(this))
    , m_documentTitleLabel(new QLabel(this))
    , m_documentURLLabel(new ZLElidingLabel(this))
{
    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(6, 4, 6, 4);
    // With the margins of 4 above and below, 52 fills a row of 60 exactly. Scaled contents stretch
    // the image to this square whatever its proportions.
    m_documentImageView->setFixedSize(52, 52);
    m_documentImageView->setScaledContents(true);
    for (QLabel* label : {m_documentTitleLabel, static_cast<QLabel*>(m_documentURLLabel)})
        label->setTextFormat(Qt::PlainText);
    QFont small = m_documentURLLabel->font();
    // A 10-point font becomes 8.5 points.
    small.setPointSizeF(small.pointSizeF() * 0.85);
    m_documentURLLabel->setFont(small);
    m_documentURLLabel->setTextInteractionFlags(Qt::NoTextInteraction);
    m_documentURLLabel->setElideMode(Qt::ElideMiddle);
    layout->addWidget(m_documentImageView, 0, 0, 2, 1);
    layout->addWidget(m_documentTitleLabel, 0, 1);
    layout->addWidget(m_documentURLLabel, 1, 1);
    // Applies the normal text colour at once, since the member's default value alone does not
    // touch the palettes.
    setBackgroundStyle(ZLDBackgroundStyle::Normal);
}

void RecentDocumentsTableCellView::setThumbnail(const QImage& thumbnail)
{
    m_thumbnail = thumbnail;
    m_documentImageView->setPixmap(QPixmap::fromImage(thumbnail));
}

void RecentDocumentsTableCellView::setTitle(const QString& title)
{
    m_title = title;
    m_documentTitleLabel->setText(title);
}

void RecentDocumentsTableCellView::setUrl(const QString& path)
{
    m_url = path;
    // For "/films/Trip.ext" the label gets "/films", while url() still returns the whole path.
    m_documentURLLabel->setFullText(QFileInfo(path).path());
}

void RecentDocumentsTableCellView::setBackgroundStyle(ZLDBackgroundStyle style)
{
    m_backgroundStyle = style;
    const QColor color = style == ZLDBackgroundStyle::Emphasized ? Qt::white : Qt::black;
    for (QLabel* label : {m_documentTitleLabel, static_cast<QLabel*>(m_documentURLLabel)}) {
        // Changes a copy of the label's palette, so its other colours stay as they were.
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, color);
        label->setPalette(palette);
    }
}
