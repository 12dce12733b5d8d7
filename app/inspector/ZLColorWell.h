#pragma once
// A colour well: a swatch button that shows a colour over a checkerboard (so transparency
// shows) and, when clicked, lets the user pick a new colour, opacity included, in the colour
// dialog, which the well owns and which blocks only its window. colorChosen is sent once per
// accepted pick.
#include <QColor>
#include <QPointer>
#include <QToolButton>

class ZLColorWell : public QToolButton {
    Q_OBJECT
public:
    explicit ZLColorWell(QWidget* parent = nullptr);

    QColor color() const { return m_color; }
    // Shows the colour without telling anyone.
    void setColor(const QColor& color);
    // Takes a colour as the user's choice: shows it and sends colorChosen.
    void chooseColor(const QColor& color);

signals:
    void colorChosen(const QColor& color);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void runColorDialog();

    QColor m_color = QColor::fromRgbF(0, 0, 0, 0);
    QPointer<QWidget> m_dialog;
};
