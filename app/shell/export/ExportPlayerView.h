#pragma once
// The widget that shows the export preview's composition player: it keeps the player view the
// size of the widget and draws the player's picture, redrawing on a frame timer while the player
// plays. The last frame drawn is kept and shown again by a paint that is not for a change of the
// player (the progress overlay or another window going away over it): the preview of a large
// canvas is drawn only when told to, when the view's size changes, or while the player plays.
// The drawing never waits on the video's decode longer than a display frame: the nearest picture
// held stands in, and the view draws again a frame later until the exact one is there.
#include "media/player/QFAVCompositionPlayerView.h"

#include <QTimer>
#include <QWidget>

class ExportPlayerView : public QWidget {
    Q_OBJECT
public:
    explicit ExportPlayerView(QWidget* parent = nullptr);

    QFAVCompositionPlayerView& compositionPlayerView() { return m_playerView; }
    std::shared_ptr<QFAVCompositionPlayer> compositionPlayer() const { return m_playerView.compositionPlayer(); }
    // Redraws now and keeps redrawing while the player plays.
    void playerDidChange();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void tick();
    bool frameIsOutOfDate() const;

    QFAVCompositionPlayerView m_playerView;
    QTimer m_frameTimer;
    QTimer m_exactPictureTimer; // draws again while a picture held stands in for the video's
    QImage m_frame;   // the last frame drawn, at the view's size
    bool m_frameOutOfDate = true;
};
