#pragma once
// The content of a document window: on top the layer outline, the canvas editor and the
// property inspector side by side, below them the timeline. It hands the window controller to
// every pane (elements, editor, properties, timeline), collapses and sizes the panes and tells
// its delegate after every change of their sizes.
#include "app/shell/ZLDPanes.h"
#include "app/ui/theme/ZLDThemeWatcher.h"

#include <QPointer>
#include <QWidget>
#include <functional>

class QSplitter;
class QToolButton;
class ZLDWindowController;

class ZLDDocumentContentViewControllerDelegate {
public:
    virtual ~ZLDDocumentContentViewControllerDelegate() = default;
    virtual void panesDidChangeState() = 0;
};

class ZLDDocumentContentViewController : public QWidget, public ZLDThemeWatcher {
    Q_OBJECT
public:
    // The height of the timeline's header: the timeline at its minimum.
    static constexpr int timelineHeaderHeight = 44;

    explicit ZLDDocumentContentViewController(QWidget* parent = nullptr);
    ~ZLDDocumentContentViewController() override;

    ZLDElementsPane* elementsVC() const { return m_elements; }
    ZLDEditorPane* editorVC() const { return m_editor; }
    ZLDPropertiesPane* propertiesVC() const { return m_properties; }
    ZLDTimelinePane* timelineVC() const { return m_timeline; }
    QToolButton* toggleLeftButton() const { return m_toggleLeftButton; }
    QToolButton* toggleRightButton() const { return m_toggleRightButton; }

    // Passed on to the elements, editor, properties and timeline panes, in that order.
    void setWc(ZLDWindowController* wc);
    ZLDWindowController* wc() const { return m_wc; }

    void setDelegate(ZLDDocumentContentViewControllerDelegate* delegate) { m_delegate = delegate; }

    bool elementsCollapsed() const;
    bool propertiesCollapsed() const;
    bool timelineCollapsed() const;
    // An equal state does nothing.
    void setElementsCollapsed(bool collapsed);
    void setPropertiesCollapsed(bool collapsed);
    void setTimelineCollapsed(bool collapsed);
    void toggleLeftPane();
    void toggleRightPane();
    // The timeline pane is exactly as high as its header.
    bool timelineAtMin() const;

    void setLeftPaneWidth(float width);
    // Leaves the timeline `height` high below a divider 1 point thick.
    void setBottomPaneHeight(float height);

    int elementsPaneWidth() const;
    int timelinePaneHeight() const;

    // The image names the two toggle buttons show ("collapse_left", "expand_left", ...).
    QString toggleLeftImageName() const;
    QString toggleRightImageName() const;

    // Paints both toggle buttons in the current theme's header colour.
    void updateInterfaceWithTheme();
    void receiveThemeChangeNotification(const platform::Notification&) override { updateInterfaceWithTheme(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void paneSizeChanged();
    void layOutToggleButtons();
    static void setCollapsed(QSplitter* splitter, int index, bool collapsed, int& remembered);

    QSplitter* m_rows = nullptr;
    QSplitter* m_top = nullptr;
    ZLDElementsPane* m_elements = nullptr;
    ZLDEditorPane* m_editor = nullptr;
    ZLDPropertiesPane* m_properties = nullptr;
    ZLDTimelinePane* m_timeline = nullptr;
    QToolButton* m_toggleLeftButton = nullptr;
    QToolButton* m_toggleRightButton = nullptr;
    ZLDWindowController* m_wc = nullptr;
    ZLDDocumentContentViewControllerDelegate* m_delegate = nullptr;
    int m_elementsWidthBeforeCollapse = 220;
    int m_propertiesWidthBeforeCollapse = 260;
    int m_timelineHeightBeforeCollapse = 250;
    bool m_reportingSizes = false;
};
