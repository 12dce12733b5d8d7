#pragma once
// The timeline's label cell of one element: type icon, name and the export button. Setting the
// element fills the row and hides the export button; the owner shows it where it wants it.
#include "app/ui/controls/TimelineElementTableViewCellDelegate.h"
#include "app/ui/controls/ZLDBackgroundStyle.h"

#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QWidget>
#include <memory>

class ZLElement;

class TimelineElementTableViewCell : public QWidget, public ZLDBackgroundStyleView {
    Q_OBJECT
public:
    explicit TimelineElementTableViewCell(QWidget* parent = nullptr);

    QLabel* itemImage() const { return m_itemImage; }
    QLineEdit* layerName() const { return m_layerName; }
    // A pop-up button: the owner gives it its menu.
    QToolButton* shareButton() const { return m_shareButton; }

    TimelineElementTableViewCellDelegate* delegate() const { return m_delegate.get(); }
    void setDelegate(TimelineElementTableViewCellDelegate* delegate)
    {
        m_delegate = ZLDWeakDelegate<TimelineElementTableViewCellDelegate>(delegate);
    }

    std::shared_ptr<ZLElement> representedElement() const { return m_representedElement.lock(); }
    void setRepresentedElement(const std::shared_ptr<ZLElement>& element);
    bool exportButtonVisible() const { return m_exportButtonVisible; }
    void setExportButtonVisible(bool visible);

    ZLDBackgroundStyle backgroundStyle() const override { return m_backgroundStyle; }
    void setBackgroundStyle(ZLDBackgroundStyle style) override;

    // The action of the export button.
    void exportCode();

private:
    void refreshAppearance();

    QLabel* m_itemImage;
    QLineEdit* m_layerName;
    QToolButton* m_shareButton;
    ZLDWeakDelegate<TimelineElementTableViewCellDelegate> m_delegate;
    std::weak_ptr<ZLElement> m_representedElement;
    bool m_exportButtonVisible = false;
    ZLDBackgroundStyle m_backgroundStyle = ZLDBackgroundStyle::Normal;
};
