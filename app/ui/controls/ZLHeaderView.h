#pragma once
// The header strip of a pane: an icon, a title and an add button that reports to a delegate. The
// button shows only while a delegate is set; the background follows the theme's header colour.
#include "app/ui/controls/ZLHeaderViewActionDelegate.h"
#include "app/ui/theme/ZLDThemeWatcher.h"

#include <QLabel>
#include <QToolButton>
#include <QWidget>

class ZLHeaderView : public QWidget, public ZLDThemeWatcher {
    Q_OBJECT
public:
    explicit ZLHeaderView(QWidget* parent = nullptr);

    QLabel* titleImageView() const { return m_titleImageView; }
    QLabel* titleTextField() const { return m_titleTextField; }
    QToolButton* titleButton() const { return m_titleButton; }

    QString title() const { return m_title; }
    void setTitle(const QString& title);
    QColor titleColor() const { return m_titleColor; }
    void setTitleColor(const QColor& color);
    QImage titleImage() const { return m_titleImage; }
    void setTitleImage(const QImage& image);
    ZLHeaderViewActionDelegate* actionDelegate() const { return m_actionDelegate.get(); }
    void setActionDelegate(ZLHeaderViewActionDelegate* delegate);
    void setHeaderActionTooltip(const QString& tooltip);

    QColor backgroundColor() const { return m_backgroundColor; }
    void updateInterfaceWithTheme();
    void receiveThemeChangeNotification(const platform::Notification& notification) override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void titleButtonPressed();
    void layoutSubviews();
    void showTitleImage();

    QLabel* m_titleImageView;
    QLabel* m_titleTextField;
    QToolButton* m_titleButton;
    QString m_title;
    QColor m_titleColor;
    QImage m_titleImage;
    ZLDWeakDelegate<ZLHeaderViewActionDelegate> m_actionDelegate;
    QColor m_backgroundColor;
};
