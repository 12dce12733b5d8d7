/*
 * Sizes one player layer to the view and asks it for pictures, repeating the layout whenever the
 * bounds change.
 */
#include "media/player/QFAVCompositionPlayerView.h"

#include <cmath>

QFAVCompositionPlayerView::QFAVCompositionPlayerView(const QRectF& frame, std::shared_ptr<const platform::HostTimeSource> host)
    : m_playerLayer(QFAVCompositionPlayerLayer::create(std::move(host)))
    , m_bounds(QPointF(0, 0), frame.size())
{
    setupPlayerLayer();
}

void QFAVCompositionPlayerView::setupPlayerLayer()
{
    layout();
}

void QFAVCompositionPlayerView::setBounds(const QRectF& bounds)
{
    m_bounds = bounds;
    layout();
}

void QFAVCompositionPlayerView::layout()
{
    // The player layer starts at (0, 0) whatever the origin of the bounds; only their size counts
    // here.
    m_playerLayer->setBounds(QRectF(QPointF(0, 0), m_bounds.size()));
    m_playerLayer->setPosition(QPointF(m_bounds.width() * 0.5, m_bounds.height() * 0.5));
    m_playerLayer->layoutIfNeeded();
}

QImage QFAVCompositionPlayerView::renderFrame(int threads, platform::PictureWait wait)
{
    // Partial pixels are dropped: a width of 100.7 draws 100 pixels.
    const QSize size(int(std::floor(m_bounds.width())), int(std::floor(m_bounds.height())));
    return m_playerLayer->renderFrame(size, threads, wait);
}
