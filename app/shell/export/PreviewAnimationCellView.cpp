/*
 * Shows one animation as a rounded, bordered cell whose look depends on whether it is running. The
 * setters only store their values: updateLengthLabel() brings a new duration to the screen, and
 * updateAppearance() does so for a new running state. The latter picks the colours and image, and
 * paintEvent() then fills the outline with the chosen background.
 */
#include "app/shell/export/PreviewAnimationCellView.h"

#include "app/ui/support/ZLDImage.h"
#include "app/ui/theme/ZLDThemeManager.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QHelpEvent>
#include <QToolTip>
#include <initializer_list>

namespace {

constexpr double kBorderWidth = 2.0;
constexpr double kCornerRadius = 8.0;

QPixmap pixmapOf(const QString& imageName)
{
    return QPixmap::fromImage(ZLDImage::imageNamed(imageName));
}

} // namespace

PreviewAnimationCellView::PreviewAnimationCellView(QWidget* parent)
    : QWidget(parent)
    , m_nameLabel(new ZLElidingLabel(this))
    , m_lengthLabel(new QLabel(this))
    , m_playImageView(new QLabel(this))
{
    setObjectName(QStringLiteral("Column_1"));
    m_nameLabel->setObjectName(QStringLiteral("nameLabel"));
    m_lengthLabel->setObjectName(QStringLiteral("lengthLabel"));
    m_playImageView->setObjectName(QStringLiteral("playImageView"));
    // Clicks belong to the table, which reports them to the animations tab.
    for (QLabel* label : std::initializer_list<QLabel*>{m_nameLabel, m_lengthLabel, m_playImageView})
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 1, 8, 1);
    layout->addWidget(m_playImageView);
    layout->addWidget(m_nameLabel, 1);
    layout->addWidget(m_lengthLabel);
    m_borderColor = ZLDThemeManager::currentTheme()->animateSelectedColor();
    m_animationRunning = false;
    updateAppearance();
}

// The one-decimal form holds up to and including 99 seconds; above that the fraction is cut off,
// not rounded. So 1500 gives "1.5 s", 99000 gives "99.0 s" and 150900 gives "150 s".
QString PreviewAnimationCellView::lengthText(int64_t durationInMS)
{
    const double seconds = double(durationInMS) / 1000.0;
    if (seconds > 99.0)
        return QString::asprintf("%d s", int(seconds));
    return QString::asprintf("%.1f s", seconds);
}

void PreviewAnimationCellView::updateLengthLabel()
{
    m_lengthLabel->setText(lengthText(m_duration));
}

// Must be called after setAnimationRunning(), which repaints nothing. The name turns white while
// running because the cell is then filled with the colour the name has when idle.
void PreviewAnimationCellView::updateAppearance()
{
    const QColor animate = ZLDThemeManager::currentTheme()->animateSelectedColor();
    m_backgroundColor = m_animationRunning ? animate : QColor(Qt::transparent);
    QPalette palette = m_nameLabel->palette();
    palette.setColor(QPalette::WindowText, m_animationRunning ? QColor(Qt::white) : animate);
    m_nameLabel->setPalette(palette);
    m_playImageView->setPixmap(pixmapOf(m_animationRunning ? QStringLiteral("stop_square_circle")
                                                           : QStringLiteral("play_triangle")));
    m_lengthLabel->setHidden(m_animationRunning);
    update();
}

bool PreviewAnimationCellView::event(QEvent* event)
{
    // The labels let the pointer through to the table, so the cell shows the name label's tooltip.
    if (event->type() == QEvent::ToolTip) {
        const QString tip = m_nameLabel->toolTip();
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), tip, this);
        // Reported as handled even without a tip, so the event does not go on to the base class.
        return true;
    }
    return QWidget::event(event);
}

void PreviewAnimationCellView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath outline;
    // The pen is centred on the outline, so half its width is taken off each side to keep the
    // border inside the widget: a 100 by 30 cell gets a 98 by 28 outline starting at (1, 1).
    const double inset = kBorderWidth / 2;
    outline.addRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), kCornerRadius, kCornerRadius);
    painter.fillPath(outline, m_backgroundColor);
    painter.setPen(QPen(m_borderColor, kBorderWidth));
    painter.drawPath(outline);
}
