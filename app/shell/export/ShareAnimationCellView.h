#pragma once
// The second cell of a row of the export sheet's animations list: the PNG and Mov buttons,
// reported to the delegate with the cell.
#include "app/shell/export/ShareAnimationCellViewDelegate.h"

#include <QPushButton>
#include <QWidget>

class ShareAnimationCellView : public QWidget {
    Q_OBJECT
public:
    explicit ShareAnimationCellView(QWidget* parent = nullptr);

    ShareAnimationCellViewDelegate* delegate() const { return m_delegate.get(); }
    void setDelegate(ShareAnimationCellViewDelegate* delegate) { m_delegate = delegate; }
    QPushButton* pngButton() const { return m_pngButton; }
    QPushButton* movButton() const { return m_movButton; }

    void exportPNGClicked();
    void exportMovClicked();

private:
    ZLDWeakDelegate<ShareAnimationCellViewDelegate> m_delegate;
    QPushButton* m_pngButton;
    QPushButton* m_movButton;
};
