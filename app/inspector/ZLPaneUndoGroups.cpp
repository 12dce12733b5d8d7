/*
 * Merges runs of edits into single undo steps by holding an undo group open between a begin and an
 * end call. Arrow steps and scrubs each have their own flag, so repeated begins open one group and
 * repeated ends close it once. The undo manager is held weakly and locked at each use.
 */
#include "app/inspector/ZLPaneUndoGroups.h"

#include "app/inspector/ZLScrubbyTextField.h"
#include "platform/foundation/UndoManager.h"

#include <QKeyEvent>

ZLPaneUndoGroups::ZLPaneUndoGroups(QObject* parent)
    : QObject(parent)
{
}

ZLPaneUndoGroups::~ZLPaneUndoGroups()
{
    endDeltaGroup();
    endScrubGroup();
}

void ZLPaneUndoGroups::setUndoManager(const std::shared_ptr<platform::UndoManager>& undoManager)
{
    if (m_undoManager.lock() == undoManager)
        return;
    // Open groups must be closed before the pointer is replaced, because the end calls go to the
    // manager stored at that moment.
    endDeltaGroup();
    endScrubGroup();
    m_undoManager = undoManager;
}

void ZLPaneUndoGroups::beginDeltaGroup()
{
    if (m_groupingDeltaUndos)
        return;
    if (const auto undo = m_undoManager.lock()) {
        // The flag is set only when a manager exists, so no end is later sent for a group that was
        // never opened.
        m_groupingDeltaUndos = true;
        undo->beginUndoGrouping();
    }
}

void ZLPaneUndoGroups::endDeltaGroup()
{
    if (!m_groupingDeltaUndos)
        return;
    // Cleared even if the manager is gone, so that a later run can open a group again.
    m_groupingDeltaUndos = false;
    if (const auto undo = m_undoManager.lock())
        undo->endUndoGrouping();
}

void ZLPaneUndoGroups::beginScrubGroup()
{
    if (m_groupingScrubbyUndos)
        return;
    if (const auto undo = m_undoManager.lock()) {
        m_groupingScrubbyUndos = true;
        undo->beginUndoGrouping();
    }
}

void ZLPaneUndoGroups::endScrubGroup()
{
    if (!m_groupingScrubbyUndos)
        return;
    m_groupingScrubbyUndos = false;
    if (const auto undo = m_undoManager.lock())
        undo->endUndoGrouping();
}

void ZLPaneUndoGroups::watch(ZLScrubbyTextField* field)
{
    field->installEventFilter(this);
    connect(field, &ZLScrubbyTextField::editingEnded, this, &ZLPaneUndoGroups::endDeltaGroup);
    // A typed value is a step of its own, apart from an arrow step or a scrub that goes on from it.
    connect(field, &ZLScrubbyTextField::typedValueCommitted, this, [this] {
        if (const auto undo = m_undoManager.lock())
            undo->closeEventGroupNow();
    });
}

bool ZLPaneUndoGroups::eventFilter(QObject* watched, QEvent* event)
{
    // A held key can send auto-repeat releases, which are skipped so that the whole run stays one
    // group; the real release ends it, whichever key it was.
    if (event->type() == QEvent::KeyRelease && !static_cast<QKeyEvent*>(event)->isAutoRepeat())
        endDeltaGroup();
    else if (event->type() == QEvent::FocusOut)
        endDeltaGroup();
    return QObject::eventFilter(watched, event);
}
