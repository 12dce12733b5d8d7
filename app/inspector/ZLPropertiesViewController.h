#pragma once
// The right-hand pane of the document window: a header naming what is selected and, below it, a
// stack of the property panes that apply to the selection and the mode, each under a themed
// separator. It owns the thirteen panes, makes them once, and rebuilds the stack when the
// selection (0.01 s after each selection callback), the selected animation, the canvas video or
// the theme changes. Each pane decides alone whether it shows and keeps its own values current.
#include "app/inspector/ZLDPropertiesPane.h"
#include "app/inspector/ZLInspectorListener.h"
#include "app/inspector/ZLPropertyPane.h"
#include "app/ui/theme/ZLDThemeWatcher.h"

#include <QWidget>
#include <memory>
#include <vector>

class BackgroundColorPropertyPane;
class CanvasVideoPropertyPane;
class ImagePropertyPane;
class QScrollArea;
class TextPropertyPane;
class QVBoxLayout;
class ZLDPropertyAnchorPointViewController;
class ZLDocument;
class ZLHeaderView;
class ZLPropertyCanvasSizeViewController;
class ZLPropertyOpacityViewController;
class ZLPropertyPositionViewController;
class ZLPropertyRotateViewController;
class ZLPropertyScaleViewController;
class ZLPropertyZPositionViewController;
class ZLDTypePropertyViewController;

class ZLPropertiesViewController : public QWidget,
                                   public ZLDPropertiesPane,
                                   public ZLDThemeWatcher,
                                   public ZLChangeListener,
                                   public ZLElementSelectionManagerListener,
                                   public ZLAnimationsManagerChangeListener {
    Q_OBJECT
public:
    // The delay between a selection callback and the rebuild it schedules.
    static constexpr int kSelectionRefreshDelayMS = 10;
    // True between a selection callback and the rebuild it scheduled.
    bool refreshIsScheduled() const { return m_refreshScheduled; }

    explicit ZLPropertiesViewController(QWidget* parent = nullptr);
    ~ZLPropertiesViewController() override;

    // --- ZLDPropertiesPane: the first call makes the panes; later calls bind them again (null
    // unbinds).
    void setWc(ZLInspectorWindow* wc) override;
    QWidget* paneWidget() override { return this; }
    void endGestureInProgress() override;
    ZLInspectorWindow* wc() const { return m_wc; }

    void refreshInterface();
    void updateHeader();
    void addPropertyPaneIfShouldDisplay(ZLPropertyPane* pane);

    // The panes in stack order; a place whose pane is not made yet is null.
    std::vector<ZLPropertyPane*> panesInStackOrder() const;
    // The panes' views now in the stack, top first (separators left out).
    std::vector<QWidget*> stackedViews() const;
    // The separators now in the stack, top first.
    std::vector<QWidget*> stackedSeparators() const;

    ZLHeaderView* headerView() const { return m_headerView; }
    QScrollArea* scrollView() const { return m_scrollView; }
    QWidget* stackView() const { return m_stackView; }

    ZLPropertyCanvasSizeViewController* canvasSizeVC() const { return m_canvasSizeVC; }
    ZLPropertyPositionViewController* positionVC() const { return m_positionVC; }
    ZLPropertyScaleViewController* scaleVC() const { return m_scaleVC; }
    ZLPropertyOpacityViewController* opacityVC() const { return m_opacityVC; }
    ZLPropertyRotateViewController* rotateVC() const { return m_rotateVC; }
    ZLDPropertyAnchorPointViewController* anchorVC() const { return m_anchorVC; }
    BackgroundColorPropertyPane* backgroundColorVC() const { return m_backgroundColorVC; }
    CanvasVideoPropertyPane* canvasVideoVC() const { return m_canvasVideoVC; }
    TextPropertyPane* textVC() const { return m_textVC; }
    ImagePropertyPane* imageVC() const { return m_imageVC; }
    ImagePropertyPane* maskVC() const { return m_maskVC; }
    ZLPropertyZPositionViewController* zPositionVC() const { return m_zPositionVC; }
    ZLDTypePropertyViewController* typeVC() const { return m_typeVC; }

    // --- model callbacks
    void elementSelectionManagerDidSelectElement(ZLElementSelectionManager&, const ElementPtr&) override;
    void elementSelectionManagerDidDeselectElement(ZLElementSelectionManager&, const ElementPtr&) override;
    void elementSelectionManagerDidChangeSelection(ZLElementSelectionManager&, const std::vector<ZLElementSelectionChange>&) override;
    void animationManagerDidSelectAnimation(ZLAnimationsManager&, const AnimationPtr&) override { refreshInterface(); }
    // Reaches the GUI thread first when the canvas video is set from another thread.
    void canvasVideoChanged(const std::shared_ptr<ZLCanvasElement>&) override { refreshInterface(); }
    void receiveThemeChangeNotification(const platform::Notification&) override { refreshInterface(); }

protected:
    // A click on the inspector's own background ends any field editing, committing a typed value.
    void mousePressEvent(QMouseEvent* event) override;
    // Keeps the pane at least as wide as the widest pane shown so far needs, beside the scroll
    // bar: it widens for wider panes but does not narrow again when a selection shows narrower
    // ones, so that a click on an element does not move the panes beside it (and, while the
    // canvas fills its pane, zoom the canvas).
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void fitWidthToPanes();
    void fitSeparatorsToColumn();
    // The panes' column: the inspector's width less what lies beside the column (the vertical
    // scroll bar and the frame). Dividers are as wide as the column.
    int besideColumn() const;
    int columnWidth() const;
    void makePanes();
    void bindPanes();
    void scheduleRefreshAfterSelection();
    std::shared_ptr<ZLDocument> document() const;

    ZLInspectorWindow* m_wc = nullptr;
    std::shared_ptr<ZLInspectorListener> m_listener;
    ZLHeaderView* m_headerView;
    QScrollArea* m_scrollView;
    QWidget* m_stackView;
    QVBoxLayout* m_stackLayout;
    bool m_panesMade = false;
    bool m_refreshScheduled = false;
    int m_widestNeeded = 0;

    ZLPropertyCanvasSizeViewController* m_canvasSizeVC = nullptr;
    ZLPropertyPositionViewController* m_positionVC = nullptr;
    ZLPropertyScaleViewController* m_scaleVC = nullptr;
    ZLPropertyOpacityViewController* m_opacityVC = nullptr;
    ZLPropertyRotateViewController* m_rotateVC = nullptr;
    ZLDPropertyAnchorPointViewController* m_anchorVC = nullptr;
    BackgroundColorPropertyPane* m_backgroundColorVC = nullptr;
    CanvasVideoPropertyPane* m_canvasVideoVC = nullptr;
    TextPropertyPane* m_textVC = nullptr;
    ImagePropertyPane* m_imageVC = nullptr;
    ImagePropertyPane* m_maskVC = nullptr;
    ZLPropertyZPositionViewController* m_zPositionVC = nullptr;
    ZLDTypePropertyViewController* m_typeVC = nullptr;
};
