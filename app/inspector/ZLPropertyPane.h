#pragma once
// One pane of the property inspector. A pane alone decides whether it applies to the current
// selection and mode; it keeps its own values current through its own model listeners, so the
// inspector only orders the panes and never reloads their values.
#include <QWidget>

class ZLPropertyPane {
public:
    virtual ~ZLPropertyPane() = default;
    virtual bool shouldDisplayPropertyPane() const = 0;
    // The pane's widget, made on first use.
    virtual QWidget* view() = 0;
};
