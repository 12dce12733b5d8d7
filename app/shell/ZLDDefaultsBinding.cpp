/*
 * Ties a checkable control to a boolean default, one connection for each direction, with one
 * template serving actions and buttons alike.
 */
#include "app/shell/ZLDDefaultsBinding.h"

#include "platform/foundation/UserDefaults.h"

#include <QAbstractButton>
#include <QAction>
#include <QSignalBlocker>

namespace {

template <class Control>
void bind(Control* control, const QString& key)
{
    platform::UserDefaults& defaults = platform::UserDefaults::standard();
    // A button ignores setChecked() until it is checkable. Both calls precede the connections, so
    // loading the stored value does not write it back.
    control->setCheckable(true);
    control->setChecked(defaults.boolForKey(key));
    QObject::connect(control, &Control::toggled, control, [key](bool checked) {
        platform::UserDefaults::standard().setObjectForKey(checked, key);
    });
    QObject::connect(&defaults, &platform::UserDefaults::valueChanged, control, [control, key](const QString& changed) {
        if (changed != key)
            return;
        // Without the blocker, toggled would store the value just read and announce it again.
        const QSignalBlocker quiet(control);
        control->setChecked(platform::UserDefaults::standard().boolForKey(key));
    });
}

} // namespace

void ZLDDefaultsBinding::bindChecked(QAction* action, const QString& key) { bind(action, key); }
void ZLDDefaultsBinding::bindChecked(QAbstractButton* button, const QString& key) { bind(button, key); }
