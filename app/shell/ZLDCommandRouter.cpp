/*
 * Keeps a window's commands in tables keyed by selector, one for the actions and one for the
 * handlers, with m_order holding the order in which they were added. A triggered action goes
 * through sendAction(), which looks up the handler at that moment, runs the before-command hook
 * and then the handler.
 */
#include "app/shell/ZLDCommandRouter.h"

#include "app/shell/ZLDKeyEquivalents.h"

#include <QMenu>
#include <QWidget>

ZLDCommandRouter::ZLDCommandRouter(QObject* parent)
    : QObject(parent)
{
}

QAction* ZLDCommandRouter::addCommand(const QString& selector, const QString& title, const QString& keyEquivalent,
                                      std::function<void()> handler)
{
    m_handlers.insert(selector, std::move(handler));
    QAction* action = m_actions.value(selector);
    // A repeated selector keeps its first title and shortcut; only the handler above is new.
    if (action)
        return action;
    action = new QAction(title, this);
    action->setObjectName(selector);
    action->setShortcut(ZLDKeyEquivalents::keySequence(keyEquivalent));
    action->setShortcutContext(Qt::WindowShortcut);
    connect(action, &QAction::triggered, this, [this, selector] { sendAction(selector); });
    m_actions.insert(selector, action);
    m_order.append(selector);
    return action;
}

bool ZLDCommandRouter::sendAction(const QString& selector)
{
    const auto handler = m_handlers.constFind(selector);
    // An unknown selector or an empty handler leaves before the hook, so nothing is committed for
    // a command that does not run.
    if (handler == m_handlers.constEnd() || !*handler)
        return false;
    if (m_beforeCommand)
        m_beforeCommand();
    (*handler)();
    return true;
}

void ZLDCommandRouter::validate(QAction* action)
{
    if (action)
        action->setEnabled(m_validator ? m_validator(action) : true);
}

void ZLDCommandRouter::validateAll()
{
    for (const QString& selector : std::as_const(m_order))
        validate(m_actions.value(selector));
}

void ZLDCommandRouter::attachMenu(QMenu* menu)
{
    connect(menu, &QMenu::aboutToShow, this, [this, menu] {
        for (QAction* action : menu->actions()) {
            // Comparing the pointer as well as the name leaves out separators and actions of other
            // owners.
            if (m_actions.value(action->objectName()) == action)
                validate(action);
        }
    });
}

void ZLDCommandRouter::addActionsTo(QWidget* widget)
{
    // Covers only the commands added so far; later ones need another call.
    for (const QString& selector : std::as_const(m_order))
        widget->addAction(m_actions.value(selector));
}
