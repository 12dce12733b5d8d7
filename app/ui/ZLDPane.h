#pragma once
// What the document window needs of each of its panes: the widget it places. Each pane's own
// interface (in the pane's folder) adds how the window binds it and what it asks of it.
#include <QWidget>

class ZLDPane {
public:
    virtual ~ZLDPane() = default;
    virtual QWidget* paneWidget() = 0;
};
