/*
 * Builds a grid of easing buttons and keeps exactly the current mode's button selected. A click
 * stores the mode, reports it to the delegate and redraws, while a mode set from outside is stored
 * and shown without a report. Both ways end in reloadButtons, which derives the look of the
 * buttons from the stored mode and colour. Modifier keys pressed or released while the widget has
 * focus can ask the delegate to dismiss the chooser.
 */
#include "app/timeline/ZLTweenSelectorViewController.h"

#include "app/timeline/ZLEasingStyleButton.h"
#include "app/ui/support/ZLDColor.h"
#include "kit/timelines/ZLEasingMode.h"
#include "kit/timelines/ZLPropertyKeyframe.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <iterator>

namespace {

// The modes must stay consecutive from first to last, and their number must match the size of
// m_buttons, because the mode's distance from firstMode serves as the array index.
constexpr int64_t firstMode = int64_t(ZLPropertyKeyframeEasingMode::Instant);
constexpr int64_t lastMode = int64_t(ZLPropertyKeyframeEasingMode::AnticOver);
constexpr int buttonsPerRow = 4;

// The modifier a modifier key stands for; none for other keys.
Qt::KeyboardModifier modifierOfKey(int key)
{
    switch (key) {
    case Qt::Key_Shift: return Qt::ShiftModifier;
    case Qt::Key_Control: return Qt::ControlModifier;
    case Qt::Key_Alt: return Qt::AltModifier;
    case Qt::Key_Meta: return Qt::MetaModifier;
    default: return Qt::NoModifier;
    }
}

// The platform's green.
QColor defaultSelectionColor() { return ZLDColor::rgb(0, 1, 0); }

} // namespace

ZLTweenSelectorViewController::ZLTweenSelectorViewController(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("ZLTweenSelectorViewController"));
    setFocusPolicy(Qt::StrongFocus);
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(8, 8, 8, 8);
    grid->setSpacing(6);
    for (int64_t mode = firstMode; mode <= lastMode; ++mode) {
        // Mode 4, for example, has index 4 - (-1) = 5 and lands in row 5 / 4 = 1, column 5 % 4 =
        // 1.
        const int index = int(mode - firstMode);
        auto* button = new ZLEasingStyleButton(this);
        const QString name = ZLPropertyKeyframe::stringFromEasingMode(ZLPropertyKeyframeEasingMode(mode));
        button->setObjectName(name);
        button->setToolTip(titleForEasingMode(mode));
        button->setStyle(mode);
        button->setFixedSize(button->sizeHint());
        connect(button, &QAbstractButton::clicked, this, [this, button] { buttonSelected(button); });
        grid->addWidget(button, index / buttonsPerRow, index % buttonsPerRow);
        m_buttons[size_t(index)] = button;
    }
    // Must follow the loop, because reloadButtons dereferences each slot of m_buttons.
    reloadButtons();
}

QString ZLTweenSelectorViewController::titleForEasingMode(int64_t mode)
{
    static const char* const titles[] = {"Instant",    "Linear",    "Ease In",  "Ease Out", "Ease In and Out",
                                         "Anticipate", "Overshoot", "Anticipate and Overshoot"};
    // The subtraction wraps for modes below the first: -2 gives the largest 64-bit value, so one
    // comparison rejects both ends.
    const uint64_t index = uint64_t(mode) - uint64_t(firstMode);
    return index < std::size(titles) ? tr(titles[index]) : QString();
}

ZLEasingStyleButton* ZLTweenSelectorViewController::buttonForMode(int64_t mode) const
{
    // Compared unsigned, so that every mode below -1 falls out of range too.
    const uint64_t index = uint64_t(mode) - uint64_t(firstMode);
    return index < m_buttons.size() ? m_buttons[index] : nullptr;
}

void ZLTweenSelectorViewController::setEasingMode(int64_t mode)
{
    m_easingMode = mode;
    reloadButtons();
}

void ZLTweenSelectorViewController::setSelectedButtonColor(const std::optional<QColor>& color)
{
    m_selectedButtonColor = color;
    reloadButtons();
}

void ZLTweenSelectorViewController::reloadButtons()
{
    for (ZLEasingStyleButton* button : m_buttons)
        button->setSelected(false);
    // With no colour set, green is stored first; the setter calls this method again, and that
    // second run finds a colour and finishes the work. Setting an empty colour therefore brings
    // green back.
    if (!m_selectedButtonColor) {
        setSelectedButtonColor(defaultSelectionColor());
        return;
    }
    for (ZLEasingStyleButton* button : m_buttons)
        button->setSelectionColor(*m_selectedButtonColor);
    // A mode without a button leaves them all unselected, as cleared above.
    if (ZLEasingStyleButton* current = buttonForMode(m_easingMode))
        current->setSelected(true);
}

void ZLTweenSelectorViewController::buttonSelected(QObject* sender)
{
    auto* button = qobject_cast<ZLEasingStyleButton*>(sender);
    if (!button)
        return;
    const int64_t mode = button->style();
    // Stored before the delegate is told, so a delegate that asks for easingMode() gets the new
    // one.
    setEasingMode(mode);
    if (ZLTweenSelectorViewControllerDelegate* delegate = m_delegate.get())
        delegate->tweenSelectionDidChange(mode);
    // The delegate may have set another mode meanwhile.
    reloadButtons();
}

void ZLTweenSelectorViewController::flagsChanged(Qt::KeyboardModifiers modifiers)
{
    // Looks at the modifiers held now, not at the key that changed: releasing Alt while Shift is
    // still down also asks for dismissal.
    if (!modifiers.testAnyFlags(Qt::ShiftModifier | Qt::ControlModifier))
        return;
    if (ZLTweenSelectorViewControllerDelegate* delegate = m_delegate.get())
        delegate->tweenSelectionShouldDismiss();
}

void ZLTweenSelectorViewController::keyPressEvent(QKeyEvent* event)
{
    if (const Qt::KeyboardModifier modifier = modifierOfKey(event->key())) {
        // The key's own bit is added here, and removed on release, so the result does not depend
        // on whether the event already counts it.
        flagsChanged(event->modifiers() | modifier);
        return;
    }
    QWidget::keyPressEvent(event);
}

void ZLTweenSelectorViewController::keyReleaseEvent(QKeyEvent* event)
{
    if (const Qt::KeyboardModifier modifier = modifierOfKey(event->key())) {
        flagsChanged(event->modifiers() & ~modifier);
        return;
    }
    QWidget::keyReleaseEvent(event);
}
