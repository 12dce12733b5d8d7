#pragma once
// A table that reports the row and column of every press (each press of a double click too) to
// its extended delegate, after handling the press itself.
#include "app/ui/controls/ExtendedTableViewDelegate.h"

#include <QTableWidget>

class ExtendedTableView : public QTableWidget {
    Q_OBJECT
public:
    using QTableWidget::QTableWidget;

    ExtendedTableViewDelegate* extendedDelegate() const { return m_extendedDelegate.get(); }
    void setExtendedDelegate(ExtendedTableViewDelegate* delegate) { m_extendedDelegate = ZLDWeakDelegate<ExtendedTableViewDelegate>(delegate); }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void reportPressAt(const QPoint& point, const std::function<void()>& handlePress);

    ZLDWeakDelegate<ExtendedTableViewDelegate> m_extendedDelegate;
};
