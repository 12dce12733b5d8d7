#include "app/shell/export/ExportPlayerView.h"

#include "platform/layers/Layer.h"

#include <QPainter>

namespace {
constexpr int kFrameIntervalMS = 33;
// How soon a frame drawn with a picture standing in for the video's is drawn again.
constexpr int kExactPictureRetryMS = 16;
// The preview of a large canvas is drawn in bands by this many threads, as the canvas is.
constexpr int kPaintThreads = 4;
}

ExportPlayerView::ExportPlayerView(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("compositionPlayerView"));
    setMinimumSize(240, 180);
    m_frameTimer.setInterval(kFrameIntervalMS);
    connect(&m_frameTimer, &QTimer::timeout, this, &ExportPlayerView::tick);
    m_exactPictureTimer.setSingleShot(true);
    m_exactPictureTimer.setInterval(kExactPictureRetryMS);
    connect(&m_exactPictureTimer, &QTimer::timeout, this, [this] {
        m_frameOutOfDate = true;
        update();
    });
}

void ExportPlayerView::playerDidChange()
{
    m_frameOutOfDate = true;
    update();
    if (compositionPlayer()->isPlaying())
        m_frameTimer.start();
}

void ExportPlayerView::tick()
{
    m_frameOutOfDate = true;
    update();
    if (!compositionPlayer()->isPlaying())
        m_frameTimer.stop();
}

void ExportPlayerView::resizeEvent(QResizeEvent*)
{
    const platform::Layer::UncountedChanges playerOnly;
    m_playerView.setBounds(QRectF(QPointF(0, 0), QSizeF(size())));
    m_frameOutOfDate = true;
}

void ExportPlayerView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // Shown again, the view draws the player as it is then.
    m_frame = QImage();
}

bool ExportPlayerView::frameIsOutOfDate() const
{
    return m_frameOutOfDate || m_frame.isNull() || compositionPlayer()->isPlaying();
}

void ExportPlayerView::paintEvent(QPaintEvent*)
{
    if (width() <= 0 || height() <= 0)
        return;
    if (frameIsOutOfDate()) {
        // The player's layers are this view's alone, drawn when it is told to.
        const platform::Layer::UncountedChanges playerOnly;
        m_frame = m_playerView.renderFrame(kPaintThreads, platform::PictureWait::AtMostAFrame);
        m_frameOutOfDate = false;
        if (!m_playerView.showsExactVideoPicture())
            m_exactPictureTimer.start();
    }
    QPainter painter(this);
    painter.drawImage(rect(), m_frame);
}
