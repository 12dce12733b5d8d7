/*
 * Keeps a pane's model callbacks and undo groups attached to whichever document its window has.
 * Binding may be repeated: the listener is made once and then bound again or unbound.
 */
#include "app/inspector/ZLPropertyPaneView.h"

#include "app/inspector/ZLInspectorWindow.h"
#include "app/inspector/ZLScrubbyTextField.h"
#include "app/ui/theme/ZLDThemeManager.h"
#include "kit/document/ZLDocument.h"
#include "kit/model/ZLProject.h"

ZLPropertyPaneView::ZLPropertyPaneView(const QString& objectName, QWidget* parent)
    : QWidget(parent)
    , m_undoGroups(new ZLPaneUndoGroups(this))
{
    setObjectName(objectName);
    ZLDThemeManager::sharedManager().registerThemeChangeWatcher(this);
}

ZLPropertyPaneView::~ZLPropertyPaneView()
{
    // Null when the pane was never bound.
    if (m_listener)
        m_listener->unbind();
    for (ZLScrubbyTextField* field : m_fields) {
        field->setDelegate(nullptr);
        field->setScrubDelegate(nullptr);
    }
}

std::shared_ptr<ZLDocument> ZLPropertyPaneView::document() const { return m_wc ? m_wc->document() : nullptr; }

bool ZLPropertyPaneView::bindToWindowController(ZLInspectorWindow* wc, ZLInspectorListener::Targets targets)
{
    m_wc = wc;
    if (!m_listener)
        m_listener = ZLInspectorListener::create(this, targets);
    const std::shared_ptr<ZLDocument> doc = document();
    // The window stays stored even here, so wc() still answers while the callbacks and undo groups
    // are detached.
    if (!doc) {
        m_listener->unbind();
        m_undoGroups->setUndoManager(nullptr);
        return false;
    }
    // A document without a project still counts as bound: the undo groups get no manager, but the
    // listener is bound and the result is true.
    m_undoGroups->setUndoManager(doc->project() ? doc->project()->undoManager() : nullptr);
    m_listener->bind(doc);
    return true;
}

void ZLPropertyPaneView::adoptField(ZLScrubbyTextField* field)
{
    m_fields.push_back(field);
    m_undoGroups->watch(field);
}
