#pragma once
// The preferences window: one tab per view controller it is given, labelled and iconed by it. The
// application makes it once and shows it again on each preferences command.
#include "app/shell/ZLGeneralPreferencesViewController.h"

#include <QTabWidget>
#include <QWidget>
#include <vector>

class PreferencesWindowController : public QWidget {
    Q_OBJECT
public:
    explicit PreferencesWindowController(std::vector<ZLGeneralPreferencesViewController*> viewControllers,
                                         QWidget* parent = nullptr);

    QTabWidget* tabs() const { return m_tabs; }
    void showWindow();

private:
    QTabWidget* m_tabs;
};
