#include "platform/foundation/UndoManager.h"

#include "platform/foundation/ReleaseQueue.h"

#include <QTimer>
#include <QtDebug>
#include <utility>

namespace platform {

namespace {

// The observers hear every change the callback hears, and also the first action registered into
// an open group (as Done: from then on Undo can take that group) and a removal of some targets'
// actions (as Cleared): what can be undone or redone changed.
void tellObservers(const std::vector<std::pair<int, std::function<void(UndoManager::Change)>>>& observers,
                   UndoManager::Change change)
{
    // A copy: an observer may add or remove observers.
    const auto copy = observers;
    for (const auto& [token, observer] : copy)
        observer(change);
}

} // namespace

UndoManager::UndoManager()
    : m_lifetime(std::make_shared<int>(0))
{
}

UndoManager::~UndoManager() = default;

void UndoManager::registerUndo(const void* target, Action action)
{
    if (!action || !isUndoRegistrationEnabled())
        return;
    if (m_mode == Mode::Normal)
        dropRedoStack();

    const bool singleActionGroup = m_groupingLevel == 0 && !m_groupsByEvent;
    if (m_groupingLevel == 0) {
        openGroup();
        if (m_groupsByEvent) {
            m_eventGroupOpen = true;
            scheduleEventGroupClose();
        }
    }
    const bool firstOfGroup = m_openGroup.entries.empty();
    m_openGroup.entries.push_back(Entry{target, std::move(action)});
    if (singleActionGroup)
        closeGroup();
    else if (firstOfGroup && m_mode == Mode::Normal)
        tellObservers(m_changeObservers, Change::Done);   // Undo can take the open group from now on
}

// The redo steps may hold the last references to thousands of objects (the elements of an undone
// duplicate): they go in later turns of the main thread, not in the turn of the change.
void UndoManager::dropRedoStack()
{
    if (m_redoStack.empty())
        return;
    ReleaseQueue::main().hold(std::make_shared<std::vector<Group>>(std::exchange(m_redoStack, {})));
}

void UndoManager::undo() { replayTopGroup(m_undoStack, Mode::Undoing); }

void UndoManager::redo() { replayTopGroup(m_redoStack, Mode::Redoing); }

// Runs the top group of `from` in reverse order. Registrations made meanwhile collect in one
// group that lands on the other stack and inherits the replayed group's name.
void UndoManager::replayTopGroup(std::vector<Group>& from, Mode mode)
{
    if (m_mode != Mode::Normal)
        return;
    if (m_groupingLevel > 1) {
        qWarning("UndoManager: undo or redo ignored while %d nested groups are open", m_groupingLevel);
        return;
    }
    if (m_groupingLevel == 1)
        closeGroup();
    if (from.empty())
        return;

    Group group = std::move(from.back());
    from.pop_back();

    struct ReplayScope {
        UndoManager& manager;
        ~ReplayScope()
        {
            manager.m_groupingLevel = 1;
            manager.closeGroup();
            manager.m_replayLevel = 0;
            manager.m_mode = Mode::Normal;
        }
    };
    m_mode = mode;
    openGroup();
    m_replayLevel = 1;
    m_openGroup.actionName = group.actionName;
    // The inverse steps back to the same place: redoing an undone step reaches the state it left.
    m_openGroup.state = group.state;
    {
        ReplayScope scope{*this};
        for (auto entry = group.entries.rbegin(); entry != group.entries.rend(); ++entry)
            entry->action();
    }
    notify(mode == Mode::Undoing ? Change::Undone : Change::Redone);
}

bool UndoManager::canUndo() const
{
    if (!m_undoStack.empty())
        return true;
    return m_mode == Mode::Normal && m_groupingLevel > 0 && !m_openGroup.entries.empty();
}

bool UndoManager::canRedo() const { return !m_redoStack.empty(); }

bool UndoManager::isUndoing() const { return m_mode == Mode::Undoing; }

bool UndoManager::isRedoing() const { return m_mode == Mode::Redoing; }

void UndoManager::disableUndoRegistration() { ++m_disableCount; }

void UndoManager::enableUndoRegistration()
{
    if (m_disableCount > 0)
        --m_disableCount;
}

bool UndoManager::isUndoRegistrationEnabled() const { return m_disableCount == 0; }

void UndoManager::beginUndoGrouping()
{
    if (m_groupingLevel == 0)
        openGroup();
    else
        ++m_groupingLevel;
}

void UndoManager::endUndoGrouping()
{
    if (m_groupingLevel <= m_replayLevel) {
        qWarning("UndoManager: endUndoGrouping without a matching beginUndoGrouping ignored");
        return;
    }
    if (m_groupingLevel == 1) {
        closeGroup();
        return;
    }
    --m_groupingLevel;
    // An event group whose turn ended while inner groups were still open closes with them.
    if (m_groupingLevel == 1 && m_eventGroupOpen && m_eventTurnEnded)
        closeGroup();
}

int UndoManager::groupingLevel() const { return m_groupingLevel; }

std::uint64_t UndoManager::historyState() const { return m_undoStack.empty() ? 0 : m_undoStack.back().state; }

std::uint64_t UndoManager::openGroupState() const { return m_groupingLevel > 0 ? m_openGroup.state : 0; }

void UndoManager::setGroupsByEvent(bool groupsByEvent) { m_groupsByEvent = groupsByEvent; }

bool UndoManager::groupsByEvent() const { return m_groupsByEvent; }

void UndoManager::setActionName(const QString& name)
{
    if (m_groupingLevel > 0)
        m_openGroup.actionName = name;
    else if (!m_undoStack.empty())
        m_undoStack.back().actionName = name;
}

QString UndoManager::undoActionName() const
{
    if (m_mode == Mode::Normal && m_groupingLevel > 0 && !m_openGroup.entries.empty())
        return m_openGroup.actionName;
    return m_undoStack.empty() ? QString() : m_undoStack.back().actionName;
}

QString UndoManager::redoActionName() const
{
    return m_redoStack.empty() ? QString() : m_redoStack.back().actionName;
}

void UndoManager::removeAllActions()
{
    m_undoStack.clear();
    m_redoStack.clear();
    m_openGroup.entries.clear();
    m_disableCount = 0;
    notify(Change::Cleared);
}

void UndoManager::removeAllActions(const void* target)
{
    auto removeFrom = [target](Group& group) {
        std::erase_if(group.entries, [target](const Entry& entry) { return entry.target == target; });
    };
    for (std::vector<Group>* stack : {&m_undoStack, &m_redoStack}) {
        for (Group& group : *stack)
            removeFrom(group);
        std::erase_if(*stack, [](const Group& group) { return group.entries.empty(); });
    }
    removeFrom(m_openGroup);
    tellObservers(m_changeObservers, Change::Cleared);
}

void UndoManager::setChangeCallback(std::function<void(Change)> callback)
{
    m_changeCallback = std::move(callback);
}

void UndoManager::openGroup()
{
    m_openGroup = Group{};
    m_openGroup.state = ++m_lastGroupState;
    m_groupingLevel = 1;
}

// Closes the outermost group: it becomes an undo step (a redo step while undoing) unless
// it has no actions.
void UndoManager::closeGroup()
{
    Group group = std::exchange(m_openGroup, Group{});
    m_groupingLevel = 0;
    m_eventGroupOpen = false;
    m_eventTurnEnded = false;
    if (group.entries.empty())
        return;
    if (m_mode == Mode::Undoing) {
        m_redoStack.push_back(std::move(group));
        return;
    }
    m_undoStack.push_back(std::move(group));
    if (m_mode == Mode::Normal)
        notify(Change::Done);
}

// A zero timer runs once the events already queued to this thread are processed, that is
// at the end of the current event-loop turn.
void UndoManager::scheduleEventGroupClose()
{
    QTimer::singleShot(0, [this, alive = std::weak_ptr<int>(m_lifetime)] {
        if (!alive.expired())
            closeEventGroupAtEndOfTurn();
    });
}

void UndoManager::closeEventGroupNow()
{
    if (m_eventGroupOpen && m_mode == Mode::Normal && m_groupingLevel == 1)
        closeGroup();
}

void UndoManager::closeEventGroupAtEndOfTurn()
{
    if (!m_eventGroupOpen || m_mode != Mode::Normal)
        return;
    if (m_groupingLevel == 1)
        closeGroup();
    else
        m_eventTurnEnded = true;
}

int UndoManager::addChangeObserver(std::function<void(Change)> observer)
{
    m_changeObservers.emplace_back(++m_lastObserverToken, std::move(observer));
    return m_lastObserverToken;
}

void UndoManager::removeChangeObserver(int token)
{
    std::erase_if(m_changeObservers, [token](const auto& observer) { return observer.first == token; });
}

void UndoManager::notify(Change change)
{
    if (m_changeCallback) {
        const std::function<void(Change)> callback = m_changeCallback;
        callback(change);
    }
    tellObservers(m_changeObservers, change);
}

} // namespace platform

namespace platform {

std::vector<UndoManager::GroupSummary> UndoManager::summarise(const std::vector<Group>& stack)
{
    std::vector<GroupSummary> summary;
    summary.reserve(stack.size());
    for (const Group& group : stack)
        summary.push_back({group.actionName, group.entries.size()});
    return summary;
}

} // namespace platform
