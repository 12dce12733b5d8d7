#pragma once
// What every inspector pane of this folder shares: its window (the pane reaches the
// model only through its document), the forwarder that brings it the model's callbacks, the
// undo groups of its scrubs and arrow runs, and the fields it owns.
#include "app/inspector/ZLInspectorListener.h"
#include "app/inspector/ZLPaneUndoGroups.h"
#include "app/inspector/ZLPropertyPane.h"
#include "app/ui/theme/ZLDThemeWatcher.h"

#include <QWidget>
#include <memory>
#include <vector>

class ZLDocument;
class ZLInspectorWindow;
class ZLScrubbyTextField;

class ZLPropertyPaneView : public QWidget, public ZLPropertyPane, public ZLDThemeWatcher {
    Q_OBJECT
public:
    ~ZLPropertyPaneView() override;

    ZLInspectorWindow* wc() const { return m_wc; }
    QWidget* view() override { return this; }

    // The key release that ends a run of arrow steps.
    void keyUp() { m_undoGroups->endDeltaGroup(); }
    bool groupingDeltaUndos() const { return m_undoGroups->groupingDeltaUndos(); }
    bool groupingScrubbyUndos() const { return m_undoGroups->groupingScrubbyUndos(); }

protected:
    ZLPropertyPaneView(const QString& objectName, QWidget* parent);

    std::shared_ptr<ZLDocument> document() const;
    // Stores `wc` and binds the pane's model callbacks (`targets`, fixed at the first call) and
    // undo groups to its document; false when there is no document (the pane is then unbound).
    bool bindToWindowController(ZLInspectorWindow* wc, ZLInspectorListener::Targets targets);
    // A field of the pane: its key releases and end of editing close the arrow group, and its
    // delegates are let go before the pane's own parts are destroyed.
    void adoptField(ZLScrubbyTextField* field);
    ZLPaneUndoGroups* undoGroups() const { return m_undoGroups; }

private:
    ZLInspectorWindow* m_wc = nullptr;
    std::shared_ptr<ZLInspectorListener> m_listener;
    ZLPaneUndoGroups* m_undoGroups;
    std::vector<ZLScrubbyTextField*> m_fields;
};
