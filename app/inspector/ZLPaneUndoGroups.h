#pragma once
// The two undo groups a pane opens for gestures that span several events: a scrub (press to
// release) and a run of arrow-key steps in a field (first step to the key's release). Each group
// is opened at most once (its flag guards a second begin); they may nest. The arrow group also
// closes when editing of the field ends or the field loses focus, so it never stays open when the
// key release goes elsewhere. Moving to another undo manager closes what is open on the old one.
#include <QObject>
#include <memory>

namespace platform {
class UndoManager;
}
class ZLScrubbyTextField;

class ZLPaneUndoGroups : public QObject {
    Q_OBJECT
public:
    explicit ZLPaneUndoGroups(QObject* parent = nullptr);
    ~ZLPaneUndoGroups() override;

    void setUndoManager(const std::shared_ptr<platform::UndoManager>& undoManager);

    bool groupingDeltaUndos() const { return m_groupingDeltaUndos; }
    bool groupingScrubbyUndos() const { return m_groupingScrubbyUndos; }
    void beginDeltaGroup();
    void endDeltaGroup();
    void beginScrubGroup();
    void endScrubGroup();

    // Closes the arrow group on the field's key releases (not auto-repeat ones), on the end of
    // its editing and when it loses focus; a typed value it commits closes as an undo step.
    void watch(ZLScrubbyTextField* field);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::weak_ptr<platform::UndoManager> m_undoManager;
    bool m_groupingDeltaUndos = false;
    bool m_groupingScrubbyUndos = false;
};
