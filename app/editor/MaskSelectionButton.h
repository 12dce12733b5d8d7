#pragma once
// The mask button of an outline row: the theme's mask picture (its hidden variant while the mask
// is hidden) over a rounded fill in the selection colour while the mask is selected.
#include <QAbstractButton>
#include <QColor>

class MaskSelectionButton : public QAbstractButton {
    Q_OBJECT
    Q_PROPERTY(quint64 maskState READ maskState WRITE setMaskState)
public:
    // 0 the mask is selected, 1 it is shown, 2 it is hidden.
    enum State : quint64 { Selected = 0, Shown = 1, Hidden = 2 };

    explicit MaskSelectionButton(QWidget* parent = nullptr);

    quint64 maskState() const { return m_maskState; }
    void setMaskState(quint64 state);
    QColor selectionColor() const { return m_selectionColor; }
    void setSelectionColor(const QColor& color);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    quint64 m_maskState = Shown;
    QColor m_selectionColor;
};
