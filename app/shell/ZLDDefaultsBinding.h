#pragma once
// Two-way bindings between checkable controls and boolean user defaults: the control shows the
// stored value, toggling it stores the new value, and a change of the default from anywhere
// moves the control. A binding ends with its control.
#include <QString>

class QAbstractButton;
class QAction;

class ZLDDefaultsBinding {
public:
    ZLDDefaultsBinding() = delete;
    static void bindChecked(QAction* action, const QString& key);
    static void bindChecked(QAbstractButton* button, const QString& key);
};
