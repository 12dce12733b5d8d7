/*
 * Shared behaviour of panes that show numeric properties of the selected elements and edit them.
 * Components are added first, setWc then wires their fields to delegates, and refreshInterface
 * fills them from the selection. Arrow steps and scrubs pass through applyBoundedDelta to
 * applyDelta, while typed numbers go to applyValue; each edit first asks whether live recording
 * refuses it. A component's index in m_components is also its place in the vector shownValues
 * returns, so the two orders must agree. Mode, time and selected elements travel together in a
 * Context taken when an edit or refresh starts.
 */
#include "app/inspector/ZLNumericPropertyPane.h"

#include "app/inspector/ZLInspectorWindow.h"
#include "app/ui/support/ZLDGeometryHelpers.h"
#include "app/ui/theme/ZLDThemeManager.h"
#include "kit/canvas/GhostLayerManager.h"
#include "kit/document/ZLDocument.h"
#include "kit/document/ZLProjectPreferences.h"
#include "kit/model/ZLElement.h"
#include "kit/model/ZLElementSelectionManager.h"
#include "kit/model/ZLProject.h"
#include "kit/timelines/ZLElementTimelines.h"
#include "kit/timelines/ZLKeyedPropertyTimeline.h"
#include "kit/timelines/ZLProjectTimeManager.h"

#include <QGridLayout>
#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

ZLNumericPropertyPane::ZLNumericPropertyPane(const QString& objectName, const QString& title, QWidget* parent)
    : ZLPropertyPaneView(objectName, parent)
    , m_iconButton(new ZLPropertyIconButton(this))
    , m_headerLabel(new QLabel(title, this))
    , m_grid(new QGridLayout(this))
{
    m_grid->setContentsMargins(8, 6, 8, 8);
    m_grid->setHorizontalSpacing(6);
    m_grid->addWidget(m_iconButton, 0, 0);
    m_grid->addWidget(m_headerLabel, 0, 1, 1, 4);
    m_iconButton->setDataSource(this);
    // Starts disabled; refreshInterface and animationManagerDidSelectAnimation enable it outside
    // setup mode.
    m_iconButton->setEnabled(false);
    connect(m_iconButton, &QAbstractButton::clicked, this, [this] { iconButtonPressed(); });
}

void ZLNumericPropertyPane::addComponent(const QString& caption, const QString& identifier, LiveRecordTimelineType mask,
                                         ZLKeyedPropertyType propertyType,
                                         std::function<std::shared_ptr<ZLKeyedPropertyTimeline>(const ZLElementTimelines&)> timeline)
{
    Component component;
    component.identifier = identifier;
    component.mask = mask;
    component.propertyType = propertyType;
    component.timeline = std::move(timeline);
    component.field = new ZLScrubbyTextField(this);
    component.field->setObjectName(identifier);
    component.field->setMinimumWidth(56);
    // Captions take the even columns and fields the odd ones: the first component uses columns 0
    // and 1, the third 4 and 5. The number must be computed before push_back, while the size still
    // equals the new component's index.
    const int column = int(m_components.size()) * 2 + 1;
    if (!caption.isEmpty())
        m_grid->addWidget(new QLabel(caption, this), 1, column - 1, Qt::AlignRight);
    m_grid->addWidget(component.field, 1, column);
    adoptField(component.field);
    m_components.push_back(std::move(component));
    // Extra controls start in the row below the fields. Each added component sets the row back to
    // 2, so all components must be added before the first extra control, or later controls would
    // land on earlier ones.
    m_nextRow = 2;
}

void ZLNumericPropertyPane::addExtraControl(QWidget* control)
{
    m_grid->addWidget(control, m_nextRow++, 1, 1, 4);
}

std::shared_ptr<ZLLiveRecorder> ZLNumericPropertyPane::liveRecorder() const
{
    const auto doc = document();
    return doc ? doc->liveRecorder() : nullptr;
}

bool ZLNumericPropertyPane::recording() const
{
    const auto recorder = liveRecorder();
    return recorder && recorder->recordState() == ZLLiveRecordState::Recording;
}

void ZLNumericPropertyPane::setWc(ZLInspectorWindow* wc)
{
    if (!bindToWindowController(wc, {this, this, this, this}))
        return;
    for (Component& component : m_components) {
        // A delegate is made once and reused at later bindings. The field receives a plain
        // pointer, so the component must keep the delegate for as long as the field uses it. Its
        // blocks hold a QPointer, which turns a call after the pane's destruction into nothing.
        if (!component.delegate) {
            QPointer<ZLNumericPropertyPane> self(this);
            component.delegate = ZLIncrementIntegerTextFieldDelegate::takingDecimals(
                [self](const QString& identifier, float delta) {
                    if (self)
                        self->arrowStep(identifier, delta);
                },
                [self](const QString& identifier, double value) {
                    if (self)
                        self->typedValue(identifier, value);
                },
                component.identifier);
        }
        component.field->setDelegate(component.delegate.get());
        component.field->setScrubDelegate(this);
    }
    m_iconButton->setDataSource(this);
    didBind();
    refreshInterface();
}

bool ZLNumericPropertyPane::shouldDisplayPropertyPane() const
{
    const auto doc = document();
    return doc && doc->selectionManager() && doc->selectionManager()->selectedElementsCount() != 0;
}

// A missing project counts as setup mode, and a missing time manager gives time 0. Without a
// document the element list is empty, so loops over it do nothing.
ZLNumericPropertyPane::Context ZLNumericPropertyPane::context() const
{
    Context context;
    const auto doc = document();
    if (!doc)
        return context;
    if (doc->selectionManager())
        context.elements = doc->selectionManager()->selectedElements();
    context.setupMode = !doc->project() || doc->project()->isSetupMode();
    context.timeInMS = doc->timeManager() ? doc->timeManager()->playheadPositionInMS() : 0;
    return context;
}

void ZLNumericPropertyPane::refreshInterface()
{
    // With nothing selected the fields keep their last text, since the pane is not to be displayed
    // then.
    if (!shouldDisplayPropertyPane())
        return;
    const Context now = context();
    const std::shared_ptr<ZLDTheme> theme = ZLDThemeManager::currentTheme();
    if (theme) {
        m_iconButton->setIcon(iconImage(*theme));
        m_iconButton->setBackgroundColor(theme->propertyIconButtonBackgroundColor());
    }
    m_iconButton->setHighlightColor(highlightColor());
    m_iconButton->setEnabled(!now.setupMode);
    m_iconButton->setToolTip(now.setupMode ? QString() : QStringLiteral("Create Keyframe"));

    // Sized in advance because sharedValues writes by index. It receives the first element's
    // values before shownNumber has been applied to them.
    std::vector<double> first(m_components.size(), 0.0);
    showValues(sharedValues(now, &first), first);
    refreshExtras(now);
}

// Folds the values of all elements into one display value per component. With x values 5 and 8 and
// y values 3 and 3, x is mixed after the second element, but the loop goes on because y is still
// shared. shownValues must give at least one value per component, as at() throws otherwise.
std::vector<ZLSharedFieldValue> ZLNumericPropertyPane::sharedValues(const Context& context, std::vector<double>* first) const
{
    const std::size_t count = m_components.size();
    std::vector<ZLSharedFieldValue> shown(count, ZLSharedFieldValue(fieldFormat()));
    bool isFirst = true;
    for (const std::shared_ptr<ZLElement>& element : context.elements) {
        const std::vector<double> values = shownValues(*element, context.setupMode, context.timeInMS);
        for (std::size_t i = 0; i < count; ++i) {
            if (isFirst && first)
                first->at(i) = values.at(i);
            shown[i].add(shownNumber(values.at(i), context.setupMode));
        }
        isFirst = false;
        // Once every field is mixed, no further element changes what they show.
        if (std::none_of(shown.begin(), shown.end(), [](const ZLSharedFieldValue& value) { return value.shared(); }))
            break;
    }
    return shown;
}

double ZLNumericPropertyPane::shownNumber(double value, bool) const { return value; }

void ZLNumericPropertyPane::showValues(const std::vector<ZLSharedFieldValue>& shown, const std::vector<double>&)
{
    for (std::size_t i = 0; i < m_components.size(); ++i)
        shown[i].showIn(*m_components[i].field);
}

void ZLNumericPropertyPane::animationManagerDidSelectAnimation(ZLAnimationsManager&, const AnimationPtr&)
{
    const auto doc = document();
    m_iconButton->setEnabled(doc && doc->project() && !doc->project()->isSetupMode());
}

// Only a timeline whose property type belongs to one of the components matters here. The first
// match is enough, because a refresh is asked for the pane as a whole and not for one field.
void ZLNumericPropertyPane::refreshForTimeline(const TimelinePtr& timeline)
{
    if (!timeline)
        return;
    for (const Component& component : m_components) {
        if (component.propertyType == timeline->propertyType()) {
            refreshForElementChange();
            return;
        }
    }
}

void ZLNumericPropertyPane::refreshForElementChange()
{
    const auto doc = document();
    const auto selection = doc ? doc->selectionManager() : nullptr;
    m_elementChangeRefresh.elementChanged(selection ? selection->selectedElementsCount() : 0);
}

// An unknown identifier is answered with the component count, one past the last index, so callers
// must compare with the size before indexing. componentOf keeps the same convention.
std::size_t ZLNumericPropertyPane::componentNamed(const QString& identifier) const
{
    for (std::size_t i = 0; i < m_components.size(); ++i) {
        if (m_components[i].identifier == identifier)
            return i;
    }
    return m_components.size();
}

std::size_t ZLNumericPropertyPane::componentOf(const ZLScrubbyTextField* field) const
{
    for (std::size_t i = 0; i < m_components.size(); ++i) {
        if (m_components[i].field == field)
            return i;
    }
    return m_components.size();
}

LiveRecordTimelineType ZLNumericPropertyPane::allMasks() const
{
    LiveRecordTimelineType masks = 0;
    for (const Component& component : m_components)
        masks |= component.mask;
    return masks;
}

// Asking is not silent, because a refusal also tells the user; ask only when an edit is really
// about to happen. Without a window nothing is refused.
bool ZLNumericPropertyPane::refusedByLiveRecording(LiveRecordTimelineType mask) const
{
    return wc() && wc()->warnIfNecessaryForTimelines(mask);
}

void ZLNumericPropertyPane::arrowStep(const QString& identifier, float delta)
{
    const std::size_t component = componentNamed(identifier);
    if (component >= m_components.size())
        return;
    undoGroups()->beginDeltaGroup();
    if (refusedByLiveRecording(m_components[component].mask))
        return;
    applyBoundedDelta(component, double(delta), context(), false);
}

// Suppose the bound were 1000 and the step 10, with elements at 995 and 200. The first would pass
// the bound, so the elements are moved one at a time: 5 units for the first and the full 10 for
// the second.
void ZLNumericPropertyPane::applyBoundedDelta(std::size_t component, double units, const Context& context, bool liveRecorded)
{
    // A step stops at the bound a typed number is held within, so the field never shows a value
    // that, typed back, would be taken as another. Mostly no element is near it: one call moves all.
    const auto beyondBound = [&](const std::shared_ptr<ZLElement>& element) {
        const double value = shownValues(*element, context.setupMode, context.timeInMS).at(component);
        return std::abs(value + units) > ZLSharedFieldValue::kLargestTaken;
    };
    if (std::none_of(context.elements.begin(), context.elements.end(), beyondBound)) {
        applyDelta(component, units, context, liveRecorded);
        return;
    }
    for (const std::shared_ptr<ZLElement>& element : context.elements) {
        const double value = shownValues(*element, context.setupMode, context.timeInMS).at(component);
        // With a bound of 1000 and a value of 1200, a step of +10 gives a difference of -200,
        // whose sign disagrees with the step, so the element is skipped. A step of -10 also gives
        // -200, the signs agree, and the value moves to 1000.
        const double bounded = std::clamp(value + units, -ZLSharedFieldValue::kLargestTaken, ZLSharedFieldValue::kLargestTaken);
        // A value already past the bound (from a file or a drag) is not pulled back by a step away from it.
        if (bounded - value != 0.0 && std::signbit(bounded - value) == std::signbit(units))
            applyDelta(component, bounded - value, Context{{element}, context.setupMode, context.timeInMS}, liveRecorded);
    }
}

void ZLNumericPropertyPane::typedValue(const QString& identifier, double value)
{
    const std::size_t component = componentNamed(identifier);
    if (component >= m_components.size())
        return;
    if (refusedByLiveRecording(m_components[component].mask))
        return;
    const Context now = context();
    if (now.elements.empty())
        return;
    // The text the field shows, typed back, keeps the values it shows (a value with more decimals
    // than shown, left by a drag or a scaled canvas, stays as it is).
    if (sharedValues(now).at(component).shows(value)) {
        refreshInterface(); // the field shows the value's text again, not the text typed
        return;
    }
    // What the field will show for it: typed back, that text gives the same value.
    applyValue(component, ZLSharedFieldValue::takenNumber(value, fieldFormat()), now);
}

// True means that the gesture may go on, not that recording has started: recording starts only
// from the armed state. Ghost layers are made for an armed recorder or for a selection that
// contains a mask.
bool ZLNumericPropertyPane::beginLiveGesture(LiveRecordTimelineType mask)
{
    if (refusedByLiveRecording(mask))
        return false;
    const auto doc = document();
    if (!doc)
        return false;
    // Read once, so that the ghost layers and the recording cover the same elements. A scrub
    // begins here before its first delta is applied, so the ghosts are taken from the elements
    // where the gesture starts.
    const Elements elements = context().elements;
    const auto recorder = liveRecorder();
    const bool armed = recorder && recorder->recordState() == ZLLiveRecordState::Armed;
    const bool maskSelected = doc->selectionManager() && doc->selectionManager()->selectionContainsMask();
    if ((armed || maskSelected) && doc->ghostManager()) {
        const GhostKeep keep = ghostKeep();
        doc->ghostManager()->createGhostLayersFrom(elements, keep.position, keep.rotation, keep.scale);
    }
    if (armed)
        recorder->startRecordingWithTimelines(mask, elements);
    return true;
}

// Recording is stopped before the undo group is closed, so whatever stopRecording changes still
// falls inside the group. Ghost layers are removed whether or not a recording ran, because a
// selected mask brings them up without one. Passing false leaves the scrub group untouched.
void ZLNumericPropertyPane::endLiveGesture(bool closeScrubGroup)
{
    if (recording())
        liveRecorder()->stopRecording();
    if (closeScrubGroup)
        undoGroups()->endScrubGroup();
    const auto doc = document();
    if (doc && doc->ghostManager() && doc->ghostManager()->hasGhostLayers())
        doc->ghostManager()->removeGhostLayers();
}

void ZLNumericPropertyPane::scrubbyTextFieldDidStartScrubbing(ZLScrubbyTextField* field)
{
    const std::size_t component = componentOf(field);
    if (component >= m_components.size() || !beginLiveGesture(m_components[component].mask))
        return;
    // Opened only once the gesture has been accepted, so a refused scrub starts no undo group.
    undoGroups()->beginScrubGroup();
}

void ZLNumericPropertyPane::scrubbyTextFieldDidScrubWithDelta(ZLScrubbyTextField* field, float delta)
{
    const std::size_t component = componentOf(field);
    if (component >= m_components.size() || refusedByLiveRecording(m_components[component].mask))
        return;
    // Only the direction counts: every drag event moves the value by one full step.
    const int sign = ZLSignOfFloat(delta);
    // Deltas of 0.4 and 7 both give +10 units, and -3 gives -10. recording() is asked at every
    // drag event, so applyDelta learns whether this particular step is being recorded.
    applyBoundedDelta(component, 10.0 * sign, context(), recording());
}

void ZLNumericPropertyPane::scrubbyTextFieldDidEndScrubbing(ZLScrubbyTextField*) { endLiveGesture(true); }

// Asks for a keyframe of every component on each selected element. The masks are checked together
// beforehand, so a refusal for one component stops the whole press and no element is left with
// only some of its keyframes. The context is read once, which gives all of them the same time.
// Elements without timelines, and components whose timeline function answers null, are passed
// over.
void ZLNumericPropertyPane::iconButtonPressed()
{
    if (refusedByLiveRecording(allMasks()))
        return;
    const Context now = context();
    for (const std::shared_ptr<ZLElement>& element : now.elements) {
        const std::shared_ptr<ZLElementTimelines> timelines = element->timelines();
        if (!timelines)
            continue;
        for (const Component& component : m_components) {
            if (const std::shared_ptr<ZLKeyedPropertyTimeline> timeline = component.timeline(*timelines))
                timeline->setExistingValueAtTimeInMS(now.timeInMS);
        }
    }
}

bool ZLNumericPropertyPane::propertyIconButtonIsInstantKeyframe(ZLPropertyIconButton*)
{
    const auto doc = document();
    // A missing document, project or preferences object gives false, so the button then counts as
    // not instant.
    return doc && doc->project() && doc->project()->preferences()
        && doc->project()->preferences()->defaultEasingMode() == ZLPropertyKeyframeEasingMode::Instant;
}
