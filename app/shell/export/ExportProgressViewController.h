#pragma once
// The overlay laid over the export sheet while a movie or image-sequence export runs: a dimmed
// backdrop, the text "Export is N% complete" and a progress bar from 0 to 100.
#include <QLabel>
#include <QProgressBar>
#include <QWidget>

class ExportProgressViewController : public QWidget {
    Q_OBJECT
public:
    explicit ExportProgressViewController(QWidget* parent = nullptr);

    QLabel* label() const { return m_label; }
    QProgressBar* indicator() const { return m_indicator; }
    QWidget* colorView() const { return m_colorView; }

    float progress() const { return m_progress; }
    // The fraction done, 0 to 1 (outside values and NaN are held to that range); shows the whole
    // percent, truncated toward zero, in the text and the bar.
    void setProgress(float progress);
    // "Export is 42% complete" for 0.426.
    static QString progressText(float progress);

private:
    static int wholePercent(float progress);

    QWidget* m_colorView;
    QLabel* m_label;
    QProgressBar* m_indicator;
    float m_progress = 0.0f;
};
