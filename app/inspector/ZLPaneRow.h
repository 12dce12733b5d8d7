#pragma once
// The parts most panes share: a row that starts with the pane's icon and title (the pane's
// controls follow after a stretch), the trash button, and icons sized for the row.
#include <QImage>
#include <QString>

class QBoxLayout;
class QHBoxLayout;
class ZLPropertyIconButton;
class QToolButton;
class QWidget;

class ZLPaneRow {
public:
    ZLPaneRow() = delete;
    // A row for `pane` holding the icon button (returned in `icon`, disabled), the title and a
    // stretch.
    static QHBoxLayout* makeHeaderRow(QWidget* pane, const QString& title, ZLPropertyIconButton*& icon);
    // A borderless button showing the theme's trash image.
    static QToolButton* makeTrashButton(QWidget* parent, const QString& toolTip);
    static void showTrashImage(QToolButton* button);
    // The icon button's circle takes the theme's background colour.
    static void applyTheme(ZLPropertyIconButton* icon, const QImage& image);
};
