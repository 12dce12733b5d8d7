#pragma once
// The overlay laid over the export sheet while a movie or image-sequence export runs: a dimmed
// backdrop and, on a solid panel in its middle, the text "Export is N% complete", a progress bar
// from 0 to 100 and a Cancel button that asks for the export to stop.
#include "app/editor/ZLDKeptPicture.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QWidget>

class ExportProgressViewController : public QWidget {
    Q_OBJECT
public:
    explicit ExportProgressViewController(QWidget* parent = nullptr);

    QLabel* label() const { return m_label; }
    QProgressBar* indicator() const { return m_indicator; }
    QWidget* colorView() const { return m_colorView; }
    QWidget* panel() const { return m_panel; }
    QPushButton* cancelButton() const { return m_cancelButton; }

    float progress() const { return m_progress; }
    // The fraction done, 0 to 1 (outside values and NaN are held to that range); shows the whole
    // percent, truncated toward zero, in the text and the bar.
    void setProgress(float progress);
    // "Export is 42% complete" for 0.426.
    static QString progressText(float progress);
    // Makes Cancel pressable again (each export starts with it enabled).
    void resetCancel();
    // Shows the overlay (hidden until now) over its parent as the window last showed it: what lies
    // beneath is not drawn again while the overlay is up. The overlay's first paint keeps the
    // pixels the window shows beneath it (the last frame of a large canvas or of a preview) and
    // every later paint copies them back, dimmed, so that neither showing the overlay nor a change
    // of the progress draws what lies beneath. The picture goes when the overlay is hidden or
    // resized; where the window's pixels cannot be kept, what lies beneath shows through.
    void showOverFrozenBackdrop();
    bool hasFrozenBackdrop() const { return m_freezesBackdrop; }

signals:
    // Cancel was pressed; the button stays disabled until resetCancel().
    void cancelRequested();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    static int wholePercent(float progress);
    // Keeps what the window shows beneath the overlay; false (nothing kept) when that cannot be
    // read or does not cover `region`.
    bool keepBackdrop(QPainter& painter, const QRegion& region);
    void dropFrozenBackdrop();

    QWidget* m_colorView;
    QWidget* m_panel;
    QLabel* m_label;
    QProgressBar* m_indicator;
    QPushButton* m_cancelButton;
    float m_progress = 0.0f;
    bool m_freezesBackdrop = false;
    ZLDKeptPicture m_backdrop;
};
