/*
 * Keeps one process-wide list of weakly held actions, which setActions() replaces and giveTo()
 * adds to a window.
 */
#include "app/shell/ZLDApplicationKeys.h"

#include <QAction>
#include <QPointer>
#include <QWidget>

namespace {

QList<QPointer<QAction>>& installedActions()
{
    static QList<QPointer<QAction>> actions;
    return actions;
}

} // namespace

void ZLDApplicationKeys::setActions(const QList<QAction*>& actions)
{
    // Windows given the earlier actions keep them; only later giveTo() calls see the new list.
    installedActions().clear();
    for (QAction* action : actions)
        installedActions().append(action);
}

QList<QAction*> ZLDApplicationKeys::actions()
{
    QList<QAction*> alive;
    for (const QPointer<QAction>& action : installedActions()) {
        // A deleted action leaves a null entry, skipped here but not removed.
        if (action)
            alive.append(action);
    }
    return alive;
}

void ZLDApplicationKeys::giveTo(QWidget* window)
{
    if (window)
        window->addActions(actions());
}
