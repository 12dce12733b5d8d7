/*
 * Builds the inspector column and keeps its stack of panes in step with the selection. Binding a
 * window creates the listener, makes the panes if needed, hands them the window or its document,
 * and then rebuilds the stack. A rebuild empties the layout, deletes the dividers but only hides
 * the pane views, and then asks the panes in a fixed order whether they show. Selection callbacks
 * reach the rebuild through a short timer. Widths are settled apart from that: layout requests of
 * the stack raise the minimum width, and resizes refit the dividers.
 */
#include "app/inspector/ZLPropertiesViewController.h"

#include "app/inspector/BackgroundColorPropertyPane.h"
#include "app/inspector/CanvasVideoPropertyPane.h"
#include "app/inspector/ImagePropertyPane.h"
#include "app/inspector/ZLScrubbyTextField.h"
#include "app/inspector/TextPropertyPane.h"
#include "app/inspector/ZLDPropertyAnchorPointViewController.h"
#include "app/inspector/ZLDPropertyPaneSeparator.h"
#include "app/inspector/ZLDTypePropertyViewController.h"
#include "app/inspector/ZLInspectorWindow.h"
#include "app/inspector/ZLPropertyCanvasSizeViewController.h"
#include "app/inspector/ZLPropertyOpacityViewController.h"
#include "app/inspector/ZLPropertyPositionViewController.h"
#include "app/inspector/ZLPropertyRotateViewController.h"
#include "app/inspector/ZLPropertyScaleViewController.h"
#include "app/inspector/ZLPropertyZPositionViewController.h"
#include "app/ui/controls/ZLHeaderView.h"
#include "app/ui/support/ZLDImage.h"
#include "app/ui/theme/ZLDThemeManager.h"
#include "kit/document/ZLDocument.h"
#include "kit/model/ZLElement.h"
#include "kit/model/ZLElementSelectionManager.h"

#include <QApplication>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

// m_stackView starts without a parent because setWidget hands it to the scroll area, which then
// owns it. m_stackLayout is built on m_stackView, so the header must keep declaring m_stackView
// first.
ZLPropertiesViewController::ZLPropertiesViewController(QWidget* parent)
    : QWidget(parent)
    , m_headerView(new ZLHeaderView(this))
    , m_scrollView(new QScrollArea(this))
    , m_stackView(new QWidget)
    , m_stackLayout(new QVBoxLayout(m_stackView))
{
    setObjectName(QStringLiteral("ZLPropertiesViewController"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_headerView->setFixedHeight(28);
    layout->addWidget(m_headerView);
    layout->addWidget(m_scrollView, 1);
    m_stackLayout->setContentsMargins(0, 0, 0, 0);
    m_stackLayout->setSpacing(0);
    m_stackLayout->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    m_scrollView->setFrameShape(QFrame::NoFrame);
    m_scrollView->setWidgetResizable(true);
    // Nothing can be reached by scrolling sideways, so fitWidthToPanes has to keep the column wide
    // enough.
    m_scrollView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scrollView->setWidget(m_stackView);
    // The stack gets a LayoutRequest when its contents or their size hints change, which is the
    // moment to measure the panes again.
    m_stackView->installEventFilter(this);
    ZLDThemeManager::sharedManager().registerThemeChangeWatcher(this);
}

bool ZLPropertiesViewController::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_stackView && event->type() == QEvent::LayoutRequest)
        fitWidthToPanes();
    // The request is only observed here; passing it on lets the stack's own layout still act on
    // it.
    return QWidget::eventFilter(watched, event);
}

void ZLPropertiesViewController::fitWidthToPanes()
{
    // The panes never scroll sideways: a pane narrower than its fields would cut them off at
    // the right edge, under the vertical scroll bar.
    // The dividers take the column's width when they are made: they follow it and do not count,
    // or each rebuild would widen the inspector by the scroll bar.
    int panes = 0;
    // Both the minimum size and the size hint count, since either may be the larger one for a
    // pane.
    for (int i = 0; i < m_stackLayout->count(); ++i) {
        QLayoutItem* item = m_stackLayout->itemAt(i);
        if (!qobject_cast<ZLDPropertyPaneSeparator*>(item->widget()))
            panes = std::max({panes, item->minimumSize().width(), item->sizeHint().width()});
    }
    const QMargins margins = m_stackLayout->contentsMargins();
    // The maximum only grows. With a 14-pixel scroll bar and no frame, panes needing 240 give 254;
    // a later selection whose panes need 200 computes 214 and leaves 254 in place.
    m_widestNeeded = std::max(m_widestNeeded, panes + margins.left() + margins.right() + besideColumn());
    const int needed = m_widestNeeded;
    if (m_scrollView->minimumWidth() != needed)
        m_scrollView->setMinimumWidth(needed);
}

void ZLPropertiesViewController::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The column is derived from width(), which already holds the new size when this event
    // arrives.
    fitSeparatorsToColumn();
}

void ZLPropertiesViewController::fitSeparatorsToColumn()
{
    // A rebuild makes its dividers at the width the inspector had then; when the new panes make it
    // narrower, dividers kept at the old width would hold the column wider than what shows of it.
    const int column = columnWidth();
    for (QWidget* separator : stackedSeparators()) {
        if (separator->width() != column)
            separator->setFixedWidth(column);
    }
}

int ZLPropertiesViewController::besideColumn() const
{
    // The bar's size hint is used rather than its visible width, so the same room is set aside
    // whether or not the bar is showing. The frame counts twice, for the left and the right edge.
    return m_scrollView->verticalScrollBar()->sizeHint().width() + 2 * m_scrollView->frameWidth();
}

// The clamp covers a widget narrower than the bar: a width of 10 beside 14 gives 0, not a negative
// divider width.
int ZLPropertiesViewController::columnWidth() const { return std::max(0, width() - besideColumn()); }

// The listener was created with this object as its target, so it is unbound before the object
// goes. It is null if setWc was never called.
ZLPropertiesViewController::~ZLPropertiesViewController()
{
    if (m_listener)
        m_listener->unbind();
}

std::shared_ptr<ZLDocument> ZLPropertiesViewController::document() const { return m_wc ? m_wc->document() : nullptr; }

// The order matters: the panes must exist before they are bound, and must be bound before
// refreshInterface asks them whether they show, because that answer can depend on their document.
void ZLPropertiesViewController::setWc(ZLInspectorWindow* wc)
{
    m_wc = wc;
    if (!m_listener)
        m_listener = ZLInspectorListener::create(this, {this, this, this, nullptr});
    // Without a window the listener is released and the panes are bound to null. The stack is not
    // rebuilt here, so the views in it stay where they are.
    if (!wc) {
        m_listener->unbind();
        bindPanes();
        return;
    }
    m_listener->bind(document());
    if (!m_panesMade)
        makePanes();
    bindPanes();
    refreshInterface();
}

// The views become children of the stack widget at once but enter its layout only in
// refreshInterface. They are hidden explicitly, since otherwise they would appear with their
// parent while not laid out.
void ZLPropertiesViewController::makePanes()
{
    m_panesMade = true;
    m_zPositionVC = new ZLPropertyZPositionViewController(m_stackView);
    m_canvasSizeVC = new ZLPropertyCanvasSizeViewController(m_stackView);
    m_positionVC = new ZLPropertyPositionViewController(m_stackView);
    m_scaleVC = new ZLPropertyScaleViewController(m_stackView);
    m_rotateVC = new ZLPropertyRotateViewController(m_stackView);
    m_opacityVC = new ZLPropertyOpacityViewController(m_stackView);
    m_imageVC = new ImagePropertyPane(m_stackView);
    m_anchorVC = new ZLDPropertyAnchorPointViewController(m_stackView);
    m_typeVC = new ZLDTypePropertyViewController(m_stackView);
    m_maskVC = new ImagePropertyPane(m_stackView);
    m_backgroundColorVC = new BackgroundColorPropertyPane(m_stackView);
    m_textVC = new TextPropertyPane(m_stackView);
    m_canvasVideoVC = new CanvasVideoPropertyPane(m_stackView);
    for (ZLPropertyPane* pane : panesInStackOrder()) {
        if (pane)
            pane->view()->hide();
    }
}

// Does nothing until makePanes has run, which is the case when the first setWc call passes null.
void ZLPropertiesViewController::bindPanes()
{
    if (!m_panesMade)
        return;
    m_canvasSizeVC->setWc(m_wc);
    m_positionVC->setWc(m_wc);
    m_scaleVC->setWc(m_wc);
    m_rotateVC->setWc(m_wc);
    m_opacityVC->setWc(m_wc);
    m_anchorVC->setWc(m_wc);
    m_imageVC->setWc(m_wc);
    m_maskVC->setWc(m_wc);
    // The image and mask panes are two objects of one class; this switch is what sets the second
    // one apart.
    m_maskVC->setMaskMode(true);
    m_zPositionVC->setWc(m_wc);
    m_typeVC->setWc(m_wc);
    const std::shared_ptr<ZLDocument> doc = document();
    m_backgroundColorVC->setDocument(doc);
    m_textVC->setDocument(doc);
    m_canvasVideoVC->setDocument(doc);
    m_canvasVideoVC->setWc(m_wc);
}

// This list alone decides the order on screen; the order of construction in makePanes has no
// effect on it. Before makePanes the entries are null, so callers check each one.
std::vector<ZLPropertyPane*> ZLPropertiesViewController::panesInStackOrder() const
{
    return {m_canvasSizeVC, m_backgroundColorVC, m_canvasVideoVC, m_textVC, m_positionVC, m_scaleVC, m_opacityVC,
            m_rotateVC,     m_anchorVC,          m_imageVC,       m_maskVC, m_zPositionVC, m_typeVC};
}

void ZLPropertiesViewController::endGestureInProgress()
{
    // The search is recursive and ignores visibility, so it also finds fields nested in panes that
    // are hidden at the moment.
    for (ZLScrubbyTextField* field : findChildren<ZLScrubbyTextField*>()) {
        field->endScrubInProgress();
        field->endTypedEditInProgress();
    }
}

void ZLPropertiesViewController::refreshInterface()
{
    updateHeader();
    // takeAt gives up the layout item but not its widget, so the two are handled separately:
    // dividers are deleted because new ones are made below, while pane views are hidden and used
    // again. Deleting the item leaves a pane view alive.
    while (QLayoutItem* item = m_stackLayout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            if (qobject_cast<ZLDPropertyPaneSeparator*>(widget))
                delete widget;
            else
                widget->hide();
        }
        delete item;
    }
    m_stackLayout->setSpacing(0);
    for (ZLPropertyPane* pane : panesInStackOrder()) {
        if (pane)
            addPropertyPaneIfShouldDisplay(pane);
    }
}

// Adds the divider and the view together, so a pane that does not apply leaves no stray divider
// behind. The first pane shown gets a divider above it too.
void ZLPropertiesViewController::addPropertyPaneIfShouldDisplay(ZLPropertyPane* pane)
{
    if (!pane->shouldDisplayPropertyPane())
        return;
    const std::shared_ptr<ZLDTheme> theme = ZLDThemeManager::currentTheme();
    // Without a current theme the divider is 1 high.
    const double dividerHeight = theme ? theme->propertyPaneDividerHeight() : 1.0;
    auto* separator = new ZLDPropertyPaneSeparator(QSizeF(columnWidth(), dividerHeight), m_stackView);
    m_stackLayout->addWidget(separator);
    QWidget* paneView = pane->view();
    m_stackLayout->addWidget(paneView);
    // The pane view was hidden explicitly, and adding it to a layout does not undo that, so it has
    // to be shown here.
    separator->show();
    paneView->show();
}

std::vector<QWidget*> ZLPropertiesViewController::stackedViews() const
{
    std::vector<QWidget*> views;
    for (int i = 0; i < m_stackLayout->count(); ++i) {
        QWidget* widget = m_stackLayout->itemAt(i)->widget();
        if (widget && !qobject_cast<ZLDPropertyPaneSeparator*>(widget))
            views.push_back(widget);
    }
    return views;
}

std::vector<QWidget*> ZLPropertiesViewController::stackedSeparators() const
{
    std::vector<QWidget*> separators;
    for (int i = 0; i < m_stackLayout->count(); ++i) {
        QWidget* widget = m_stackLayout->itemAt(i)->widget();
        // The cast yields null both for a pane view and for a layout item without a widget, so no
        // separate null check is needed.
        if (qobject_cast<ZLDPropertyPaneSeparator*>(widget))
            separators.push_back(widget);
    }
    return separators;
}

// Without a document or selection manager the header keeps its last title and image.
void ZLPropertiesViewController::updateHeader()
{
    const auto doc = document();
    if (!doc || !doc->selectionManager())
        return;
    const std::vector<std::shared_ptr<ZLElement>>& selected = doc->selectionManager()->selectedElements();
    QString title;
    QString image;
    if (selected.empty()) {
        title = QStringLiteral("Canvas");
        image = QStringLiteral("header_canvas_icon");
    } else if (selected.size() == 1) {
        const ZLElement& element = *selected.front();
        title = element.name();
        // Text is tested before group, so an element answering yes to both would get the text
        // icon.
        if (element.isText())
            image = QStringLiteral("text_light");
        else if (element.isGroup())
            image = QStringLiteral("property_folder_icon");
        else
            image = QStringLiteral("property_element_icon");
    } else {
        title = QStringLiteral("Multiple Values");
        image = QStringLiteral("property_folder_icon");
    }
    m_headerView->setTitle(title);
    m_headerView->setTitleImage(ZLDImage::imageNamed(image));
}

// The delay runs from the first callback and is not restarted: callbacks at 0, 3 and 8 ms lead to
// one rebuild about 10 ms after the first.
void ZLPropertiesViewController::scheduleRefreshAfterSelection()
{
    // Every change until the refresh runs is covered by that one refresh.
    if (m_refreshScheduled)
        return;
    m_refreshScheduled = true;
    // Passing this as context drops the call if the inspector is destroyed first. The flag is
    // cleared before the rebuild, so a selection change raised during it can schedule another.
    QTimer::singleShot(kSelectionRefreshDelayMS, this, [this] {
        m_refreshScheduled = false;
        refreshInterface();
    });
}

// The reported changes are not used: by the time the timer fires, updateHeader reads the whole
// selection from the document. The two callbacks below work the same way.
void ZLPropertiesViewController::elementSelectionManagerDidChangeSelection(ZLElementSelectionManager&,
                                                                           const std::vector<ZLElementSelectionChange>&)
{
    scheduleRefreshAfterSelection();
}

void ZLPropertiesViewController::elementSelectionManagerDidSelectElement(ZLElementSelectionManager&, const ElementPtr&)
{
    scheduleRefreshAfterSelection();
}

void ZLPropertiesViewController::elementSelectionManagerDidDeselectElement(ZLElementSelectionManager&, const ElementPtr&)
{
    scheduleRefreshAfterSelection();
}

void ZLPropertiesViewController::mousePressEvent(QMouseEvent* event)
{
    // Focus held by a widget outside the inspector is left alone.
    if (QWidget* focused = QApplication::focusWidget(); focused && isAncestorOf(focused))
        focused->clearFocus();
    QWidget::mousePressEvent(event);
}
