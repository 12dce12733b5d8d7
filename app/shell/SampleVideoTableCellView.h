#pragma once
// A sample's tutorial video in the welcome window: a play button and "<title> Video".
#include <QLabel>
#include <QToolButton>
#include <QWidget>

class SampleVideoTableCellView : public QWidget {
    Q_OBJECT
public:
    explicit SampleVideoTableCellView(QWidget* parent = nullptr);

    QString title() const { return m_title; }
    void setTitle(const QString& title);

    QLabel* titleLabel() const { return m_titleLabel; }
    QToolButton* clickButton() const { return m_clickButton; }

private:
    QString m_title;
    QLabel* m_titleLabel;
    QToolButton* m_clickButton;
};
