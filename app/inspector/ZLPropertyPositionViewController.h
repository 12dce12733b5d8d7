#pragma once
// The position pane: x and y in points; in animate mode the translation from the setup position
// at the playhead, under the title "Translation".
#include "app/inspector/ZLNumericPropertyPane.h"

class ZLPropertyPositionViewController : public ZLNumericPropertyPane {
    Q_OBJECT
public:
    explicit ZLPropertyPositionViewController(QWidget* parent = nullptr);

    ZLScrubbyTextField* positionXField() const { return field(0); }
    ZLScrubbyTextField* positionYField() const { return field(1); }

    void elementPositionChanged(const ElementPtr&) override { refreshForElementChange(); }
    void elementsPositionChanged(const std::vector<ElementPtr>&) override { refreshForElementChange(); }
    // A new anchor point moves the position so that the element keeps its place on the canvas,
    // and the model tells only of the anchor: a scale about a handle, an anchor drag and their
    // undo all change the position this way.
    void elementAnchorPointChanged(const ElementPtr&) override { refreshForElementChange(); }

protected:
    std::vector<double> shownValues(const ZLElement& element, bool setupMode, int32_t timeInMS) const override;
    void applyDelta(std::size_t component, double units, const Context& context, bool liveRecorded) override;
    void applyValue(std::size_t component, double units, const Context& context) override;
    GhostKeep ghostKeep() const override { return {true, false, false}; }
    QImage iconImage(const ZLDTheme& theme) const override;
    QColor highlightColor() const override;
    void refreshExtras(const Context& context) override;
};
