#pragma once
// A two-state switch standing in for the themed segmented control: selecting a segment from
// code sends nothing; a click selects it and sends `segmentActivated`.
#include <QWidget>

class QToolButton;

class ZLDSegmentedControlStandIn : public QWidget {
    Q_OBJECT
public:
    explicit ZLDSegmentedControlStandIn(QWidget* parent = nullptr);
    void addSegment(const QString& title);
    int segmentCount() const;
    int selectedSegment() const { return m_selected; }
    void setSelectedSegment(int segment);
    QToolButton* segmentButton(int segment) const;

signals:
    void segmentActivated(int segment);

private:
    int m_selected = -1;
};
