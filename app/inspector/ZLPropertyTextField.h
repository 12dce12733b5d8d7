#pragma once
// A styled inspector field: centred white text in the property field font on a light grey
// rounded plate; a click selects the whole text.
#include <QLineEdit>

class ZLPropertyTextField : public QLineEdit {
    Q_OBJECT
public:
    explicit ZLPropertyTextField(QWidget* parent = nullptr);
    static QColor plateColor() { return QColor::fromRgbF(0.698f, 0.698f, 0.698f, 1.0f); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void setup();
};
