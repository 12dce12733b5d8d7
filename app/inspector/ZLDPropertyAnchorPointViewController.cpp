/*
 * Shows one anchor component per field for the selected elements and writes edits straight back to
 * those elements. Typed text, arrow commands and scrubbing end in changeAnchorPoints, which
 * applies a function to the component that the edited field stands for. Display, steps and typed
 * values share one number format, so a written anchor is one the field can show. Model, selection
 * and theme callbacks lead back to refreshInterface, which works the shown values out afresh from
 * the selection.
 */
#include "app/inspector/ZLDPropertyAnchorPointViewController.h"

#include "app/inspector/ZLEditedNumber.h"
#include "app/inspector/ZLInspectorWindow.h"
#include "app/inspector/ZLSharedFieldValue.h"
#include "app/ui/support/ZLDGeometryHelpers.h"
#include "app/ui/theme/ZLDThemeManager.h"
#include "kit/document/ZLDocument.h"
#include "kit/model/ZLElement.h"
#include "kit/model/ZLElementSelectionManager.h"
#include "kit/model/ZLProject.h"
#include "kit/timelines/ZLElementTimelines.h"
#include "kit/timelines/ZLKeyedPropertyTimeline.h"
#include "kit/timelines/ZLProjectTimeManager.h"

#include <QGridLayout>
#include <QLabel>

namespace {
// Used for showing, stepping and typing alike; giving one of them another format would let the
// fields show something other than what was written.
constexpr ZLSharedFieldValue::Format kFormat = ZLSharedFieldValue::Format::floatNumber;
}

ZLDPropertyAnchorPointViewController::ZLDPropertyAnchorPointViewController(QWidget* parent)
    : ZLPropertyPaneView(QStringLiteral("ZLDPropertyAnchorPointViewController"), parent)
    , m_anchorXField(new ZLScrubbyTextField(this))
    , m_anchorYField(new ZLScrubbyTextField(this))
    , m_iconButton(new ZLPropertyIconButton(this))
{
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(8, 6, 8, 8);
    grid->addWidget(m_iconButton, 0, 0);
    grid->addWidget(new QLabel(QStringLiteral("Anchor Point"), this), 0, 1, 1, 4);
    grid->addWidget(new QLabel(QStringLiteral("X"), this), 1, 0, Qt::AlignRight);
    grid->addWidget(m_anchorXField, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("Y"), this), 1, 2, Qt::AlignRight);
    grid->addWidget(m_anchorYField, 1, 3);
    m_anchorXField->setObjectName(QStringLiteral("anchorXField"));
    m_anchorYField->setObjectName(QStringLiteral("anchorYField"));
    adoptField(m_anchorXField);
    adoptField(m_anchorYField);
    m_iconButton->setDataSource(this);
    m_iconButton->setEnabled(false);
    connect(m_iconButton, &QAbstractButton::clicked, this, [this] { iconButtonPressed(); });
}

// The pane registers itself for both element changes and selection changes. When the binding
// returns false the rest is skipped, so the fields keep the delegates they had.
void ZLDPropertyAnchorPointViewController::setWc(ZLInspectorWindow* wc)
{
    ZLInspectorListener::Targets targets;
    targets.change = this;
    targets.selection = this;
    if (!bindToWindowController(wc, targets))
        return;
    for (ZLScrubbyTextField* field : {m_anchorXField, m_anchorYField}) {
        field->setDelegate(this);
        field->setScrubDelegate(this);
    }
    m_iconButton->setEnabled(false);
    refreshInterface();
}

// The selection count goes to m_anchorChangeRefresh, whose callback is refreshInterface, instead
// of refreshing here directly. A count of 0 stands for having no document or no selection manager.
void ZLDPropertyAnchorPointViewController::elementAnchorPointChanged(const ElementPtr&)
{
    const auto doc = document();
    m_anchorChangeRefresh.elementChanged(doc && doc->selectionManager() ? doc->selectionManager()->selectedElementsCount() : 0);
}

bool ZLDPropertyAnchorPointViewController::shouldDisplayPropertyPane() const
{
    const auto doc = document();
    return doc && doc->project() && doc->project()->isSetupMode() && doc->selectionManager()
        && doc->selectionManager()->selectedElementsCount() != 0;
}

void ZLDPropertyAnchorPointViewController::refreshInterface()
{
    // The icon comes before the document check, so it follows the theme even while no document is
    // bound.
    if (const std::shared_ptr<ZLDTheme> theme = ZLDThemeManager::currentTheme())
        m_iconButton->setIcon(theme->propAPIMG());
    const auto doc = document();
    if (!doc || !doc->selectionManager())
        return;
    sharedAnchor(m_anchorXField).showIn(*m_anchorXField);
    sharedAnchor(m_anchorYField).showIn(*m_anchorYField);
}

// Gathers one component over the selection; a field other than the X field is read as Y. Without a
// document the value comes back with nothing added to it.
ZLSharedFieldValue ZLDPropertyAnchorPointViewController::sharedAnchor(const QLineEdit* field) const
{
    ZLSharedFieldValue shown(kFormat);
    const auto doc = document();
    if (!doc || !doc->selectionManager())
        return shown;
    const bool setupMode = doc->project() && doc->project()->isSetupMode();
    for (const std::shared_ptr<ZLElement>& element : doc->selectionManager()->selectedElements()) {
        // Outside setup mode each element counts as (0, 0), so the result there says nothing about
        // the real anchors.
        const QPointF anchor = setupMode ? element->anchorPoint() : QPointF(0, 0);
        shown.add(field == m_anchorXField ? anchor.x() : anchor.y());
        // Once two elements differ, no later one can make the value shared again. With x anchors
        // 0.5, 0.25 and 0.5 the loop stops at the second.
        if (!shown.shared())
            break;
    }
    return shown;
}

double ZLDPropertyAnchorPointViewController::steppedAnchor(double value, double step)
{
    // A step lands on an anchor the field shows as it is, within the bound of a typed one.
    return ZLSharedFieldValue::takenNumber(value + step, kFormat);
}

void ZLDPropertyAnchorPointViewController::changeAnchorPoints(const QLineEdit* field,
                                                              const std::function<double(double)>& change)
{
    const auto doc = document();
    if (!doc || !doc->selectionManager())
        return;
    for (const std::shared_ptr<ZLElement>& element : doc->selectionManager()->selectedElements()) {
        QPointF anchor = element->anchorPoint();
        if (field == m_anchorXField)
            anchor.setX(change(anchor.x()));
        else if (field == m_anchorYField)
            anchor.setY(change(anchor.y()));
        element->setAnchorPoint(anchor);
    }
}

void ZLDPropertyAnchorPointViewController::scrubbyTextFieldDidStartScrubbing(ZLScrubbyTextField*)
{
    // Begin and end must stay paired: the deltas that arrive between them belong to one undo
    // group.
    undoGroups()->beginScrubGroup();
}

void ZLDPropertyAnchorPointViewController::scrubbyTextFieldDidScrubWithDelta(ZLScrubbyTextField* field, float delta)
{
    // Just the direction of the drag counts, not its length: deltas of 1 and 7 both move the
    // anchor by 0.1, and a zero delta writes nothing.
    const int step = ZLSignOfFloat(delta);
    if (step != 0)
        changeAnchorPoints(field, [step](double value) { return steppedAnchor(value, step * 0.1); });
}

void ZLDPropertyAnchorPointViewController::scrubbyTextFieldDidEndScrubbing(ZLScrubbyTextField*)
{
    undoGroups()->endScrubGroup();
}

// Up takes 0.5 to 0.51 and Shift with Up takes it to 0.6. Zero is returned for Other, which
// controlTextViewDoCommandBySelector turns away before it asks for a step.
double ZLDPropertyAnchorPointViewController::stepForCommand(ZLTextCommand command)
{
    switch (command) {
    case ZLTextCommand::MoveUp:
        return 0.01;
    case ZLTextCommand::MoveDown:
        return -0.01;
    case ZLTextCommand::MoveUpAndModifySelection:
        return 0.1;
    case ZLTextCommand::MoveDownAndModifySelection:
        return -0.1;
    case ZLTextCommand::Other:
        break;
    }
    return 0;
}

bool ZLDPropertyAnchorPointViewController::controlTextViewDoCommandBySelector(QLineEdit* control, ZLTextCommand command)
{
    // Only the four arrow commands open the group, so Return or Tab never leave one open.
    if (command == ZLTextCommand::Other)
        return false;
    // The group has to be open before the anchors are written, or the step would fall outside it.
    undoGroups()->beginDeltaGroup();
    const double step = stepForCommand(command);
    changeAnchorPoints(control, [step](double value) { return steppedAnchor(value, step); });
    // True reports the command as handled; the false above leaves Return, Tab and the like to the
    // field.
    return true;
}

// Each path returns true, so this pane never holds the user in the field. A null control and the
// case refuseIfNoNumber reports end the edit without touching an anchor.
bool ZLDPropertyAnchorPointViewController::controlTextShouldEndEditing(QLineEdit* control)
{
    if (!control || ZLEditedNumber::refuseIfNoNumber(*control))
        return true;
    if (const std::optional<double> value = ZLEditedNumber::valueOf(*control)) {
        // The text the field shows, typed back, keeps the anchors as they are.
        if (sharedAnchor(control).shows(*value)) {
            refreshInterface(); // the field shows the anchor's text again, not the text typed
            return true;
        }
        // The typed number is brought into range once, then given to each selected element
        // whatever it held before: typing 0.5 over x anchors 0.2 and 0.8 leaves both at 0.5.
        const double taken = ZLSharedFieldValue::takenNumber(*value, kFormat);
        changeAnchorPoints(control, [taken](double) { return taken; });
    }
    return true;
}

void ZLDPropertyAnchorPointViewController::iconButtonPressed()
{
    const auto doc = document();
    if (!doc || !doc->selectionManager() || !doc->timeManager())
        return;
    // Read once before the loop, so the elements are all handled at the same playhead time.
    const int32_t time = doc->timeManager()->playheadPositionInMS();
    for (const std::shared_ptr<ZLElement>& element : doc->selectionManager()->selectedElements()) {
        // An element may have no timelines, and either position timeline may be absent on its own,
        // hence the separate checks.
        if (const std::shared_ptr<ZLElementTimelines> timelines = element->timelines()) {
            if (timelines->xPosition())
                timelines->xPosition()->setExistingValueAtTimeInMS(time);
            if (timelines->yPosition())
                timelines->yPosition()->setExistingValueAtTimeInMS(time);
        }
    }
}
