#pragma once
// The cell of one row of the animations list: the animation's name in a label that becomes an
// editable field while the user renames the animation. When an edit ends it emits nameChanged.
#include "app/ui/controls/ZLDBackgroundStyle.h"

#include <QLineEdit>
#include <QWidget>
#include <memory>

class ZLAnimation;

class ZLAnimationTableCellView : public QWidget, public ZLDBackgroundStyleView {
    Q_OBJECT
public:
    explicit ZLAnimationTableCellView(QWidget* parent = nullptr);

    QLineEdit* animationNameLabel() const { return m_animationNameLabel; }
    std::shared_ptr<ZLAnimation> representedAnimation() const { return m_representedAnimation.lock(); }
    void setRepresentedAnimation(const std::shared_ptr<ZLAnimation>& animation) { m_representedAnimation = animation; }
    bool exportButtonVisible() const { return m_exportButtonVisible; }
    void setExportButtonVisible(bool visible) { m_exportButtonVisible = visible; }

    bool isEditable() const { return !m_animationNameLabel->isReadOnly(); }
    void setEditable(bool editable);
    // Makes the label editable, selects its whole text and gives it focus.
    void beginEditing();

    // The label's text colour follows the row: the theme's highlighted text on a selected row.
    ZLDBackgroundStyle backgroundStyle() const override { return m_backgroundStyle; }
    void setBackgroundStyle(ZLDBackgroundStyle style) override;

signals:
    // An edit of the label ended (Return, Enter or leaving the field).
    void nameChanged(ZLAnimationTableCellView* cell);

private:
    void editingEnded();

    std::weak_ptr<ZLAnimation> m_representedAnimation;
    bool m_exportButtonVisible = false;
    QLineEdit* m_animationNameLabel;
    ZLDBackgroundStyle m_backgroundStyle = ZLDBackgroundStyle::Normal;
};
