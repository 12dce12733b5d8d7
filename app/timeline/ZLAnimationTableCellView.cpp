/*
 * Shows an animation's name in a line edit that is unlocked only for a rename. beginEditing opens
 * the field, and the field's editingFinished signal then goes out as nameChanged with the cell
 * itself, from which the receiver reads the text and the animation. The cell does not lock itself
 * after an edit: the receiver has to call setEditable(false).
 */
#include "app/timeline/ZLAnimationTableCellView.h"

#include "app/ui/support/ZLDFieldEdits.h"
#include "app/ui/theme/ZLDThemeManager.h"

#include <QHBoxLayout>
#include <QStyle>

ZLAnimationTableCellView::ZLAnimationTableCellView(QWidget* parent)
    : QWidget(parent)
    , m_animationNameLabel(new QLineEdit(this))
{
    setObjectName(QStringLiteral("ZLAnimationTableCellView"));
    m_animationNameLabel->setObjectName(QStringLiteral("animationNameLabel"));
    m_animationNameLabel->setFrame(false);
    m_animationNameLabel->setAttribute(Qt::WA_TranslucentBackground);
    m_animationNameLabel->setStyleSheet(QStringLiteral("QLineEdit[readOnly=\"true\"] { background: transparent; }"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 0, 8, 0);
    row->addWidget(m_animationNameLabel);
    ZLDFieldEdits::revertOnEscape(*m_animationNameLabel);
    setEditable(false);
    setBackgroundStyle(ZLDBackgroundStyle::Normal);
    connect(m_animationNameLabel, &QLineEdit::editingFinished, this, &ZLAnimationTableCellView::editingEnded);
}

void ZLAnimationTableCellView::setEditable(bool editable)
{
    m_animationNameLabel->setReadOnly(!editable);
    // While read-only, the label can be reached neither by Tab nor by a click.
    m_animationNameLabel->setFocusPolicy(editable ? Qt::StrongFocus : Qt::NoFocus);
    // The read-only look depends on the property; restyle.
    m_animationNameLabel->style()->unpolish(m_animationNameLabel);
    m_animationNameLabel->style()->polish(m_animationNameLabel);
}

void ZLAnimationTableCellView::beginEditing()
{
    setEditable(true);
    m_animationNameLabel->setFocus(Qt::OtherFocusReason);
    m_animationNameLabel->selectAll();
}

// Qt can send editingFinished for Return and again when the field loses focus; once the receiver
// has locked the field, the second one stops here.
void ZLAnimationTableCellView::editingEnded()
{
    // Only an edit the list opened counts; a read-only label reports nothing.
    if (!isEditable())
        return;
    emit nameChanged(this);
}

void ZLAnimationTableCellView::setBackgroundStyle(ZLDBackgroundStyle style)
{
    m_backgroundStyle = style;
    const auto theme = ZLDThemeManager::currentTheme();
    const QColor text = style == ZLDBackgroundStyle::Emphasized ? theme->highlightedControlTextColor() : theme->controlTextColor();
    // Only the text role changes; the rest of the label's palette is kept.
    QPalette palette = m_animationNameLabel->palette();
    palette.setColor(QPalette::Text, text);
    m_animationNameLabel->setPalette(palette);
}
