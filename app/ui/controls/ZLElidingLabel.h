#pragma once
// A one-line label that fits its text to its width: a text too long ends in "…" (or has it in
// the middle, which keeps both ends of a path) and the whole text is the label's tooltip; a text
// that fits is shown as it is, without a tooltip.
#include <QLabel>
#include <QString>

class ZLElidingLabel : public QLabel {
    Q_OBJECT
public:
    explicit ZLElidingLabel(QWidget* parent = nullptr);

    // The whole text; text() answers what is shown.
    QString fullText() const { return m_fullText; }
    void setFullText(const QString& text);
    // Where the ellipsis goes: Qt::ElideRight unless set.
    void setElideMode(Qt::TextElideMode mode);

    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void elide();

    QString m_fullText;
    Qt::TextElideMode m_elideMode = Qt::ElideRight;
};
