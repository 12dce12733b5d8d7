#pragma once
// The "Saving" panel over a document window while a long save runs: a line saying how far the
// save got and a bar. It draws itself and nothing more: setting its progress only asks for a
// repaint, so it never runs the event loop on its own (the save decides what the main thread
// handles meanwhile).
#include <QString>
#include <QWidget>

class ZLDSaveProgressPanel : public QWidget {
    Q_OBJECT
public:
    explicit ZLDSaveProgressPanel(QWidget* parent = nullptr);

    // `done` of `total` files written; all written, the save makes sure they are on disk.
    void setProgress(qint64 done, qint64 total);
    QString text() const { return m_text; }
    // The part of the bar filled, from 0 to 1.
    double fraction() const { return m_fraction; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
    double m_fraction = 0;
};
