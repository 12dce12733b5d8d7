#pragma once
// A strip of three pane buttons (left, bottom, right); each emits its toggle request, which the
// window controller or the split panes carry out.
#include <QToolButton>
#include <QWidget>

class ZLPanelsButtonView : public QWidget {
    Q_OBJECT
public:
    explicit ZLPanelsButtonView(QWidget* parent = nullptr);

    QToolButton* leftButton() const { return m_leftButton; }
    QToolButton* centerButton() const { return m_centerButton; }
    QToolButton* rightButton() const { return m_rightButton; }

signals:
    void toggleLeftPane();
    void toggleBottomPane();
    void toggleRightPane();

private:
    QToolButton* makeButton(const QRect& frame);

    QToolButton* m_leftButton;
    QToolButton* m_centerButton;
    QToolButton* m_rightButton;
};
