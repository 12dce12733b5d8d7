#pragma once
// The canvas size pane: width and height in points, a button that swaps them and an icon that
// shows the orientation; shown in setup mode while nothing is selected. Edits write the canvas
// element's size directly; a scrub adds the raw horizontal mouse movement. No side is ever set
// below 1 point.
#include "app/inspector/ZLIncrementIntegerTextFieldDelegate.h"
#include "app/inspector/ZLPropertyIconButton.h"
#include "app/inspector/ZLPropertyPaneView.h"
#include "app/inspector/ZLScrubbyTextField.h"

#include <QPushButton>
#include <QSizeF>
#include <QWidget>
#include <memory>

class ZLCanvasElement;
class ZLDocument;
class ZLInspectorWindow;

class ZLPropertyCanvasSizeViewController : public ZLPropertyPaneView,
                                           public ZLScrubbyTextFieldDelegate,
                                           public ZLPropertyIconButtonDataSource,
                                           public ZLChangeListener {
    Q_OBJECT
public:
    // The smallest side the pane sets.
    static constexpr double kMinimumSide = 1.0;

    explicit ZLPropertyCanvasSizeViewController(QWidget* parent = nullptr);
    void setWc(ZLInspectorWindow* wc);

    bool shouldDisplayPropertyPane() const override;

    void updateInterfaceWithTheme();
    void updateCanvasIconOrientation();
    void swapWidthAndHeightFields();
    void iconButtonPressed() {}

    ZLScrubbyTextField* widthField() const { return m_widthField; }
    ZLScrubbyTextField* heightField() const { return m_heightField; }
    ZLIncrementIntegerTextFieldDelegate* widthFieldDelegate() const { return m_widthFieldDelegate.get(); }
    ZLIncrementIntegerTextFieldDelegate* heightFieldDelegate() const { return m_heightFieldDelegate.get(); }
    ZLPropertyIconButton* iconButton() const { return m_iconButton; }
    QPushButton* swapButton() const { return m_swapButton; }
    // Whether the icon shows a landscape canvas.
    bool showsLandscape() const { return m_showsLandscape; }

    void elementSizeChanged(const ElementPtr& element) override;
    void receiveThemeChangeNotification(const platform::Notification&) override { updateInterfaceWithTheme(); }
    void scrubbyTextFieldDidStartScrubbing(ZLScrubbyTextField* field) override;
    void scrubbyTextFieldDidScrubWithDelta(ZLScrubbyTextField* field, float delta) override;
    void scrubbyTextFieldDidEndScrubbing(ZLScrubbyTextField* field) override;
    bool propertyIconButtonIsInstantKeyframe(ZLPropertyIconButton*) override { return false; }

private:
    std::shared_ptr<ZLCanvasElement> canvas() const;
    // Sets the canvas size, each side at least kMinimumSide.
    void setCanvasSize(QSizeF size);
    // The canvas size as the model holds it, in both fields and the icon.
    void showCanvasSize(const ZLCanvasElement& canvasElement);
    // A step lands on a side the field shows as it is (three decimals).
    void addToSide(bool width, double delta);
    void arrowStep(const QString& identifier, float delta);
    // A typed side is taken as the field will show it; the side the field shows already, typed
    // back, keeps the side as it is (a scaled canvas may hold more decimals than are shown).
    void typedValue(const QString& identifier, double value);

    ZLScrubbyTextField* m_widthField;
    ZLScrubbyTextField* m_heightField;
    std::unique_ptr<ZLIncrementIntegerTextFieldDelegate> m_widthFieldDelegate;
    std::unique_ptr<ZLIncrementIntegerTextFieldDelegate> m_heightFieldDelegate;
    ZLPropertyIconButton* m_iconButton;
    QPushButton* m_swapButton;
    bool m_showsLandscape = false;
};
