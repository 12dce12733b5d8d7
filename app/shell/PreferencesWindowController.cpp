/*
 * Puts each given view controller into a tab of one window, in the order of the vector.
 */
#include "app/shell/PreferencesWindowController.h"

#include <QVBoxLayout>

PreferencesWindowController::PreferencesWindowController(std::vector<ZLGeneralPreferencesViewController*> viewControllers,
                                                         QWidget* parent)
    : QWidget(parent, Qt::Window)
    , m_tabs(new QTabWidget(this))
{
    setObjectName(QStringLiteral("PreferencesWindowController"));
    setWindowTitle(tr("Preferences"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_tabs);
    for (ZLGeneralPreferencesViewController* controller : viewControllers) {
        // The tab widget becomes the page's parent and deletes it with itself, so the caller must
        // not delete it afterwards.
        const int index = m_tabs->addTab(controller, controller->toolbarItemImage(), controller->toolbarItemLabel());
        m_tabs->widget(index)->setObjectName(controller->identifier());
    }
}

void PreferencesWindowController::showWindow()
{
    // show alone would not bring an already visible window forward.
    show();
    raise();
    activateWindow();
}
