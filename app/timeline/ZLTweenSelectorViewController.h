#pragma once
// The easing chooser: eight easing buttons, one per mode from -1 instant to 6 anticOver. It shows
// the current mode filled with the selection colour (green unless set) and reports the mode the
// user clicks to its delegate. Its owners put it in a popover and set the mode before showing it.
#include "app/timeline/ZLTweenSelectorViewControllerDelegate.h"

#include <QColor>
#include <QString>
#include <QWidget>
#include <array>
#include <cstdint>
#include <optional>

class ZLEasingStyleButton;

class ZLTweenSelectorViewController : public QWidget {
    Q_OBJECT
public:
    explicit ZLTweenSelectorViewController(QWidget* parent = nullptr);

    ZLTweenSelectorViewControllerDelegate* delegate() const { return m_delegate.get(); }
    void setDelegate(ZLTweenSelectorViewControllerDelegate* delegate)
    {
        m_delegate = ZLDWeakDelegate<ZLTweenSelectorViewControllerDelegate>(delegate);
    }

    int64_t easingMode() const { return m_easingMode; }
    // Stores the mode and shows it; a mode outside -1...6 selects no button.
    void setEasingMode(int64_t mode);
    std::optional<QColor> selectedButtonColor() const { return m_selectedButtonColor; }
    void setSelectedButtonColor(const std::optional<QColor>& color);
    void reloadButtons();

    // The action of the eight buttons; any other sender is ignored.
    void buttonSelected(QObject* sender);
    // A modifier key changed while the chooser has focus; `modifiers` are the keys held now.
    void flagsChanged(Qt::KeyboardModifiers modifiers);

    // The name a user reads for a mode ("Ease In and Out"); empty for a mode outside -1...6.
    static QString titleForEasingMode(int64_t mode);

    // The button of a mode, -1...6; null for any other mode.
    ZLEasingStyleButton* buttonForMode(int64_t mode) const;
    ZLEasingStyleButton* easingButtonInstant() const { return m_buttons[0]; }
    ZLEasingStyleButton* easingButtonLinear() const { return m_buttons[1]; }
    ZLEasingStyleButton* easingButtonIn() const { return m_buttons[2]; }
    ZLEasingStyleButton* easingButtonOut() const { return m_buttons[3]; }
    ZLEasingStyleButton* easingButtonInOut() const { return m_buttons[4]; }
    ZLEasingStyleButton* easingButtonAnticipate() const { return m_buttons[5]; }
    ZLEasingStyleButton* easingButtonOvershoot() const { return m_buttons[6]; }
    ZLEasingStyleButton* easingButtonAnticOver() const { return m_buttons[7]; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    ZLDWeakDelegate<ZLTweenSelectorViewControllerDelegate> m_delegate;
    std::optional<QColor> m_selectedButtonColor;
    int64_t m_easingMode = 0;
    std::array<ZLEasingStyleButton*, 8> m_buttons{};
};
