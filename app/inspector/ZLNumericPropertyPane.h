#pragma once
// The design the position, scale, opacity and rotation panes share. Each shows the selected
// elements' value (setup values in setup mode, values at the playhead in animate mode) in one or
// two scrubby fields; typing, arrow steps and scrubs go through the subclass's calculator calls,
// which write setup values or keyframes at the playhead for every selected element. A scrub and
// a run of arrow steps are one undo step each; a scrub, slide or dial turn records live while the
// recorder is armed. The round button pins the current values as keyframes (animate mode only).
#include "app/inspector/ZLIncrementIntegerTextFieldDelegate.h"
#include "app/inspector/ZLPropertyIconButton.h"
#include "app/inspector/ZLPropertyPaneView.h"
#include "app/inspector/ZLScrubbyTextField.h"
#include "app/inspector/ZLSelectionChangeRefresh.h"
#include "app/inspector/ZLSharedFieldValue.h"
#include "kit/timelines/ZLKeyedPropertyType.h"
#include "kit/timelines/ZLLiveRecorder.h"

#include <QLabel>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

class QGridLayout;
class ZLDTheme;
class ZLDocument;
class ZLElement;
class ZLElementTimelines;
class ZLInspectorWindow;
class ZLKeyedPropertyTimeline;

class ZLNumericPropertyPane : public ZLPropertyPaneView,
                              public ZLScrubbyTextFieldDelegate,
                              public ZLPropertyIconButtonDataSource,
                              public ZLChangeListener,
                              public ZLElementSelectionManagerListener,
                              public ZLAnimationsManagerChangeListener,
                              public ZLProjectTimeManagerPlayheadListener {
    Q_OBJECT
public:
    using Elements = std::vector<std::shared_ptr<ZLElement>>;

    // Binds the pane to the window's document (again after a revert; null unbinds).
    void setWc(ZLInspectorWindow* wc);

    // --- ZLPropertyPane: shown while at least one element is selected, in either mode.
    bool shouldDisplayPropertyPane() const override;

    void refreshInterface();
    // For a change to one element's values: at once while few elements are selected; with many,
    // once as the turn of the event loop ends, so that a change to every element of a large
    // selection reads the selection once, not once per element.
    void refreshForElementChange();
    // How many refreshes element changes have run (for tests that count them).
    uint64_t elementChangeRefreshes() const { return m_elementChangeRefresh.refreshes(); }
    // "Create Keyframe": pins the current values of the pane's timelines at the playhead.
    void iconButtonPressed();

    ZLPropertyIconButton* iconButton() const { return m_iconButton; }
    QLabel* headerLabel() const { return m_headerLabel; }
    ZLScrubbyTextField* field(std::size_t component) const { return m_components.at(component).field; }
    ZLIncrementIntegerTextFieldDelegate* fieldDelegate(std::size_t component) const
    {
        return m_components.at(component).delegate.get();
    }

    // --- model callbacks
    void elementSelectionManagerDidSelectElement(ZLElementSelectionManager&, const ElementPtr&) override { refreshInterface(); }
    void elementSelectionManagerDidDeselectElement(ZLElementSelectionManager&, const ElementPtr&) override { refreshInterface(); }
    void elementSelectionManagerDidChangeSelection(ZLElementSelectionManager&, const std::vector<ZLElementSelectionChange>&) override
    {
        refreshInterface();
    }
    void timeManagerDidUpdatePlayhead(ZLProjectTimeManager&) override { refreshInterface(); }
    void animationManagerDidSelectAnimation(ZLAnimationsManager&, const AnimationPtr&) override;
    void timelineAddedKeyframe(const TimelinePtr& timeline, const KeyframePtr&) override { refreshForTimeline(timeline); }
    void timelineChangedKeyframe(const TimelinePtr& timeline, const KeyframePtr&) override { refreshForTimeline(timeline); }
    void timelineDeletedKeyframe(const TimelinePtr& timeline, const KeyframePtr&) override { refreshForTimeline(timeline); }
    void receiveThemeChangeNotification(const platform::Notification&) override { refreshInterface(); }

    // --- scrubbing
    void scrubbyTextFieldDidStartScrubbing(ZLScrubbyTextField* field) override;
    void scrubbyTextFieldDidScrubWithDelta(ZLScrubbyTextField* field, float delta) override;
    void scrubbyTextFieldDidEndScrubbing(ZLScrubbyTextField* field) override;

    bool propertyIconButtonIsInstantKeyframe(ZLPropertyIconButton*) override;

protected:
    // What the ghost layers of a live gesture keep from the start.
    struct GhostKeep {
        bool position = false;
        bool rotation = false;
        bool scale = false;
    };
    struct Component {
        QString identifier;
        LiveRecordTimelineType mask = 0;
        ZLKeyedPropertyType propertyType = ZLKeyedPropertyType::KeyAll;
        std::function<std::shared_ptr<ZLKeyedPropertyTimeline>(const ZLElementTimelines&)> timeline;
        ZLScrubbyTextField* field = nullptr;
        std::unique_ptr<ZLIncrementIntegerTextFieldDelegate> delegate;
    };
    struct Context {
        Elements elements;
        bool setupMode = true;
        int32_t timeInMS = 0;
    };

    ZLNumericPropertyPane(const QString& objectName, const QString& title, QWidget* parent);

    // Adds a field for one component, with its caption; subclasses call it from their constructor.
    void addComponent(const QString& caption, const QString& identifier, LiveRecordTimelineType mask,
                      ZLKeyedPropertyType propertyType,
                      std::function<std::shared_ptr<ZLKeyedPropertyTimeline>(const ZLElementTimelines&)> timeline);
    // A row below the fields for the pane's own control.
    void addExtraControl(QWidget* control);

    // The shown value of every component of an element, in the field's unit, not truncated.
    virtual std::vector<double> shownValues(const ZLElement& element, bool setupMode, int32_t timeInMS) const = 0;
    // Moves every element's component by `units` of the field's unit (an arrow step or a scrub
    // step) through the calculator.
    virtual void applyDelta(std::size_t component, double units, const Context& context, bool liveRecorded) = 0;
    // Sets every element's component to `units` of the field's unit.
    virtual void applyValue(std::size_t component, double units, const Context& context) = 0;
    virtual GhostKeep ghostKeep() const = 0;
    virtual QImage iconImage(const ZLDTheme& theme) const = 0;
    virtual QColor highlightColor() const = 0;
    // The number a field shows for a shown value (see shownValues) in setup or animate mode: by
    // default the value itself, which the field writes with three decimals (see
    // ZLSharedFieldValue::textOf).
    virtual double shownNumber(double value, bool setupMode) const;
    // How the fields write their numbers.
    virtual ZLSharedFieldValue::Format fieldFormat() const { return ZLSharedFieldValue::Format::floatNumber; }
    // Shows the values: each field shows what every selected element shares or carries the mixed
    // mark (`shown`); `first` holds the first element's values, for the pane's own controls.
    virtual void showValues(const std::vector<ZLSharedFieldValue>& shown, const std::vector<double>& first);
    // The pane's own part of a refresh (labels, lock button, dial colours).
    virtual void refreshExtras(const Context& context) { (void)context; }
    // Called once the pane is bound to a window controller.
    virtual void didBind() {}

    // The current selection, mode and playhead.
    Context context() const;
    std::shared_ptr<ZLLiveRecorder> liveRecorder() const;
    bool recording() const;
    // The window refuses the change when the playhead lies in a live-recorded run.
    bool refusedByLiveRecording(LiveRecordTimelineType mask) const;
    // Start of a scrub, slide or dial turn: ghosts when armed or a mask is selected, recording
    // when armed. False when refused.
    bool beginLiveGesture(LiveRecordTimelineType mask);
    // End of one: stops the recorder when it records, closes the scrub's undo group when asked
    // and removes the ghosts.
    void endLiveGesture(bool closeScrubGroup = false);
    LiveRecordTimelineType allMasks() const;
    std::size_t componentOf(const ZLScrubbyTextField* field) const;

    std::vector<Component> m_components;
    ZLSelectionChangeRefresh m_elementChangeRefresh{this, [this] { refreshInterface(); }};

private:
    void refreshForTimeline(const TimelinePtr& timeline);
    void arrowStep(const QString& identifier, float delta);
    // applyDelta, for each element no further than the bound of ZLSharedFieldValue::takenNumber.
    void applyBoundedDelta(std::size_t component, double units, const Context& context, bool liveRecorded);
    // What each field shows for the elements of `context`; `first` receives the first element's values.
    std::vector<ZLSharedFieldValue> sharedValues(const Context& context, std::vector<double>* first = nullptr) const;
    // A typed number is taken as the field will show it: three decimals, within the bound of
    // ZLSharedFieldValue::takenNumber.
    void typedValue(const QString& identifier, double value);
    std::size_t componentNamed(const QString& identifier) const;

    ZLPropertyIconButton* m_iconButton;
    QLabel* m_headerLabel;
    QGridLayout* m_grid;
    int m_nextRow = 1;
};
