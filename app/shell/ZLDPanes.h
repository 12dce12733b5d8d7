#pragma once
// The makers of a document window's four panes; each pane's interface lives in the pane's folder.
// The split makes them through these makers (ZLDPaneMakers.cpp), so a pane module replaces its
// stand-in by changing one maker.
#include "app/editor/ZLDEditorPanes.h"
#include "app/inspector/ZLDPropertiesPane.h"
#include "app/timeline/ZLDTimelinePane.h"

#include <functional>

struct ZLDPaneMakers {
    std::function<ZLDElementsPane*(QWidget* parent)> elements;
    std::function<ZLDEditorPane*(QWidget* parent)> editor;
    std::function<ZLDPropertiesPane*(QWidget* parent)> properties;
    std::function<ZLDTimelinePane*(QWidget* parent)> timeline;

    // The makers every new document window uses.
    static ZLDPaneMakers& current();
    static ZLDPaneMakers standard();
};
