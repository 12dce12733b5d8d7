#pragma once
// A sample project in the welcome window: its preview image and "<title> Project".
#include <QImage>
#include <QLabel>
#include <QWidget>

class SampleProjectTableCellView : public QWidget {
    Q_OBJECT
public:
    explicit SampleProjectTableCellView(QWidget* parent = nullptr);

    QString title() const { return m_title; }
    void setTitle(const QString& title);
    QImage image() const { return m_image; }
    void setImage(const QImage& image);

    QLabel* titleLabel() const { return m_titleLabel; }
    QLabel* sampleImageView() const { return m_sampleImageView; }

private:
    QString m_title;
    QImage m_image;
    QLabel* m_titleLabel;
    QLabel* m_sampleImageView;
};
