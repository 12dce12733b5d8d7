#pragma once
// Records the inverses of changes as closures and replays them: undo and redo stacks of
// groups, nested grouping, one group per event-loop turn, counted disabling of registration,
// action names and a change callback that drives a document's edited state.
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace platform {

class UndoManager {
public:
    using Action = std::function<void()>;
    enum class Change { Done, Undone, Redone, Cleared };

    UndoManager();
    ~UndoManager();
    UndoManager(const UndoManager&) = delete;
    UndoManager& operator=(const UndoManager&) = delete;

    // Records `action` as the inverse of a change. While undoing, registrations go to the redo
    // stack; while redoing, to the undo stack; otherwise to the undo stack and the redo stack is
    // cleared. `target` (may be null) only serves removeAllActions(target). Ignored while
    // registration is disabled.
    void registerUndo(const void* target, Action action);

    // Closes an open event group first, then runs the top group's actions in reverse
    // registration order as one group. Nothing to undo: nothing happens.
    void undo();
    void redo();
    bool canUndo() const;
    bool canRedo() const;
    bool isUndoing() const;
    bool isRedoing() const;

    // Counted: each disable needs one enable; extra enables are ignored.
    void disableUndoRegistration();
    void enableUndoRegistration();
    bool isUndoRegistrationEnabled() const;

    // Groups nest; the actions of inner groups belong to the outermost one. A group that
    // closes with no actions leaves no undo step.
    void beginUndoGrouping();
    void endUndoGrouping();
    int groupingLevel() const;

    // Where the closed undo steps have brought the history: equal values mean the same place,
    // also when undo and redo come back to it (an undone step and its redo keep one identity).
    // 0 when nothing is left to undo.
    std::uint64_t historyState() const;
    // The identity the open group takes once it closes as an undo step; 0 when none is open.
    std::uint64_t openGroupState() const;

    // On by default: a registration with no open group opens one that closes at the end of
    // the current event-loop turn (main thread).
    void setGroupsByEvent(bool groupsByEvent);
    bool groupsByEvent() const;
    // Closes the group a registration opened in this event-loop turn now, as the turn's end
    // would: what was registered so far is a step of its own, and later registrations open a new
    // group. Nothing happens while a caller's group is open (a gesture), undoing or redoing.
    void closeEventGroupNow();

    // Names the open group, or else the most recent undo group.
    void setActionName(const QString& name);
    QString undoActionName() const;
    QString redoActionName() const;

    void removeAllActions();
    void removeAllActions(const void* target);

    // Told after a group closes with actions (Done), after undo (Undone), after redo (Redone)
    // and after removeAllActions() (Cleared).
    void setChangeCallback(std::function<void(Change)> callback);
    // Observers told the same, after the callback (windows keeping their Undo and Redo commands
    // in step); each until removed by the answered token. They also hear Done when the first
    // action enters an open group (Undo can take it from then on) and Cleared from
    // removeAllActions(target).
    int addChangeObserver(std::function<void(Change)> observer);
    void removeChangeObserver(int token);

    // What a closed group holds, for inspection while debugging: its name and how many
    // actions it replays. Stacks are listed bottom first.
    struct GroupSummary {
        QString actionName;
        std::size_t actionCount;
    };
    std::vector<GroupSummary> undoStackSummary() const { return summarise(m_undoStack); }
    std::vector<GroupSummary> redoStackSummary() const { return summarise(m_redoStack); }

private:
    struct Entry {
        const void* target;
        Action action;
    };
    struct Group {
        std::vector<Entry> entries;
        QString actionName;
        std::uint64_t state = 0;   // historyState() once this group is the top undo step
    };
    enum class Mode { Normal, Undoing, Redoing };

    void dropRedoStack();
    void openGroup();
    void closeGroup();
    void scheduleEventGroupClose();
    void closeEventGroupAtEndOfTurn();
    void replayTopGroup(std::vector<Group>& from, Mode mode);
    void notify(Change change);
    static std::vector<GroupSummary> summarise(const std::vector<Group>& stack);

    std::vector<Group> m_undoStack;
    std::vector<Group> m_redoStack;
    Group m_openGroup;            // collects the entries of all nested open groups
    int m_groupingLevel = 0;
    int m_replayLevel = 0;        // the group undo/redo opens; callers cannot close it
    Mode m_mode = Mode::Normal;
    int m_disableCount = 0;
    bool m_groupsByEvent = true;
    bool m_eventGroupOpen = false;   // the outermost open group was opened by a registration
    bool m_eventTurnEnded = false;   // ...and its event-loop turn is over
    std::function<void(Change)> m_changeCallback;
    std::vector<std::pair<int, std::function<void(Change)>>> m_changeObservers;
    int m_lastObserverToken = 0;
    std::uint64_t m_lastGroupState = 0;
    std::shared_ptr<int> m_lifetime;   // end-of-turn calls check it is still alive
};

} // namespace platform
