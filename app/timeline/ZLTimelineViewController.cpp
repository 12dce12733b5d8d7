/*
 * Runs the timeline pane: it builds the header, both tables, the ruler and the overlay, and keeps
 * them in step with one document. m_datasource is the shared row list; both tables read it by
 * index, so the list and the rows of both tables must change together. Model and time listeners
 * call in, and their handlers reload, insert, remove or repaint rows. Overlay questions are mapped
 * to track coordinates and answered by a hit tester over the same rows. Bursts of model callbacks
 * are gathered with zero-delay timers, so that one pass follows the burst.
 */
#include "app/timeline/ZLTimelineViewController.h"

#include "app/timeline/ZLDAnimationsViewController.h"
#include "app/timeline/ZLEasingStyleButton.h"
#include "app/timeline/ZLKeyframeButton.h"
#include "app/timeline/ZLLoopButton.h"
#include "app/timeline/ZLTimelineHitTester.h"
#include "app/timeline/ZLTimelineMarkersOverlay.h"
#include "app/timeline/ZLTimelineModelListener.h"
#include "app/timeline/ZLTimelineTableCellView.h"
#include "app/timeline/ZLTimelineTickView.h"
#include "app/timeline/ZLTimelineTimeLabel.h"
#include "app/timeline/ZLTimelineTimeListener.h"
#include "app/timeline/ZLTimelineTrackView.h"
#include "app/timeline/ZLTimelineView.h"
#include "app/timeline/ZLTimelineWindow.h"
#include "app/timeline/ZLTimelineZoomTable.h"
#include "app/timeline/ZLTweenSelectorViewController.h"
#include "app/ui/controls/SynchronizedScrollView.h"
#include "app/ui/controls/TimelineElementTableViewCell.h"
#include "app/ui/controls/ZLTableRowView.h"
#include "app/ui/snippet/ZLDExportCodeSnippetWC.h"
#include "app/ui/support/ZLDImage.h"
#include "app/ui/support/ZLDReportingClient.h"
#include "app/ui/theme/ZLDTheme.h"
#include "app/ui/theme/ZLDThemeManager.h"
#include "kit/codegen/ZLProjectCodeGenerator.h"
#include "kit/document/ZLDocument.h"
#include "kit/document/ZLProjectPreferences.h"
#include "kit/model/ZLAnimationsManager.h"
#include "kit/model/ZLCanvasElement.h"
#include "kit/model/ZLElement.h"
#include "kit/model/ZLElementKeyframes.h"
#include "kit/model/ZLElementSelectionManager.h"
#include "kit/model/ZLKeyframeManager.h"
#include "kit/model/ZLProject.h"
#include "kit/style/ZaltroStyle.h"
#include "kit/timelines/ZLAnimation.h"
#include "kit/timelines/ZLElementTimelines.h"
#include "kit/timelines/ZLKeyedPropertyTimeline.h"
#include "kit/timelines/ZLLiveRecorder.h"
#include "kit/timelines/ZLProjectTimeManager.h"
#include "kit/timelines/ZLPropertyKeyframe.h"
#include "platform/foundation/Console.h"
#include "platform/foundation/UndoManager.h"

#include <QApplication>
#include <QEvent>
#include <QHash>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSlider>
#include <QSplitter>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>
#include <cmath>
#include <map>

namespace {
// The ruler is exactly the overlay's ruler band, so every point below it lies on the tracks.
constexpr int rulerHeight = ZLTimelineMarkersOverlay::rulerBandHeight;
constexpr int headerHeight = 28;
constexpr int labelColumnWidth = 220;
const QString labelRowIdentifier = QStringLiteral("ZLTimelineViewController_Outline");
const QString trackRowIdentifier = QStringLiteral("ZLTimelineViewController_Table");
const QString elementCellIdentifier = QStringLiteral("ZLTimelineElementTableCellView");
const QString propertyCellIdentifier = QStringLiteral("ZLTimelineTableCellView");
const QString trackCellIdentifier = QStringLiteral("ZLTimelineTrackView");

QIcon iconNamed(const QString& name)
{
    const QImage image = ZLDImage::imageNamed(name);
    return image.isNull() ? QIcon() : QIcon(QPixmap::fromImage(image));
}

// A transport image in the ink of the current theme: light on the dark theme's header, dark on
// the light one's.
QIcon transportIconNamed(const QString& base)
{
    const auto theme = ZLDThemeManager::currentTheme();
    // Without a theme the dark ink is used.
    const bool dark = theme && theme->windowAppearance() == ZLDWindowAppearance::VibrantDark;
    return iconNamed(base + (dark ? QStringLiteral("_light") : QStringLiteral("_dark")));
}

// A transient popover: a frameless window that closes on a press outside it without swallowing
// the press, which goes on to the widget under the pointer (one click on the ruler moves the
// playhead even while the popover is up). A press on the popover's own button only closes it, as
// that button toggles the popover.
class PassThroughPopUp : public QWidget {
public:
    PassThroughPopUp(QWidget* parent, const QWidget* anchor) : QWidget(parent, Qt::Popup), m_anchor(anchor)
    {
        // The replay is done here, once, on every platform.
        setAttribute(Qt::WA_NoMouseReplay);
    }

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        if (rect().contains(event->position().toPoint())) {
            QWidget::mousePressEvent(event);
            return;
        }
        // Closed first, so that the lookup by position finds the widget beneath and not this
        // popover.
        close();
        replayPress(*event);
    }

private:
    void replayPress(const QMouseEvent& event) const
    {
        const QWidget* under = QApplication::widgetAt(event.globalPosition().toPoint());
        // The anchor toggles the popover, so a press replayed to it would open again what has just
        // closed.
        if (!under || under == m_anchor || (m_anchor && m_anchor->isAncestorOf(under)))
            return;
        QWindow* window = under->window()->windowHandle();
        if (!window)
            return;
        // The event is sent to the native window in that window's coordinates, and Qt then routes
        // it to the right child like a press from the platform.
        const QPointF local = window->mapFromGlobal(event.globalPosition());
        // Sent at once, so the release that follows finds the press delivered.
        QMouseEvent press(QEvent::MouseButtonPress, local, local, event.globalPosition(), event.button(), event.buttons(),
                          event.modifiers());
        QCoreApplication::sendEvent(window, &press);
    }

    const QWidget* m_anchor;
};

// The popover belongs to parent and takes over content, so callers keep plain pointers to both. It
// stays hidden until somebody shows it.
QWidget* makePopover(QWidget* parent, const QWidget* anchor, QWidget* content, const QString& name)
{
    auto* popover = new PassThroughPopUp(parent, anchor);
    popover->setObjectName(name);
    auto* layout = new QVBoxLayout(popover);
    layout->setContentsMargins(4, 4, 4, 4);
    content->setParent(popover);
    layout->addWidget(content);
    return popover;
}
} // namespace

// The order of construction matters: header and body append themselves to the layout from top to
// bottom, and the overlay needs the key view and track scroll view that buildBody creates.
ZLTimelineViewController::ZLTimelineViewController(QWidget* parent)
    : QWidget(parent),
      m_timeListener(std::make_shared<ZLTimelineTimeListener>()),
      m_modelListener(std::make_shared<ZLTimelineModelListener>(this))
{
    setObjectName(QStringLiteral("ZLTimelineViewController"));
    ZLDThemeManager::sharedManager().registerThemeChangeWatcher(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    buildHeader();
    buildBody();

    // The overlay lies inside the key view, so the pointer over the tracks gives it focus.
    m_markersOverlay = new ZLTimelineMarkersOverlay(m_timelineView);
    m_markersOverlay->setTrackScrollView(m_tableScrollView);
    m_markersOverlay->setDelegate(this);
    m_markersOverlay->playheadDragEnded = [this](int32_t timeInMS) { storePlayheadPosition(timeInMS); };
    m_markersOverlay->pointerMoved = [this](std::optional<QPointF> at) { trackPointerMoved(at); };
    m_markersOverlay->raise();
    // These three filters feed eventFilter: viewport resizes place the overlay, right clicks on
    // labels open the row menu, and Shift or Control on the key view reach the overlay.
    m_tableScrollView->viewport()->installEventFilter(this);
    m_labelTableView->installEventFilter(this);
    m_timelineView->installEventFilter(this);

    // The callbacks hold a bare this. The destructor takes the listener off the time manager
    // through unbindDocument before the pane goes.
    m_timeListener->playheadChanged = [this] {
        if (const auto tm = timeManager())
            updateTimeLabelForTime(tm->playheadPositionInMS());
        m_markersOverlay->update();
        updateColumnWidthBasedOnZoomScale();
    };
    m_timeListener->playbackAdvanced = [this](int32_t timeInMS) {
        if (const auto tm = timeManager())
            updateTimeLabelForTime(tm->playheadPositionInMS());
        // Widened before scrolling: the scroll bar cannot go beyond the present column, so a
        // playhead running past its end could not be followed.
        updateColumnWidthBasedOnZoomScale();
        scrollToKeepTimeInView(timeInMS);
        m_markersOverlay->update();
    };
    m_timeListener->zoomChanged = [this] {
        m_tickView->update();
        m_markersOverlay->update();
        m_tableView->update();
        // Each track is a widget of its own and is told to repaint; rows that have no cell at
        // present are skipped.
        for (int row = 0; row < m_tableView->numberOfRows(); ++row)
            if (QWidget* cell = m_tableView->viewAtRow(row))
                cell->update();
    };
    m_timeListener->playbackStateChanged = [this] {
        const auto tm = timeManager();
        if (!tm)
            return;
        // A click has already flipped this checkable button by itself; here it takes the state
        // that playback really has.
        m_playPauseButton->setChecked(tm->isPlayingBack());
        updateTransportIcons();
        updateTimeLabelForTime(tm->playheadPositionInMS());
        // Stopped, the playhead is back where playback began: its page shows again.
        if (!tm->isPlayingBack())
            scrollToKeepTimeInView(tm->playheadPositionInMS());
        updateRulerColor();
        m_markersOverlay->update();
    };
}

ZLTimelineViewController::~ZLTimelineViewController()
{
    // The listener was given a pointer to this pane, so it is disconnected before anything else is
    // taken down.
    m_modelListener->disconnect();
    unbindDocument();
}

void ZLTimelineViewController::buildHeader()
{
    auto* header = new QWidget(this);
    header->setObjectName(QStringLiteral("headerView"));
    header->setFixedHeight(headerHeight);
    header->setAutoFillBackground(true);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(4, 2, 4, 2);

    // Adds a button at the end of the header row, so the order of the calls is the order on
    // screen. The object name matters as well: updateTransportIcons finds the zoom buttons by it.
    const auto button = [&](const QString& name, const QString& text, auto slot) {
        auto* b = new QToolButton(header);
        b->setObjectName(name);
        b->setText(text);
        b->setToolTip(text);
        b->setAutoRaise(true);
        b->setIconSize(QSize(18, 18));
        connect(b, &QToolButton::clicked, this, slot);
        row->addWidget(b);
        return b;
    };
    m_chooseTimelineButton = button(QStringLiteral("chooseTimelineButton"), QString(),
                                    &ZLTimelineViewController::showAnimationsPopover);
    // Icons only; the text stays as the tool tip and the accessible name.
    m_closeTimelineButton = button(QStringLiteral("closeTimeline"), tr("Close Timeline"), &ZLTimelineViewController::closeTimeline);
    m_jumpToBeginningButton = button(QStringLiteral("jumpToBeginning"), tr("Go to Beginning"), &ZLTimelineViewController::jumpToBeginning);
    m_playPauseButton = button(QStringLiteral("playPauseButton"), tr("Play"), &ZLTimelineViewController::togglePlaybackState);
    m_playPauseButton->setCheckable(true);
    m_jumpToEndButton = button(QStringLiteral("jumpToEnd"), tr("Go to End"), &ZLTimelineViewController::jumpToEnd);
    m_recordButton = button(QStringLiteral("recordButton"), tr("Live Record"), &ZLTimelineViewController::recordButtonPressed);
    m_recordButton->setIcon(iconNamed(QStringLiteral("live_record")));
    for (QToolButton* b : {m_closeTimelineButton, m_jumpToBeginningButton, m_playPauseButton, m_jumpToEndButton, m_recordButton})
        b->setToolButtonStyle(Qt::ToolButtonIconOnly);
    updateTransportIcons();
    // Stays off until updateRecordButton finds a selected element.
    m_recordButton->setEnabled(false);
    button(QStringLiteral("keyall"), QStringLiteral("Key All"), &ZLTimelineViewController::keyall);

    m_timeLabel = new ZLTimelineTimeLabel(header);
    row->addWidget(m_timeLabel);
    row->addStretch(1);

    m_easingModeButton = new ZLEasingStyleButton(header);
    m_easingModeButton->setObjectName(QStringLiteral("easingModeButton"));
    m_easingModeButton->setFixedSize(24, 24);
    connect(m_easingModeButton, &QAbstractButton::clicked, this, &ZLTimelineViewController::easingButtonPressed);
    row->addWidget(m_easingModeButton);

    button(QStringLiteral("zoomOutButton"), tr("Zoom Out"), qOverload<>(&ZLTimelineViewController::timelineViewShouldZoomOut));
    m_zoomSlider = new QSlider(Qt::Horizontal, header);
    m_zoomSlider->setObjectName(QStringLiteral("zoomSlider"));
    m_zoomSlider->setRange(0, ZLTimelineZoomTable::lastIndex);
    m_zoomSlider->setTickPosition(QSlider::TicksBelow);
    m_zoomSlider->setTracking(true);
    m_zoomSlider->setFixedWidth(120);
    // Set before the signal is connected, so the starting value does not run zoomChanged.
    m_zoomSlider->setValue(ZLTimelineZoomTable::initialIndex);
    connect(m_zoomSlider, &QSlider::valueChanged, this, &ZLTimelineViewController::zoomChanged);
    row->addWidget(m_zoomSlider);
    button(QStringLiteral("zoomInButton"), tr("Zoom In"), qOverload<>(&ZLTimelineViewController::timelineViewShouldZoomIn));
    // At the first call the zoom buttons did not exist yet. They are looked up by name, so this
    // second call is the one that gives them their icons.
    updateTransportIcons();

    static_cast<QVBoxLayout*>(layout())->addWidget(header);

    m_tweenSelectorVC = new ZLTweenSelectorViewController;
    m_tweenSelectorVC->setDelegate(this);
    // The button passed as anchor is the one whose presses the popover does not replay.
    m_easingPopover = makePopover(this, m_easingModeButton, m_tweenSelectorVC, QStringLiteral("easingPopover"));
    m_animationsVC = new ZLDAnimationsViewController;
    m_animationsPopover = makePopover(this, m_chooseTimelineButton, m_animationsVC, QStringLiteral("animationsPopover"));
}

void ZLTimelineViewController::buildBody()
{
    m_timelineView = new ZLTimelineView(this);
    m_timelineView->setTimelineViewDelegate(this);
    auto* bodyLayout = new QHBoxLayout(m_timelineView);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    auto* split = new QSplitter(Qt::Horizontal, m_timelineView);
    bodyLayout->addWidget(split);

    m_leftPane = new QWidget(split);
    auto* left = new QVBoxLayout(m_leftPane);
    left->setContentsMargins(0, 0, 0, 0);
    left->setSpacing(0);
    auto* outlineHeader = new QWidget(m_leftPane);
    outlineHeader->setObjectName(QStringLiteral("outlineHeader"));
    // As high as the ruler in the other pane, so that the first label row and the first track
    // start at the same y.
    outlineHeader->setFixedHeight(rulerHeight);
    outlineHeader->setAutoFillBackground(true);
    QPalette outlinePalette = outlineHeader->palette();
    outlinePalette.setColor(QPalette::Window, ZaltroStyle::defaultTimelineColor().toQColor());
    outlineHeader->setPalette(outlinePalette);
    m_labelTableScrollView = new SynchronizedScrollView(m_leftPane);
    m_labelTableScrollView->setObjectName(QStringLiteral("labelTableScrollView"));
    m_labelTableScrollView->setFrameShape(QFrame::NoFrame);
    // The labels show no scroll bars of their own; they move with the tracks through the
    // synchronisation set up below.
    m_labelTableScrollView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_labelTableScrollView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_labelTableView = new ZLTimelineTable;
    m_labelTableView->setObjectName(QStringLiteral("labelTableView"));
    m_labelTableView->setRowHeight(rowHeight);
    m_labelTableView->setDelegate(this);
    m_labelTableScrollView->setWidget(m_labelTableView);
    m_labelTableScrollView->setWidgetResizable(false);
    m_labelTableView->setScrollView(m_labelTableScrollView);
    left->addWidget(outlineHeader);
    left->addWidget(m_labelTableScrollView, 1);

    m_rightPane = new QWidget(split);
    auto* right = new QVBoxLayout(m_rightPane);
    right->setContentsMargins(0, 0, 0, 0);
    right->setSpacing(0);
    m_tickView = new ZLTimelineTickView(m_rightPane);
    m_tickView->setFixedHeight(rulerHeight);
    m_tickView->setBackgroundColor(ZaltroStyle::defaultTimelineColor().toQColor());
    m_tableScrollView = new SynchronizedScrollView(m_rightPane);
    m_tableScrollView->setObjectName(QStringLiteral("trackScrollView"));
    m_tableScrollView->setFrameShape(QFrame::NoFrame);
    m_tableView = new ZLTimelineTable;
    m_tableView->setObjectName(QStringLiteral("trackColumn"));
    m_tableView->setRowHeight(rowHeight);
    // Rows are selected in the label table only; over the tracks the pointer works on keyframes
    // through the overlay.
    m_tableView->setAllowsSelectionByMouse(false);
    m_tableView->setDelegate(this);
    m_tableScrollView->setWidget(m_tableView);
    // The tracks keep their own size: their width is set by updateColumnWidthBasedOnZoomScale and
    // not by the viewport.
    m_tableScrollView->setWidgetResizable(false);
    m_tableView->setScrollView(m_tableScrollView);
    right->addWidget(m_tickView);
    right->addWidget(m_tableScrollView, 1);

    split->addWidget(m_leftPane);
    split->addWidget(m_rightPane);
    // Extra width goes to the tracks while the label column keeps its size.
    split->setStretchFactor(1, 1);
    split->setSizes({ labelColumnWidth, 600 });
    // The overlay is not part of the splitter, so it has to be placed again whenever the divider
    // moves.
    connect(split, &QSplitter::splitterMoved, this, &ZLTimelineViewController::layOutOverlay);

    // Each table follows the other's vertical scrolling; only the tracks scroll sideways.
    m_tableScrollView->setSynchronizedScrollView(m_labelTableScrollView);
    m_labelTableScrollView->setSynchronizedScrollView(m_tableScrollView);
    connect(m_tableScrollView->horizontalScrollBar(), &QScrollBar::valueChanged, this,
            &ZLTimelineViewController::trackScrolled);
    connect(m_tableScrollView->verticalScrollBar(), &QScrollBar::valueChanged, this,
            &ZLTimelineViewController::trackScrolled);
    static_cast<QVBoxLayout*>(layout())->addWidget(m_timelineView, 1);
}

QScrollArea* ZLTimelineViewController::trackScrollView() const { return m_tableScrollView; }
QScrollArea* ZLTimelineViewController::labelScrollView() const { return m_labelTableScrollView; }

// Null while no document is bound; the callers test for that before they use it.
std::shared_ptr<ZLProjectTimeManager> ZLTimelineViewController::timeManager() const
{
    return m_document ? m_document->timeManager() : nullptr;
}

bool ZLTimelineViewController::isSetupMode() const
{
    // A missing document or project also counts as setup mode. Handlers that return early in setup
    // mode may therefore use m_document and its project without a further check.
    return !m_document || !m_document->project() || m_document->project()->isSetupMode();
}

// ---------------------------------------------------------------- binding

void ZLTimelineViewController::setWc(ZLTimelineWindow* wc)
{
    // Must run while m_document still names the old document, or this pane's listeners would stay
    // registered there.
    unbindDocument();
    m_wc = wc;
    m_document = wc ? wc->document() : nullptr;
    m_markersOverlay->setWc(wc);
    m_animationsVC->setWc(wc);
    bindDocument();
}

void ZLTimelineViewController::bindDocument()
{
    const auto tm = timeManager();
    m_tickView->setTimeManager(tm);
    m_markersOverlay->setTimeManager(tm);
    // Nothing to listen to, but the tables are still reloaded so that they drop the rows of the
    // former document.
    if (!tm || !m_document->project()) {
        reloadData();
        return;
    }
    const auto project = m_document->project();
    // Each registration from here to the playback-state listener has its removal in
    // unbindDocument; change the two methods together.
    project->addChangeListener(m_modelListener);
    if (project->animationsManager())
        project->animationsManager()->addChangeListener(m_modelListener);
    if (const auto selection = m_document->selectionManager())
        selection->addSelectionListener(m_modelListener);
    if (const auto keyframes = m_document->keyframeManager())
        keyframes->addSelectionListener(m_modelListener);
    if (const auto recorder = m_document->liveRecorder())
        recorder->addLiveRecordListener(m_modelListener);
    tm->addPlayheadTimeListener(m_timeListener);
    tm->addZoomTimeListener(m_timeListener);
    tm->addPlaybackStateListener(m_timeListener);
    // A window always opens at the initial zoom step, scrolled to the start.
    setSliderIndex(ZLTimelineZoomTable::initialIndex);
    // Comes after setSliderIndex, because applyZoom stores the slider's position as the document's
    // zoom level.
    applyZoom(ZLTimelineZoomTable::zoomAtIndex(ZLTimelineZoomTable::initialIndex));
    m_tableScrollView->horizontalScrollBar()->setValue(0);
    updateTimeLabelForTime(tm->playheadPositionInMS());
    reloadData();
    // Needs the zoom and the playhead of the new document, both of which are known by now.
    updateColumnWidthBasedOnZoomScale();
    updateInterfaceWithTheme();
    m_recordButton->setEnabled(false);
    const auto animation = project->animationsManager() ? project->animationsManager()->selectedAnimation() : nullptr;
    m_chooseTimelineButton->setText(animation ? animation->name() : QString());
    if (project->preferences())
        setEasingMode(int64_t(project->preferences()->defaultEasingMode()));
    updateRulerColor();
}

// Undoes bindDocument. It also works with no document bound, as on the first setWc or in the
// destructor after setWc(nullptr): the removals are then skipped and the rest is merely cleared
// again.
void ZLTimelineViewController::unbindDocument()
{
    if (m_document) {
        if (const auto project = m_document->project()) {
            project->removeChangeListener(m_modelListener.get());
            if (project->animationsManager())
                project->animationsManager()->removeChangeListener(m_modelListener.get());
        }
        if (const auto selection = m_document->selectionManager())
            selection->removeSelectionListener(m_modelListener.get());
        if (const auto keyframes = m_document->keyframeManager())
            keyframes->removeSelectionListener(m_modelListener.get());
        if (const auto recorder = m_document->liveRecorder())
            recorder->removeLiveRecordStateListener(m_modelListener.get());
    }
    if (const auto tm = timeManager()) {
        tm->removePlayheadTimeListener(m_timeListener.get());
        tm->removeZoomTimeListener(m_timeListener.get());
        tm->removePlaybackStateListener(m_timeListener.get());
    }
    // Reset only now, since timeManager() above reads it.
    m_document.reset();
    m_datasource.clear();
    m_tickView->setTimeManager(nullptr);
    m_markersOverlay->setTimeManager(nullptr);
}

// ---------------------------------------------------------------- rows

void ZLTimelineViewController::reloadDataSource()
{
    // Changes the list alone. Until the caller reloads the tables or inserts the new rows, their
    // indexes belong to the old list.
    m_datasource.clear();
    if (m_document && m_document->project())
        m_datasource = ZLTimelineRows::rowsForProject(*m_document->project());
}

void ZLTimelineViewController::reloadData()
{
    reloadDataSource();
    // Taken before the tables change: a selection change reported by the label table reaches
    // tableViewSelectionDidChange, which alters the very selection that is to be restored.
    std::vector<std::shared_ptr<ZLElement>> selected;
    if (m_document && m_document->selectionManager())
        selected = m_document->selectionManager()->selectedElements();
    m_labelTableView->reloadData();
    m_tableView->reloadData();
    m_tickView->update();
    m_markersOverlay->update();
    m_labelTableView->deselectAll();
    // The rows of the selected elements join the selection as one change, not one by one.
    std::set<int> rows;
    // A selected element without a row gives -1 and is left out; the set puts the rest in row
    // order and drops duplicates.
    for (const auto& element : selected)
        if (const int row = ZLTimelineRows::indexOfElement(m_datasource, element.get()); row >= 0)
            rows.insert(row);
    if (!rows.empty())
        m_labelTableView->selectRowIndexes(rows, true);
}

// Sets the alternating row colours again. After a row is inserted at 2, the old row 2 is row 3 and
// needs the other colour, although its view was not made anew.
void ZLTimelineViewController::refreshTableRowViews()
{
    const auto theme = ZLDThemeManager::currentTheme();
    if (!theme)
        return;
    for (int row = 0; row < m_tableView->numberOfRows(); ++row) {
        const QColor color = row % 2 == 0 ? theme->timelineRowColor() : theme->timelineAltRowColor();
        for (ZLTimelineTable* table : { m_labelTableView, m_tableView })
            if (ZLTableRowView* view = table->rowViewAtRow(row))
                view->setUnselectionColor(color);
    }
}

void ZLTimelineViewController::updateTransportIcons()
{
    const auto tm = timeManager();
    // Without a time manager the icons show the stopped state.
    const bool playing = tm && tm->isPlayingBack();
    m_closeTimelineButton->setIcon(transportIconNamed(QStringLiteral("timeline_close")));
    m_jumpToBeginningButton->setIcon(transportIconNamed(QStringLiteral("timeline_start")));
    m_playPauseButton->setIcon(transportIconNamed(playing ? QStringLiteral("timeline_stop") : QStringLiteral("timeline_play")));
    m_playPauseButton->setToolTip(playing ? tr("Stop") : tr("Play"));
    m_jumpToEndButton->setIcon(transportIconNamed(QStringLiteral("timeline_end")));
    for (const auto& [name, image] : {std::pair{QStringLiteral("zoomOutButton"), QStringLiteral("toolbar_zoomOut")},
                                      std::pair{QStringLiteral("zoomInButton"), QStringLiteral("toolbar_zoomIn")}}) {
        // Null during the first call from buildHeader, which comes before the zoom buttons are
        // made.
        if (auto* zoom = findChild<QToolButton*>(name)) {
            zoom->setIcon(transportIconNamed(image));
            zoom->setToolButtonStyle(Qt::ToolButtonIconOnly);
        }
    }
}

void ZLTimelineViewController::updateInterfaceWithTheme()
{
    updateTransportIcons();
    const auto theme = ZLDThemeManager::currentTheme();
    if (theme) {
        QWidget* header = findChild<QWidget*>(QStringLiteral("headerView"));
        QPalette palette = header->palette();
        palette.setColor(QPalette::Window, theme->headerColor());
        header->setPalette(palette);
    }
    // rowViewForRow takes row colours and disclosure images from the theme, so the rows are asked
    // for again.
    m_labelTableView->reloadData();
    m_tableView->reloadData();
}

int ZLTimelineViewController::numberOfRowsInTableView(ZLTimelineTable* table)
{
    return table == m_labelTableView || table == m_tableView ? int(m_datasource.size()) : 0;
}

ZLTableRowView* ZLTimelineViewController::rowViewForRow(ZLTimelineTable* table, int row)
{
    // The identifiers differ per table, so a row view is reused only within the table it was made
    // for. A reused view still has the look of its former row, which is why everything below is
    // set each time.
    const QString& identifier = table == m_labelTableView ? labelRowIdentifier : trackRowIdentifier;
    auto* view = qobject_cast<ZLTableRowView*>(table->makeViewWithIdentifier(identifier));
    if (!view) {
        view = new ZLTableRowView;
        view->setObjectName(identifier);
    }
    const auto theme = ZLDThemeManager::currentTheme();
    // Without a theme or a matching entry the table still gets a row view, only an unstyled one.
    if (!theme || row < 0 || row >= int(m_datasource.size()))
        return view;
    view->setDisclosureOpenImage(theme->disclosureOpen());
    view->setDisclosureOpenImageSelected(theme->disclosureOpenSelected());
    view->setDisclosureClosedImage(theme->disclosureClosed());
    view->setDisclosureClosedImageSelected(theme->disclosureClosedSelected());
    view->setUnselectionColor(row % 2 == 0 ? theme->timelineRowColor() : theme->timelineAltRowColor());
    const ZLTimelineRow& entry = m_datasource[size_t(row)];
    if (table == m_tableView) {
        // Both tables share one row list, but a selected row is highlighted only in the label
        // column.
        view->setSelectionColor(QColor(Qt::transparent));
    } else if (entry.isPropertyRow()) {
        const auto color = ZLTimelineTrackView::colorForPropertyType(int64_t(entry.timeline->propertyType()));
        // Property rows are highlighted in a lighter shade of their own colour; types without one
        // use the theme's colour like element rows.
        view->setSelectionColor(color ? color->lighter(160) : theme->animateSelectedColor());
    } else {
        view->setSelectionColor(theme->animateSelectedColor());
    }
    return view;
}

QWidget* ZLTimelineViewController::viewForRow(ZLTimelineTable* table, int row)
{
    // An index beyond the list means that a table and m_datasource have come apart; this is
    // reported, and the row stays without a cell.
    if (row < 0 || row >= int(m_datasource.size())) {
        ZLDReportingClient::shared().logEvent(
            QStringLiteral("Returning nil timeline row, index: %1 does not exist in datasource").arg(row));
        ZLDReportingClient::shared().recordError(QStringLiteral("Zaltro"), 101);
        return nullptr;
    }
    const ZLTimelineRow& entry = m_datasource[size_t(row)];
    if (table == m_tableView) {
        auto* track = qobject_cast<ZLTimelineTrackView*>(table->makeViewWithIdentifier(trackCellIdentifier));
        if (!track)
            track = new ZLTimelineTrackView;
        // Clears the timeline of the row this track showed before, so that a reused track on an
        // element row paints nothing.
        track->setTimeline(nullptr);
        track->setWc(m_wc);
        if (entry.isPropertyRow())
            track->setTimeline(entry.timeline);
        return track;
    }
    if (!entry.isPropertyRow()) {
        auto* cell = qobject_cast<TimelineElementTableViewCell*>(table->makeViewWithIdentifier(elementCellIdentifier));
        if (!cell) {
            cell = new TimelineElementTableViewCell;
            cell->setObjectName(elementCellIdentifier);
            // Clicks on the name select the row; the name is edited in the layer outline.
            cell->layerName()->setAttribute(Qt::WA_TransparentForMouseEvents);
            cell->itemImage()->setAttribute(Qt::WA_TransparentForMouseEvents);
        }
        cell->setRepresentedElement(entry.element);
        const bool isCanvas = m_document && entry.element == std::static_pointer_cast<ZLElement>(m_document->project()->canvas());
        // Only elements without children can be exported, and the canvas is left out even when it
        // has none.
        cell->setExportButtonVisible(entry.element->subelements().empty() && !isCanvas);
        cell->setDelegate(this);
        return cell;
    }
    auto* cell = qobject_cast<ZLTimelineTableCellView*>(table->makeViewWithIdentifier(propertyCellIdentifier));
    if (!cell) {
        cell = new ZLTimelineTableCellView;
        cell->setObjectName(propertyCellIdentifier);
        cell->propertyLabel()->setAttribute(Qt::WA_TransparentForMouseEvents);
        // Connected once, when the cell is made. The timeline is asked for at the click, so the
        // button follows the cell when it is reused for another row.
        connect(cell->loopButton(), &QAbstractButton::clicked, this, [this, cell] {
            loopModeChanged(cell->representedTimeline());
        });
        connect(cell->keyframeButton(), &QAbstractButton::clicked, this, [this, cell] {
            keyframeButtonPressed(cell->representedTimeline());
        });
    }
    cell->setRepresentedTimeline(entry.timeline);
    if (const auto color = ZLTimelineTrackView::colorForPropertyType(int64_t(entry.timeline->propertyType())))
        cell->keyframeButton()->setHighlightColor(*color);
    return cell;
}

void ZLTimelineViewController::tableViewSelectionDidChange(ZLTimelineTable* table)
{
    // The flag is up while this class changes rows to follow the model; passing such a change back
    // would alter the model again. Setup mode also covers the missing document, so m_document is
    // used freely below.
    if (table != m_labelTableView || isSetupMode() || m_selectionNotificationDisabled)
        return;
    const auto recorder = m_document->liveRecorder();
    // While recording is armed or running, a change of rows leaves the model's selections alone.
    if (recorder && recorder->recordState() != ZLLiveRecordState::Off)
        return;
    const auto selection = m_document->selectionManager();
    const auto keyframes = m_document->keyframeManager();
    // Keyframe selection is rebuilt from the chosen rows: the old one goes first, and each chosen
    // property row then adds all its keyframes.
    keyframes->deselectAllKeyframes();
    const std::set<int> rows = m_labelTableView->selectedRowIndexes();
    std::vector<ZLTimelineRow> chosen;
    for (int row : rows)
        if (row < int(m_datasource.size()))
            chosen.push_back(m_datasource[size_t(row)]);
    // Only an element's own row counts. An element of which merely a property row is chosen is not
    // held by this test.
    const auto chosenHolds = [&](const ZLElement* element) {
        return std::any_of(chosen.begin(), chosen.end(), [&](const ZLTimelineRow& r) {
            return !r.isPropertyRow() && r.element.get() == element;
        });
    };
    // One change of the element selection: the inspector shows the chosen elements once,
    // not once for each of a thousand rows.
    {
        const ZLElementSelectionManager::Batch oneChange(*selection);
        // A copy, since deselectElement changes the selection while this list is being walked.
        const auto before = selection->selectedElements();
        for (const auto& element : before)
            if (!chosenHolds(element.get()))
                selection->deselectElement(element);
        const auto canvas = std::static_pointer_cast<ZLElement>(m_document->project()->canvas());
        for (const auto& entry : chosen) {
            // The canvas has a row but is not selected as an element through it.
            if (entry.element && entry.element != canvas && !selection->elementIsSelected(entry.element))
                selection->selectElement(entry.element);
            if (entry.isPropertyRow())
                keyframes->selectAllKeyframesForTimeline(entry.timeline);
        }
    }
    // The first row stands for no other choice: it is selected when nothing else is and dropped as
    // soon as another row joins it. Rows {0, 3} become {3}.
    if (chosen.empty())
        m_labelTableView->selectRowIndexes({ 0 }, false);
    else if (rows.count(0) && chosen.size() > 1)
        m_labelTableView->deselectRow(0);
}

// ---------------------------------------------------------------- model callbacks

void ZLTimelineViewController::elementSelectionChanged(const std::shared_ptr<ZLElement>& element, bool selected)
{
    elementSelectionChanged(std::vector<ZLElementSelectionChange>{{element, selected}});
}

void ZLTimelineViewController::elementSelectionChanged(const std::vector<ZLElementSelectionChange>& changes)
{
    // Past this check m_document exists, which the recorder lookup at the end relies on.
    if (isSetupMode())
        return;
    // Each element's own row: the first of its rows that shows no property.
    QHash<const ZLElement*, int> rowOfElement;
    rowOfElement.reserve(qsizetype(m_datasource.size()));
    // One pass builds the lookup, so that a change of thousands of elements does not search the
    // row list once for each of them.
    for (size_t i = 0; i < m_datasource.size(); ++i) {
        if (!m_datasource[i].timeline && !rowOfElement.contains(m_datasource[i].element.get()))
            rowOfElement.insert(m_datasource[i].element.get(), int(i));
    }
    // Starts from the rows selected now and not from an empty set, so that selected property rows
    // stay selected.
    std::set<int> rows = m_labelTableView->selectedRowIndexes();
    for (const ZLElementSelectionChange& change : changes) {
        const auto found = rowOfElement.constFind(change.element.get());
        if (found == rowOfElement.constEnd())
            continue;
        if (change.selected)
            rows.insert(*found);
        else
            rows.erase(*found);
    }
    // The model already has this change. Without the flag the table would report it back, and
    // tableViewSelectionDidChange would deselect all keyframes.
    m_selectionNotificationDisabled = true;
    m_labelTableView->selectRowIndexes(rows, false);
    m_selectionNotificationDisabled = false;
    updateRecordButton();
    // Recording works on the selected elements, so a change of selection switches an armed or
    // running recording off.
    if (const auto recorder = m_document->liveRecorder())
        recorder->setRecordState(ZLLiveRecordState::Off);
}

void ZLTimelineViewController::updateRecordButton()
{
    const auto selection = m_document ? m_document->selectionManager() : nullptr;
    // Live record needs an animation, hence no setup mode, and at least one selected element.
    m_recordButton->setEnabled(selection && !isSetupMode() && !selection->selectedElements().empty());
}

// A selection of thousands of keyframes tells of each one; the tracks are repainted once.
void ZLTimelineViewController::keyframeSelectionChanged()
{
    if (m_selectionRepaintPending)
        return;
    m_selectionRepaintPending = true;
    QTimer::singleShot(0, this, [this] { repaintKeyframeSelection(); });
}

void ZLTimelineViewController::repaintKeyframeSelection()
{
    // Lowered before the repaint, so that a selection change from here on schedules the next one.
    m_selectionRepaintPending = false;
    for (int row = 0; row < m_tableView->numberOfRows(); ++row)
        if (QWidget* cell = m_tableView->viewAtRow(row))
            cell->update();
    m_markersOverlay->update();
}

void ZLTimelineViewController::updateRulerColor()
{
    const auto recorder = m_document ? m_document->liveRecorder() : nullptr;
    const auto tm = timeManager();
    const auto state = recorder ? recorder->recordState() : ZLLiveRecordState::Off;
    platform::Color color = ZaltroStyle::defaultTimelineColor();
    // The first test that holds decides: recording goes before armed, and the playback colour
    // shows only when the recorder is off. Playback during a recording therefore keeps the
    // recording colour.
    if (state == ZLLiveRecordState::Recording)
        color = ZaltroStyle::liveRecordColor();
    else if (state == ZLLiveRecordState::Armed)
        color = ZaltroStyle::shouldRecordColor();
    else if (tm && tm->isPlayingBack())
        color = ZaltroStyle::playbackColor();
    m_tickView->setBackgroundColor(color.toQColor());
}

void ZLTimelineViewController::liveRecordDidChangeState(ZLLiveRecordState state)
{
    const char* image = state == ZLLiveRecordState::Recording ? "live_record_active"
        : state == ZLLiveRecordState::Armed                  ? "live_record_ready"
                                                             : "live_record";
    m_recordButton->setIcon(iconNamed(QString::fromLatin1(image)));
    m_recordButton->setChecked(state != ZLLiveRecordState::Off);
    updateRulerColor();
    // Reloaded after the recorder has finished its own change.
    QTimer::singleShot(0, this, [this] { reloadData(); });
}

void ZLTimelineViewController::animationManagerDidSelectAnimation()
{
    // Setup mode has no animation to name, so the rows are rebuilt and the button's text is
    // cleared.
    if (isSetupMode()) {
        reloadData();
        m_chooseTimelineButton->setText(QString());
        return;
    }
    const auto project = m_document->project();
    if (project->preferences())
        setEasingMode(int64_t(project->preferences()->defaultEasingMode()));
    reloadData();
    // The column width depends on the duration of the animation that is now selected.
    updateColumnWidthBasedOnZoomScale();
    m_recordButton->setEnabled(false);
    m_chooseTimelineButton->setText(project->animationsManager()->selectedAnimation()->name());
}

void ZLTimelineViewController::animationManagerDidRenameAnimation(const void* animation)
{
    const auto manager = m_document && m_document->project() ? m_document->project()->animationsManager() : nullptr;
    const auto selected = manager ? manager->selectedAnimation() : nullptr;
    // The pointer is only compared, not followed. A rename of an animation that is not selected
    // leaves the button as it is.
    if (selected && selected.get() == animation)
        m_chooseTimelineButton->setText(selected->name());
}

// An element taken out of the tree or put back keeps its keyframes, so no keyframe callback
// tells the rows; they are rebuilt when the tree now gives other rows. The rows are compared once
// the turn's changes are over, not once per element: a Delete of thousands is one comparison.
void ZLTimelineViewController::elementTreeChanged()
{
    if (m_treeCheckPending)
        return;
    m_treeCheckPending = true;
    QTimer::singleShot(0, this, [this] {
        // Lowered before the early return; otherwise a document closed in the meantime would leave
        // the flag up and block the checks of the next one.
        m_treeCheckPending = false;
        if (!m_document || !m_document->project())
            return;
        if (ZLTimelineRows::rowsForProject(*m_document->project()) != m_datasource)
            reloadData();
    });
}

void ZLTimelineViewController::elementNameChanged(const ZLElement* element)
{
    const int row = ZLTimelineRows::indexOfElement(m_datasource, element);
    if (row < 0)
        return;
    // Both tables are reloaded at the same index, as they share the row list; an element that
    // shows no row was sorted out above.
    m_labelTableView->reloadRow(row);
    m_tableView->reloadRow(row);
}

// Reloads one row in both tables. timelineChangedKeyframe uses it as well to redraw a timeline
// whose keyframe changed. A timeline without a row, such as another animation's, is ignored.
void ZLTimelineViewController::timelineChangedRepeatBehavior(const ZLKeyedPropertyTimeline* timeline)
{
    const int row = ZLTimelineRows::indexOfTimeline(m_datasource, timeline);
    if (row < 0)
        return;
    m_labelTableView->reloadRow(row);
    m_tableView->reloadRow(row);
}

// Keyframes of the selected animation's Key All timeline show on the overlay, not in a row.
bool ZLTimelineViewController::isSelectedAnimationsKeyAllTimeline(const std::shared_ptr<ZLKeyedPropertyTimeline>& timeline) const
{
    const auto manager = m_document && m_document->project() ? m_document->project()->animationsManager() : nullptr;
    const auto animation = manager ? manager->selectedAnimation() : nullptr;
    // The test of timeline itself matters: a null timeline would otherwise equal the Key All
    // timeline of an animation that has none.
    return animation && timeline && timeline == animation->masterKeyframesTimeline();
}

// Up to this many keyframe changes of one turn are shown row by row, rows sliding in and out.
constexpr int kKeyframeChangesShownRowByRow = 64;

// Tells a keyframe callback whether to update its row now. Each call counts as one change, so a
// callback must ask once only. Changes 1 to 64 of a turn return true; the 65th schedules
// syncRowsWithTimelines and returns false. From then until that sync has run, the answer stays
// false and m_datasource may lag behind the timelines, so rows must not be touched.
bool ZLTimelineViewController::showsKeyframeChangeRowByRow()
{
    if (m_rowSyncPending)
        return false;
    // The first change of a turn also schedules the reset of the counter for when control is back
    // in the event loop.
    if (m_keyframeChangesThisTurn++ == 0)
        QTimer::singleShot(0, this, [this] { m_keyframeChangesThisTurn = 0; });
    if (m_keyframeChangesThisTurn <= kKeyframeChangesShownRowByRow)
        return true;
    m_rowSyncPending = true;
    QTimer::singleShot(0, this, [this] { syncRowsWithTimelines(); });
    return false;
}

// After a flood of keyframe changes: the rows are rebuilt when the timelines now give other
// rows, else the visible tracks are drawn again. The selections of the model stay as they are.
void ZLTimelineViewController::syncRowsWithTimelines()
{
    // Lowered first, so that the early return cannot leave row updates switched off for good.
    m_rowSyncPending = false;
    if (!m_document || !m_document->project())
        return;
    if (ZLTimelineRows::rowsForProject(*m_document->project()) != m_datasource) {
        // reloadData selects rows again. Without the flag that would reach
        // tableViewSelectionDidChange, which clears the keyframe selection.
        m_selectionNotificationDisabled = true;
        reloadData();
        m_selectionNotificationDisabled = false;
        return;
    }
    // Same rows as before, so only those that have a cell are redrawn.
    for (int row = 0; row < m_tableView->numberOfRows(); ++row)
        if (m_tableView->viewAtRow(row))
            m_tableView->reloadRow(row);
    m_markersOverlay->update();
}

void ZLTimelineViewController::timelineChangedKeyframe(const std::shared_ptr<ZLKeyedPropertyTimeline>& timeline,
                                                       const std::shared_ptr<ZLPropertyKeyframe>& keyframe)
{
    if (isSelectedAnimationsKeyAllTimeline(keyframe->timeline())) {
        m_markersOverlay->update();
        return;
    }
    // Beyond the limit nothing is done here, as the pending sync redraws the tracks.
    if (showsKeyframeChangeRowByRow())
        timelineChangedRepeatBehavior(timeline.get());
}

void ZLTimelineViewController::timelineAddedKeyframe(const std::shared_ptr<ZLKeyedPropertyTimeline>& timeline,
                                                     const std::shared_ptr<ZLPropertyKeyframe>& keyframe)
{
    if (isSelectedAnimationsKeyAllTimeline(keyframe->timeline())) {
        m_markersOverlay->update();
        return;
    }
    if (!showsKeyframeChangeRowByRow())
        return;
    const int row = ZLTimelineRows::indexOfTimeline(m_datasource, timeline.get());
    // The property already has a row: one more keyframe changes its track but neither the row list
    // nor the label.
    if (row >= 0) {
        m_tableView->reloadRow(row);
        refreshTableRowViews();
        return;
    }
    insertRowsForFirstKeyframe(timeline);
}

// The first keyframe of a property: its row (and its element's, when the element had none)
// appear. A timeline that still has no row after the rows are rebuilt (another animation's, an
// element outside the tree) reloads the tables instead of inserting rows that do not exist.
void ZLTimelineViewController::insertRowsForFirstKeyframe(const std::shared_ptr<ZLKeyedPropertyTimeline>& timeline)
{
    const auto recorder = m_document ? m_document->liveRecorder() : nullptr;
    // While recording is armed or running, rows do not slide in one by one; the tables are
    // reloaded whole.
    if (recorder && recorder->recordState() != ZLLiveRecordState::Off) {
        reloadData();
        return;
    }
    const auto element = timeline->element();
    // Asked of the old list, before it is rebuilt: the answer decides whether one row or two are
    // inserted.
    const bool elementHadRow = ZLTimelineRows::indexOfElement(m_datasource, element.get()) >= 0;
    reloadDataSource();
    const int timelineRow = ZLTimelineRows::indexOfTimeline(m_datasource, timeline.get());
    const int elementRow = ZLTimelineRows::indexOfElement(m_datasource, element.get());
    // An element that had no row must have gained one along with its property; if either is
    // missing, the positions for an insertion are unknown.
    if (timelineRow < 0 || (!elementHadRow && elementRow < 0)) {
        reloadData();
        return;
    }
    // Positions in the rebuilt list. When an element gets its first property, its own row may be 4
    // and the property's 5, and {4, 5} goes to both tables. If the element was already shown, only
    // the property's row goes in.
    std::set<int> rows{ timelineRow };
    if (!elementHadRow)
        rows.insert(elementRow);
    m_labelTableView->insertRows(rows);
    m_tableView->insertRows(rows);
    refreshTableRowViews();
}

void ZLTimelineViewController::timelineDeletedKeyframe(const std::shared_ptr<ZLKeyedPropertyTimeline>& timeline,
                                                       const std::shared_ptr<ZLPropertyKeyframe>& keyframe)
{
    // The Key All timeline has no row, so its keyframes change only what the overlay draws.
    if (isSelectedAnimationsKeyAllTimeline(timeline)) {
        m_markersOverlay->update();
        return;
    }
    if (!showsKeyframeChangeRowByRow())
        return;
    const int row = ZLTimelineRows::indexOfTimeline(m_datasource, timeline.get());
    if (row < 0)
        return;
    // Keyframes remain, so the row stays and only its track is drawn again.
    if (!timeline->isEmpty()) {
        m_tableView->reloadRow(row);
        return;
    }
    removeRowsForEmptyTimeline(timeline);
}

// Expects a timeline that still has a row, which timelineDeletedKeyframe has checked: an index of
// -1 would be erased from the list below.
void ZLTimelineViewController::removeRowsForEmptyTimeline(const std::shared_ptr<ZLKeyedPropertyTimeline>& timeline)
{
    const auto element = timeline->element();
    std::set<int> rows{ ZLTimelineRows::indexOfTimeline(m_datasource, timeline.get()) };
    const bool isCanvas = element && element == std::static_pointer_cast<ZLElement>(m_document->project()->canvas());
    // The element's own row goes together with its last property row; the canvas keeps its row
    // even without keyframes.
    if (element && !isCanvas && ZLElementKeyframes::nonEmptyTimelines(*element).empty()) {
        const int elementRow = ZLTimelineRows::indexOfElement(m_datasource, element.get());
        if (elementRow >= 0)
            rows.insert(elementRow);
    }
    // Erased from the highest index down, because each removal shifts the rows after it. For {4,
    // 5} row 5 goes first; the other way round, index 5 would by then mean the former row 6.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it)
        m_datasource.erase(m_datasource.begin() + *it);
    // Both tables get the indexes the rows had before the removal, while m_datasource is already
    // the shorter list.
    m_labelTableView->removeRows(rows);
    m_tableView->removeRows(rows);
    refreshTableRowViews();
}

// ---------------------------------------------------------------- context menu and snippet

QMenu* ZLTimelineViewController::contextMenuForRow(int row)
{
    // A press below the last row or outside the list gives no menu.
    if (row < 0 || row >= int(m_datasource.size()))
        return nullptr;
    const ZLTimelineRow entry = m_datasource[size_t(row)];
    auto* menu = new QMenu(QStringLiteral("Contextual Menu"), this);
    if (entry.isPropertyRow()) {
        // Held weakly: the menu stays open while the model can change, and an action on a timeline
        // that is gone by then does nothing.
        const std::weak_ptr<ZLKeyedPropertyTimeline> timeline = entry.timeline;
        menu->addAction(QStringLiteral("Delete Timeline"), this, [this, timeline] {
            if (const auto t = timeline.lock())
                deleteTimeline(t);
        });
    } else {
        const std::weak_ptr<ZLElement> element = entry.element;
        menu->addAction(QStringLiteral("Delete All Timelines"), this, [this, element] {
            if (const auto e = element.lock())
                deleteAllTimelinesForElement(e);
        });
    }
    return menu;
}

// Changes the model only and touches no row itself.
void ZLTimelineViewController::deleteTimeline(const std::shared_ptr<ZLKeyedPropertyTimeline>& timeline)
{
    if (timeline)
        timeline->removeAllKeyframes();
}

void ZLTimelineViewController::deleteAllTimelinesForElement(const std::shared_ptr<ZLElement>& element)
{
    const auto timelines = element ? element->timelines() : nullptr;
    if (!timelines)
        return;
    // All eight property timelines of the element; one that does not exist is skipped.
    for (const auto* timeline : { &timelines->contents(), &timelines->childrenZPositions(), &timelines->xScale(),
                                  &timelines->yScale(), &timelines->zRotation(), &timelines->xPosition(),
                                  &timelines->yPosition(), &timelines->opacity() })
        if (*timeline)
            (*timeline)->removeAllKeyframes();
}

void ZLTimelineViewController::logTimeline(const std::shared_ptr<ZLKeyedPropertyTimeline>& timeline)
{
    if (!timeline)
        return;
    QStringList keyframes;
    for (const auto& keyframe : timeline->keyframesSortedByTime())
        keyframes << keyframe->description();
    // The keyframes as a list reads: one per line, indented, inside parentheses.
    const QString list = keyframes.isEmpty()
        ? QStringLiteral("(\n)")
        : QStringLiteral("(\n    ") + keyframes.join(QStringLiteral(",\n    ")) + QStringLiteral("\n)");
    platform::console::print(QStringLiteral("timeline.keyframesSortedByTime: ") + list);
}

QString ZLTimelineViewController::codeSnippetForElement(const std::shared_ptr<ZLElement>& element) const
{
    // Without a document, project or element the snippet is empty.
    if (!m_document || !m_document->project() || !element)
        return {};
    const auto animation = m_document->project()->animationsManager()->selectedAnimation();
    ZLProjectCodeGenerator generator;
    generator.setProject(m_document->project());
    generator.setExportAsSwift(true);
    generator.setGenerateForMac(false);
    generator.setClipsCanvas(true);
    return generator.codeToAnimateElement(element, animation);
}

void ZLTimelineViewController::didClickExportButtonOn(TimelineElementTableViewCell* cell)
{
    if (const auto element = cell ? cell->representedElement() : nullptr)
        showCodeSnippetForElement(element);
}

void ZLTimelineViewController::showCodeSnippetForElement(const std::shared_ptr<ZLElement>& element)
{
    // Made at the first export and kept, so later snippets appear in the same window.
    if (!m_exportSnippetWC)
        m_exportSnippetWC = std::make_unique<ZLDExportCodeSnippetWC>();
    const QString code = codeSnippetForElement(element);
    // The page escapes the code for HTML before it goes into the template.
    const QString page = ZLDExportCodeSnippetWC::snippetPageForCode(code);
    // Takes both forms of the snippet, the finished page and the plain code.
    m_exportSnippetWC->displayHTML(page, code, QStringLiteral("Export Options: iOS, Bounded"));
}

// ---------------------------------------------------------------- overlay questions

std::vector<std::shared_ptr<ZLKeyedPropertyTimeline>> ZLTimelineViewController::hitRows() const
{
    // One entry per table row. Element rows put in their empty timeline instead of being left out,
    // so position i here is row i in the table and the hit tester can work with the fixed row
    // height.
    std::vector<std::shared_ptr<ZLKeyedPropertyTimeline>> rows;
    rows.reserve(m_datasource.size());
    for (const auto& entry : m_datasource)
        rows.push_back(entry.timeline);
    return rows;
}

QPointF ZLTimelineViewController::trackPointFromOverlay(QPointF point) const
{
    // Goes through global coordinates, which takes in the ruler band above the tracks and the
    // scrolling. With the tracks scrolled by 200, a point at x = 50 on the overlay is x = 250 on
    // the tracks.
    return m_tableView->mapFromGlobal(m_markersOverlay->mapToGlobal(point));
}

namespace {
// Builds a tester for a single question, so that it works with the present rows and zoom. The
// tester ends with the call: f must return a result that does not refer to it.
template <typename F>
auto withHitTester(const std::shared_ptr<ZLProjectTimeManager>& tm,
                   const std::vector<std::shared_ptr<ZLKeyedPropertyTimeline>>& rows, F&& f)
{
    const ZLTimelineHitTester tester(rows, ZLTimelineViewController::rowHeight, *tm);
    return f(tester);
}
} // namespace

ZLTimelineViewController::KeyframePtr ZLTimelineViewController::overlayKeyframeAtLocation(ZLTimelineMarkersOverlay*,
                                                                                          QPointF point)
{
    const auto tm = timeManager();
    if (!tm)
        return nullptr;
    const auto rows = hitRows();
    return withHitTester(tm, rows, [&](const ZLTimelineHitTester& t) { return t.keyframeAt(trackPointFromOverlay(point)); });
}

std::vector<ZLTimelineViewController::KeyframePtr>
ZLTimelineViewController::overlayLiveRecordedKeyframesHitAtLocation(ZLTimelineMarkersOverlay*, QPointF point)
{
    const auto tm = timeManager();
    if (!tm)
        return {};
    const auto rows = hitRows();
    return withHitTester(tm, rows,
                         [&](const ZLTimelineHitTester& t) { return t.liveRecordedKeyframesAt(trackPointFromOverlay(point)); });
}

ZLTimelineViewController::KeyframePtr
ZLTimelineViewController::overlayKeyframeTweenbarAtLocation(ZLTimelineMarkersOverlay*, QPointF point)
{
    const auto tm = timeManager();
    if (!tm)
        return nullptr;
    const auto rows = hitRows();
    return withHitTester(tm, rows, [&](const ZLTimelineHitTester& t) { return t.tweenbarAt(trackPointFromOverlay(point)); });
}

std::optional<std::set<ZLTimelineViewController::KeyframePtr>>
ZLTimelineViewController::overlayKeyframesIntersectedByRect(ZLTimelineMarkersOverlay*, QRectF rect)
{
    const auto tm = timeManager();
    // No time manager means no answer at all, which the caller can tell from an empty set, where
    // nothing was hit.
    if (!tm)
        return std::nullopt;
    const auto rows = hitRows();
    // Mapping one corner is enough, as overlay and tracks differ by a shift and not in scale.
    const QRectF mapped(trackPointFromOverlay(rect.topLeft()), rect.size());
    return withHitTester(tm, rows, [&](const ZLTimelineHitTester& t) { return t.keyframesIntersectedByRect(mapped); });
}

float ZLTimelineViewController::overlayOffsetFromTopOfRow(ZLTimelineMarkersOverlay*, QPointF point)
{
    const auto tm = timeManager();
    if (!tm)
        return 0.0f;
    const QPointF at = trackPointFromOverlay(point);
    const int row = m_tableView->rowAtPoint(at.y());
    if (row < 0 || !m_tableView->rowViewAtRow(row))
        return 0.0f;
    // The distance below the row's top edge: y = 55 in a row that starts at 48 gives 7.
    return float(at.y() - m_tableView->rectOfRow(row).top());
}

bool ZLTimelineViewController::overlayLiveRecordInWindow(ZLTimelineMarkersOverlay*, QPointF point)
{
    const auto tm = timeManager();
    if (!tm)
        return false;
    const auto rows = hitRows();
    return withHitTester(tm, rows, [&](const ZLTimelineHitTester& t) { return t.liveRecordAt(trackPointFromOverlay(point)); });
}

// ---------------------------------------------------------------- zoom and time

void ZLTimelineViewController::setSliderIndex(int index)
{
    // The slider's signal would run zoomChanged, which sets the zoom of the slider's step. After a
    // zoom to fit, that would replace the fitted value.
    const QSignalBlocker block(m_zoomSlider);
    m_zoomSlider->setValue(index);
}

void ZLTimelineViewController::applyZoom(float zoom)
{
    const auto tm = timeManager();
    if (!tm)
        return;
    tm->setZoomInPointsPerMillisecond(zoom);
    // What is stored is the slider's position and not the zoom, so callers set the slider before
    // they come here.
    if (const auto preferences = m_document->project() ? m_document->project()->preferences() : nullptr)
        preferences->setTimelineZoomLevel(m_zoomSlider->value());
    updateColumnWidthBasedOnZoomScale();
}

void ZLTimelineViewController::zoomChanged()
{
    // The slider's value is turned into an index of the zoom table and written back, so that
    // slider and zoom agree on the same step.
    const int index = ZLTimelineZoomTable::indexForSliderValue(m_zoomSlider->value());
    setSliderIndex(index);
    applyZoom(ZLTimelineZoomTable::zoomAtIndex(index));
}

void ZLTimelineViewController::timelineViewShouldZoomIn()
{
    // Stops at the last step. setSliderIndex sends no signal, so zoomChanged is called by hand.
    setSliderIndex(std::min(m_zoomSlider->value() + 1, ZLTimelineZoomTable::lastIndex));
    zoomChanged();
}

void ZLTimelineViewController::timelineViewShouldZoomOut()
{
    setSliderIndex(std::max(m_zoomSlider->value() - 1, 0));
    zoomChanged();
}

// The time span the tracks have to cover: the longer of the selected animation and the playhead's
// position. With an animation of 3000 ms and the playhead at 4500 ms it is 4500; with neither it
// is 0.
int32_t ZLTimelineViewController::fitDurationInMS() const
{
    const auto tm = timeManager();
    int32_t duration = 0;
    if (m_document && m_document->project())
        if (const auto animations = m_document->project()->animationsManager())
            if (const auto animation = animations->selectedAnimation())
                duration = animation->durationInMS();
    return std::max(duration, tm ? tm->playheadPositionInMS() : 0);
}

void ZLTimelineViewController::timelineViewShouldZoomToFit()
{
    const float zoom = ZLTimelineZoomTable::zoomToFit(fitDurationInMS(), m_tableScrollView->width());
    // Written as a negation so that a value that is not a number is turned away too.
    if (!(zoom > 0.0f))
        return; // nothing to fit: keep the current zoom
    // The slider can only stand on a step, while the zoom applied below is the exact fit and may
    // lie between two steps. The insertion index can fall one past the table's end, hence the
    // limit.
    setSliderIndex(std::min(ZLTimelineZoomTable::insertionIndexForZoom(zoom), ZLTimelineZoomTable::lastIndex));
    applyZoom(zoom);
}

void ZLTimelineViewController::updateColumnWidthBasedOnZoomScale()
{
    const auto tm = timeManager();
    if (!tm)
        return;
    // One view width is added behind the end, so that even the last time can be scrolled to the
    // left edge. At 0.1 points per ms, 2000 ms in a view 600 wide gives 800.
    const double width = tm->pointValueFromMS(fitDurationInMS()) + m_tableScrollView->width();
    m_tableView->setColumnWidth(int(std::ceil(width)));
}

void ZLTimelineViewController::scrollToKeepTimeInView(int32_t timeInMS)
{
    const auto tm = timeManager();
    QScrollBar* bar = m_tableScrollView->horizontalScrollBar();
    const double visibleWidth = m_tableScrollView->viewport()->width();
    // Before the first layout the viewport may have no width, and no page could be worked out.
    if (!tm || !bar || visibleWidth <= 0.0)
        return;
    // A time that has left the visible tracks turns the page: it shows again near the left edge.
    const double x = tm->pointValueFromMS(timeInMS);
    const double offset = bar->value();
    // While the time is visible, both edges included, the tracks stay still.
    if (x >= offset && x <= offset + visibleWidth)
        return;
    // A tenth of the view, at most 40 points: a view 300 wide leaves 30, one 1000 wide leaves 40.
    // A time at x = 1200 in the wider view scrolls to 1160, and a time near 0 stops at 0.
    const double margin = std::min(visibleWidth * 0.1, 40.0);
    bar->setValue(int(std::lround(std::max(0.0, x - margin))));
}

void ZLTimelineViewController::updateTimeLabelForTime(int32_t timeInMS)
{
    m_timeLabel->updateTimeLabelForTime(timeInMS);
}

void ZLTimelineViewController::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layOutOverlay();
    // The column ends with one view width of free space, so it changes with the size of the pane.
    updateColumnWidthBasedOnZoomScale();
}

bool ZLTimelineViewController::eventFilter(QObject* watched, QEvent* event)
{
    // The viewport also changes size when the pane does not, for instance when a scroll bar
    // appears or the divider moves.
    if (watched == m_tableScrollView->viewport() && event->type() == QEvent::Resize) {
        layOutOverlay();
        updateColumnWidthBasedOnZoomScale();
    }
    if (watched == m_timelineView && (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease)) {
        // The key view has the focus, not the overlay, so it is the one that receives the modifier
        // keys. They are only passed along here; the event goes on to the key view as usual.
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Shift || key->key() == Qt::Key_Control)
            m_markersOverlay->flagsChanged(key->modifiers());
    }
    if (watched == m_labelTableView && event->type() == QEvent::MouseButtonRelease) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::RightButton) {
            // The release is consumed even when the pointer is on no row and no menu opens. A menu
            // that does open deletes itself on closing, so they do not pile up under this pane.
            if (QMenu* menu = contextMenuForRow(m_labelTableView->rowAtPoint(mouse->position().y()))) {
                menu->setAttribute(Qt::WA_DeleteOnClose);
                menu->popup(mouse->globalPosition().toPoint());
            }
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// The overlay lies over the ruler and the visible part of the track column, leaving the
// scroll bars free.
void ZLTimelineViewController::layOutOverlay()
{
    const QWidget* viewport = m_tableScrollView->viewport();
    // Both rectangles are expressed in the key view's coordinates because it is the overlay's
    // parent, and setGeometry takes parent coordinates. The top edge comes from the ruler, the
    // other three from the viewport.
    const QRect tracks(viewport->mapTo(m_timelineView, QPoint(0, 0)), viewport->size());
    const QRect ruler(m_tickView->mapTo(m_timelineView, QPoint(0, 0)), m_tickView->size());
    m_markersOverlay->setGeometry(QRect(QPoint(tracks.left(), ruler.top()), tracks.bottomRight()));
    m_markersOverlay->raise();
}

// The overlay covers the tracks; the track under the pointer still learns whether the pointer
// is on its loop mark.
void ZLTimelineViewController::trackPointerMoved(std::optional<QPointF> at)
{
    ZLTimelineTrackView* track = nullptr;
    QPointF local;
    // Without a position the pointer has left the overlay: track stays null, and the code below
    // only clears the old hover.
    if (at) {
        const QPointF inTable = trackPointFromOverlay(*at);
        track = qobject_cast<ZLTimelineTrackView*>(m_tableView->viewAtRow(m_tableView->rowAtPoint(inTable.y())));
        if (track)
            local = track->mapFromGlobal(m_markersOverlay->mapToGlobal(*at));
    }
    // The track left behind is told first, as it gets no leave event of its own while the overlay
    // covers it.
    if (m_hoveredTrack && m_hoveredTrack != track)
        m_hoveredTrack->setMouseInLoop(false);
    m_hoveredTrack = track;
    if (track)
        track->setMouseInLoop(track->loopMarkRect().contains(local));
}

void ZLTimelineViewController::storePlayheadPosition(int32_t timeInMS)
{
    if (m_document && m_document->project())
        if (const auto preferences = m_document->project()->preferences())
            preferences->setTimelinePlayheadPosition(timeInMS);
}

void ZLTimelineViewController::trackScrolled()
{
    const double x = m_tableScrollView->horizontalScrollBar()->value();
    const double y = m_tableScrollView->verticalScrollBar()->value();
    // The ruler follows sideways scrolling only, whereas the overlay and the stored offset depend
    // on both directions. Either scroll bar leads here.
    m_tickView->setScrollOffsetInPts(x);
    m_markersOverlay->update();
    if (m_document && m_document->project())
        if (const auto preferences = m_document->project()->preferences())
            preferences->setTimelineScrollOffset(QPointF(x, y));
}

void ZLTimelineViewController::togglePlaybackState()
{
    // Playback is switched by the window; button, icons and ruler follow when the time manager
    // reports the new state.
    if (m_wc)
        m_wc->togglePlayPause();
}

void ZLTimelineViewController::jumpToBeginning()
{
    if (const auto tm = timeManager()) {
        tm->setPlayheadPositionInMS(0);
        // Moving the playhead updates label and overlay but does not scroll, so its page is
        // brought into view here.
        scrollToKeepTimeInView(0);
    }
}

void ZLTimelineViewController::jumpToEnd()
{
    const auto tm = timeManager();
    if (!tm || !m_document->project())
        return;
    const auto animations = m_document->project()->animationsManager();
    const auto animation = animations ? animations->selectedAnimation() : nullptr;
    // With no animation selected the end is the same as the beginning.
    tm->setPlayheadPositionInMS(animation ? animation->durationInMS() : 0);
    // The position is read back from the time manager, so the page shown is that of the playhead
    // as it now stands.
    scrollToKeepTimeInView(tm->playheadPositionInMS());
}
