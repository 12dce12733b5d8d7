#pragma once
// New, Open and Quit are the application's keys: one action each, installed by the application
// and carried by every window the user works in. A document window carries them in its menus;
// the welcome and preferences windows, and the sheets that stay up over a document window (which
// hold that window while they are up), are given them here. File dialogs and alerts are answered
// first and carry none.
#include <QList>

class QAction;
class QWidget;

class ZLDApplicationKeys {
public:
    ZLDApplicationKeys() = delete;
    // The actions the windows carry; they stay their owner's, and one deleted is dropped.
    static void setActions(const QList<QAction*>& actions);
    static QList<QAction*> actions();
    // `window` carries the actions: their keys work while it is active, also where it holds the
    // window beneath it. An action carried by several windows is one shortcut, so a key pressed
    // in any of them runs its command once.
    static void giveTo(QWidget* window);
};
