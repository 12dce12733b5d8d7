/*
 * Supplies the functions that create the four panes of a document window, as a standard set and a
 * shared current one.
 */
#include "app/shell/ZLDPanes.h"

#include "app/editor/ZLDEditorViewController.h"
#include "app/editor/ZLElementsViewController.h"
#include "app/inspector/ZLPropertiesViewController.h"
#include "app/timeline/ZLTimelineViewController.h"

ZLDPaneMakers ZLDPaneMakers::standard()
{
    ZLDPaneMakers makers;
    makers.elements = [](QWidget* parent) { return new ZLElementsViewController(parent); };
    makers.editor = [](QWidget* parent) { return new ZLDEditorViewController(parent); };
    makers.properties = [](QWidget* parent) { return new ZLPropertiesViewController(parent); };
    makers.timeline = [](QWidget* parent) { return new ZLTimelineViewController(parent); };
    return makers;
}

ZLDPaneMakers& ZLDPaneMakers::current()
{
    // Copied from the standard set on the first call; later changes through the reference last for
    // the process and leave standard() as it is.
    static ZLDPaneMakers makers = standard();
    return makers;
}
