/*
 * Paints one selectable picture tile and reports clicks on it. setImageSet keeps only a weak
 * reference to the set and updates the label, setSelected stores a flag, and both request a
 * repaint. paintEvent then locks the reference and draws card, frame, picture and badge in that
 * order, so later layers cover earlier ones. The static helpers hold the fitting arithmetic and
 * the choice of badge, and need no tile.
 */
#include "app/inspector/ZLImagePickerCellView.h"

#include "app/ui/support/ZLDImage.h"
#include "kit/assets/ImageSet.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

ZLImagePickerCellView::ZLImagePickerCellView(QWidget* parent)
    : QWidget(parent)
{
    setFixedSize(tileSide, tileSide);
    m_label = new QLabel(this);
    m_label->setAlignment(Qt::AlignCenter);
    m_label->setGeometry(5, 82, 90, 14);
    QFont font = m_label->font();
    font.setPointSize(8);
    m_label->setFont(font);
}

// Made on the first call and recognised by pointer identity, not by content. The static reference
// keeps the entry alive, so a tile's weak reference to it does not expire. Its image is null,
// which is why paintEvent draws a named picture for it instead.
const std::shared_ptr<ImageSet>& ZLImagePickerCellView::removeMaskImageSet()
{
    static const std::shared_ptr<ImageSet> entry =
        std::make_shared<ImageSet>(QImage(), ImageSet::Scale::x1, ImageSet::Format::png);
    return entry;
}

// For the 100-point tile the inner side is 80. A 160 x 40 picture has ratios 2 and 0.5, so it is
// divided by 2 to 80 x 20 and placed at (10, 40). Pictures smaller than the inner square are
// enlarged the same way. Only the size of rect enters the origin, so rect is expected to start at
// (0, 0).
QRectF ZLImagePickerCellView::viewRectForDirtyRect(const QRectF& rect, const QSizeF& imageSize)
{
    const QRectF inner = rect.adjusted(10, 10, -10, -10);
    const float widthRatio = float(imageSize.width()) / float(inner.width());
    const float heightRatio = float(imageSize.height()) / float(inner.height());
    // std::max answers its first argument when the comparison involves NaN, so a NaN width ratio
    // has to be tested apart, while a NaN height ratio already loses to the width.
    const float s = std::isnan(widthRatio) ? heightRatio : std::max(widthRatio, heightRatio);
    const QSizeF fitted(imageSize.width() / double(s), imageSize.height() / double(s));
    return QRectF(QPointF((rect.width() - fitted.width()) * 0.5, (rect.height() - fitted.height()) * 0.5), fitted);
}

QString ZLImagePickerCellView::overlayImageNameForImageSet(const ImageSet& imageSet)
{
    // The largest scale wins: a set with both 3x and 2x artwork is badged "3x".
    if (imageSet.has3XArtwork())
        return QStringLiteral("3x");
    if (imageSet.has2XArtwork())
        return QStringLiteral("2x");
    return QStringLiteral("1x");
}

void ZLImagePickerCellView::setSelected(bool selected)
{
    m_selected = selected;
    update();
}

void ZLImagePickerCellView::setImageSet(const std::shared_ptr<ImageSet>& imageSet)
{
    m_imageSet = imageSet;
    const bool removeMask = imageSet && imageSet == removeMaskImageSet();
    m_label->setText(removeMask ? QStringLiteral("Remove Mask") : (imageSet ? imageSet->name() : QString()));
    update();
}

void ZLImagePickerCellView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF square(0, 0, tileSide, tileSide);
    QPainterPath card;
    card.addRoundedRect(square.adjusted(5, 5, -5, -5), 5, 5);
    painter.fillPath(card, Qt::white);
    if (m_selected) {
        QPainterPath frame;
        frame.addRoundedRect(square.adjusted(3, 3, -3, -3), 5, 5);
        painter.strokePath(frame, QPen(QColor::fromRgbF(0.56f, 0.76f, 0.95f, 1.0f), 3));
    }
    // Locked once, so the set stays alive for the whole paint. With no set, or one already
    // released, only the card and the selection frame are drawn.
    const std::shared_ptr<ImageSet> set = imageSet();
    if (!set)
        return;
    const bool removeMask = set == removeMaskImageSet();
    const QImage image = removeMask ? ZLDImage::imageNamed(QStringLiteral("mask_button_off")) : set->cgImage();
    if (!image.isNull())
        painter.drawImage(viewRectForDirtyRect(square, QSizeF(image.size())), image);
    if (!removeMask) {
        const QImage badge = ZLDImage::imageNamed(overlayImageNameForImageSet(*set));
        // The corner of greatest x and y in unflipped coordinates is the top right on screen.
        if (!badge.isNull())
            painter.drawImage(QRectF(80, 0, 20, 20), badge);
    }
}

void ZLImagePickerCellView::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    // Calling an empty std::function throws, so a tile without an action just takes the click.
    if (m_action)
        m_action(this);
}
