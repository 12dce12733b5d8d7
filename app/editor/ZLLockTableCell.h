#pragma once
// The outline's lock column: the lock button of app/ui, showing whether the element is locked.
#include "app/ui/controls/ZLLockButton.h"

#include <QWidget>
#include <memory>

class ZLElement;

class ZLLockTableCell : public QWidget {
    Q_OBJECT
public:
    explicit ZLLockTableCell(QWidget* parent = nullptr);

    ZLLockButton* lockButton() const { return m_lockButton; }
    std::shared_ptr<ZLElement> representedElement() const { return m_representedElement.lock(); }
    // Stores the element and gives the button its locked state.
    void setRepresentedElement(const std::shared_ptr<ZLElement>& element);

private:
    ZLLockButton* m_lockButton;
    std::weak_ptr<ZLElement> m_representedElement;
};
