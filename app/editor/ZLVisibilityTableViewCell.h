#pragma once
// The outline's visibility column: one button that is on while the element is visible. Its two
// images come from the theme, the selected-row variants while the cell's row is selected.
#include "app/ui/controls/ZLDBackgroundStyle.h"

#include <QImage>
#include <QToolButton>
#include <QWidget>
#include <memory>

class ZLElement;

class ZLVisibilityTableViewCell : public QWidget, public ZLDBackgroundStyleView {
    Q_OBJECT
public:
    explicit ZLVisibilityTableViewCell(QWidget* parent = nullptr);

    QToolButton* visibilityButton() const { return m_visibilityButton; }
    std::shared_ptr<ZLElement> representedElement() const { return m_representedElement.lock(); }
    // Stores the element and turns the button on when it is visible, off when hidden.
    void setRepresentedElement(const std::shared_ptr<ZLElement>& element);

    // The button's state: true (on) for a visible element.
    bool buttonState() const { return m_state; }
    // The images of the off and on states, and the one shown now.
    QImage image() const { return m_image; }
    QImage alternateImage() const { return m_alternateImage; }
    QImage shownImage() const { return buttonState() ? m_alternateImage : m_image; }

    ZLDBackgroundStyle backgroundStyle() const override { return m_backgroundStyle; }
    // Picks the images for the selection of the cell's row.
    void setBackgroundStyle(ZLDBackgroundStyle style) override;

private:
    void showState(bool on);

    QToolButton* m_visibilityButton;
    std::weak_ptr<ZLElement> m_representedElement;
    bool m_state = true;
    QImage m_image;
    QImage m_alternateImage;
    ZLDBackgroundStyle m_backgroundStyle = ZLDBackgroundStyle::Normal;
};
