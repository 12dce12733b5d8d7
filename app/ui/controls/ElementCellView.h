#pragma once
// The outline's cell of one element: type icon, editable name and the mask button. Setting the
// element fills the row; the row's selection (its background style) switches icon and name
// colour. The mask button gets its state through the property "maskState" (1 shown, 2 hidden),
// so any button class that declares that property can be placed with setMaskButton.
#include "app/ui/controls/ElementCellViewDelegate.h"
#include "app/ui/controls/ZLDBackgroundStyle.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QWidget>
#include <memory>

class ZLElement;

class ElementCellView : public QWidget, public ZLDBackgroundStyleView {
    Q_OBJECT
public:
    explicit ElementCellView(QWidget* parent = nullptr);

    QLabel* itemImage() const { return m_itemImage; }
    QLineEdit* layerName() const { return m_layerName; }
    QAbstractButton* maskButton() const { return m_maskButton; }
    // Replaces the mask button (the cell takes it over).
    void setMaskButton(QAbstractButton* button);

    ElementCellViewDelegate* delegate() const { return m_delegate.get(); }
    void setDelegate(ElementCellViewDelegate* delegate) { m_delegate = ZLDWeakDelegate<ElementCellViewDelegate>(delegate); }

    std::shared_ptr<ZLElement> representedElement() const { return m_representedElement.lock(); }
    // Fills the row from the element; null changes nothing on screen.
    void setRepresentedElement(const std::shared_ptr<ZLElement>& element);

    ZLDBackgroundStyle backgroundStyle() const override { return m_backgroundStyle; }
    void setBackgroundStyle(ZLDBackgroundStyle style) override;

    // The action of the mask button.
    void selectedMaskButton();

private:
    void refreshAppearance();

    QLabel* m_itemImage;
    QLineEdit* m_layerName;
    QPointer<QAbstractButton> m_maskButton;
    ZLDWeakDelegate<ElementCellViewDelegate> m_delegate;
    std::weak_ptr<ZLElement> m_representedElement;
    ZLDBackgroundStyle m_backgroundStyle = ZLDBackgroundStyle::Normal;
};
