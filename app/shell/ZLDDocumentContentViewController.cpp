/*
 * Builds the pane area of a document window from two nested splitters: the outer one stacks the
 * top row over the timeline, the inner one holds elements, editor and properties. The splitters'
 * sizes are the only record of what is collapsed: size 0 means collapsed, and only the size to
 * restore is kept apart. Setters, divider drags and pane resizes all end in paneSizeChanged(),
 * which tells the delegate and then updates the toggle images. The two toggle buttons float over
 * the editor and are placed again whenever it is resized.
 */
#include "app/shell/ZLDDocumentContentViewController.h"

#include "app/shell/ZLDWindowController.h"
#include "app/ui/support/ZLDImage.h"
#include "app/ui/theme/ZLDThemeManager.h"

#include <QEvent>
#include <QIcon>
#include <QPixmap>
#include <QSplitter>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int kToggleButtonSide = 21;

// Shows the bundle image `name` on the button and remembers which one it shows.
void showToggleImage(QToolButton* button, const QString& name)
{
    const QImage image = ZLDImage::imageNamed(name);
    button->setIcon(image.isNull() ? QIcon() : QIcon(QPixmap::fromImage(image)));
    // The name is stored even when no image was found; toggleLeftImageName() and
    // toggleRightImageName() read it back from here.
    button->setProperty("imageName", name);
}

} // namespace

ZLDDocumentContentViewController::ZLDDocumentContentViewController(QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_rows = new QSplitter(Qt::Vertical, this);
    m_rows->setObjectName(QStringLiteral("documentSplit"));
    m_rows->setHandleWidth(1);
    m_rows->setChildrenCollapsible(true);
    layout->addWidget(m_rows);

    m_top = new QSplitter(Qt::Horizontal, m_rows);
    m_top->setObjectName(QStringLiteral("topSplit"));
    m_top->setHandleWidth(1);
    m_top->setChildrenCollapsible(true);

    const ZLDPaneMakers& makers = ZLDPaneMakers::current();
    m_elements = makers.elements(m_top);
    m_editor = makers.editor(m_top);
    m_properties = makers.properties(m_top);
    m_timeline = makers.timeline(m_rows);
    // The order of these calls fixes the indices used throughout: 0 elements, 1 editor, 2
    // properties. In m_rows the top row is 0 and the timeline 1.
    m_top->addWidget(m_elements->paneWidget());
    m_top->addWidget(m_editor->paneWidget());
    m_top->addWidget(m_properties->paneWidget());
    // The editor cannot be dragged shut and takes the extra width when the window grows; the top
    // row has the same role in m_rows.
    m_top->setCollapsible(1, false);
    m_top->setStretchFactor(1, 1);
    m_rows->addWidget(m_top);
    m_rows->addWidget(m_timeline->paneWidget());
    m_rows->setCollapsible(0, false);
    m_rows->setStretchFactor(0, 1);
    // While shown, the timeline never gets lower than its header, though it can still collapse to
    // 0.
    m_timeline->paneWidget()->setMinimumHeight(timelineHeaderHeight);
    m_top->setSizes({220, 600, 260});
    m_rows->setSizes({550, 250});

    for (QWidget* pane : {m_elements->paneWidget(), m_properties->paneWidget(), m_timeline->paneWidget()})
        pane->installEventFilter(this);
    m_editor->paneWidget()->installEventFilter(this);
    connect(m_top, &QSplitter::splitterMoved, this, &ZLDDocumentContentViewController::paneSizeChanged);
    connect(m_rows, &QSplitter::splitterMoved, this, &ZLDDocumentContentViewController::paneSizeChanged);

    auto makeToggle = [this](const QString& name, const QString& tooltip, const QString& image) {
        // Being children of the editor pane, the buttons lie on top of it and take no room in the
        // splitter.
        auto* button = new QToolButton(m_editor->paneWidget());
        button->setObjectName(name);
        button->setAutoRaise(true);
        button->setAutoFillBackground(true);
        button->setToolTip(tooltip);
        button->setFixedSize(kToggleButtonSide, kToggleButtonSide);
        button->setIconSize(QSize(kToggleButtonSide - 4, kToggleButtonSide - 4));
        showToggleImage(button, image);
        return button;
    };
    m_toggleLeftButton = makeToggle(QStringLiteral("toggleLeftButton"), QStringLiteral("Toggle Elements Pane"), QStringLiteral("collapse_left"));
    m_toggleRightButton = makeToggle(QStringLiteral("toggleRightButton"), QStringLiteral("Toggle Properties Pane"), QStringLiteral("collapse_right"));
    connect(m_toggleLeftButton, &QToolButton::clicked, this, &ZLDDocumentContentViewController::toggleLeftPane);
    connect(m_toggleRightButton, &QToolButton::clicked, this, &ZLDDocumentContentViewController::toggleRightPane);
    layOutToggleButtons();
    ZLDThemeManager::sharedManager().registerThemeChangeWatcher(this);
    updateInterfaceWithTheme();
}

void ZLDDocumentContentViewController::updateInterfaceWithTheme()
{
    const QColor header = ZLDThemeManager::currentTheme()->headerColor();
    for (QToolButton* button : {m_toggleLeftButton, m_toggleRightButton}) {
        QPalette palette = button->palette();
        palette.setColor(QPalette::Button, header);
        palette.setColor(QPalette::Window, header);
        button->setPalette(palette);
    }
}

ZLDDocumentContentViewController::~ZLDDocumentContentViewController()
{
    // The delegate is not owned: the pointer is only dropped, never deleted.
    m_delegate = nullptr;
}

void ZLDDocumentContentViewController::setWc(ZLDWindowController* wc)
{
    m_wc = wc;
    m_elements->setWc(wc);
    m_editor->setWc(wc);
    m_properties->setWc(wc);
    m_timeline->setWc(wc);
}

bool ZLDDocumentContentViewController::elementsCollapsed() const { return m_top->sizes().value(0) == 0; }
bool ZLDDocumentContentViewController::propertiesCollapsed() const { return m_top->sizes().value(2) == 0; }
bool ZLDDocumentContentViewController::timelineCollapsed() const { return m_rows->sizes().value(1) == 0; }

void ZLDDocumentContentViewController::setCollapsed(QSplitter* splitter, int index, bool collapsed, int& remembered)
{
    QList<int> sizes = splitter->sizes();
    // The first pane trades space with the one after it, any other with the one before, so
    // elements and properties both trade with the editor.
    const int neighbour = index == 0 ? 1 : index - 1;
    if (collapsed) {
        // With sizes {220, 600, 260}, collapsing index 0 remembers 220 and gives {0, 820, 260};
        // expanding it takes the 220 back from the editor.
        remembered = sizes[index];
        sizes[neighbour] += sizes[index];
        sizes[index] = 0;
    } else {
        const int restored = qMax(remembered, 1);
        // The neighbour keeps at least 1: if it has 100 and 220 is remembered, 99 is taken. If it
        // has nothing to give, the remembered size is set anyway and the splitter fits the sizes
        // to its room.
        const int taken = qMin(restored, qMax(sizes[neighbour] - 1, 0));
        sizes[neighbour] -= taken;
        sizes[index] = taken > 0 ? taken : restored;
    }
    splitter->setSizes(sizes);
}

void ZLDDocumentContentViewController::setElementsCollapsed(bool collapsed)
{
    // More than a shortcut: collapsing a collapsed pane again would overwrite the remembered width
    // with 0.
    if (collapsed == elementsCollapsed())
        return;
    setCollapsed(m_top, 0, collapsed, m_elementsWidthBeforeCollapse);
    // setSizes() does not emit splitterMoved, so the change is reported by hand, as in the other
    // setters.
    paneSizeChanged();
}

void ZLDDocumentContentViewController::setPropertiesCollapsed(bool collapsed)
{
    if (collapsed == propertiesCollapsed())
        return;
    setCollapsed(m_top, 2, collapsed, m_propertiesWidthBeforeCollapse);
    paneSizeChanged();
}

void ZLDDocumentContentViewController::setTimelineCollapsed(bool collapsed)
{
    if (collapsed == timelineCollapsed())
        return;
    setCollapsed(m_rows, 1, collapsed, m_timelineHeightBeforeCollapse);
    paneSizeChanged();
}

void ZLDDocumentContentViewController::toggleLeftPane() { setElementsCollapsed(!elementsCollapsed()); }
void ZLDDocumentContentViewController::toggleRightPane() { setPropertiesCollapsed(!propertiesCollapsed()); }

bool ZLDDocumentContentViewController::timelineAtMin() const
{
    // A collapsed timeline does not count, even if its widget still measures the header's height.
    return m_timeline && m_timeline->paneWidget()->height() == timelineHeaderHeight && !timelineCollapsed();
}

void ZLDDocumentContentViewController::setLeftPaneWidth(float width)
{
    QList<int> sizes = m_top->sizes();
    const int total = sizes[0] + sizes[1] + sizes[2];
    // Only the editor gives or takes the difference; the properties keep their width. Of {220,
    // 600, 260} a width of 300 makes {300, 520, 260}, and 900 is cut to 820.
    const int wanted = qBound(0, int(width), qMax(total - sizes[2], 0));
    sizes[1] = total - wanted - sizes[2];
    sizes[0] = wanted;
    m_top->setSizes(sizes);
    paneSizeChanged();
}

void ZLDDocumentContentViewController::setBottomPaneHeight(float height)
{
    // The divider goes to the own height minus the requested height minus its 1 point.
    const int total = m_rows->height() - m_rows->handleWidth();
    const int dividerPosition = int(float(m_rows->height()) - height - 1.0f);
    // With 801 points in all and a divider of 1, a height of 250 gives the top 550 and the
    // timeline 250. A height beyond the total puts the divider at 0 instead of above the top.
    const int top = qBound(0, dividerPosition, total);
    m_rows->setSizes({top, total - top});
    paneSizeChanged();
}

int ZLDDocumentContentViewController::elementsPaneWidth() const { return m_top->sizes().value(0); }
int ZLDDocumentContentViewController::timelinePaneHeight() const { return m_rows->sizes().value(1); }

QString ZLDDocumentContentViewController::toggleLeftImageName() const { return m_toggleLeftButton->property("imageName").toString(); }
QString ZLDDocumentContentViewController::toggleRightImageName() const { return m_toggleRightButton->property("imageName").toString(); }

bool ZLDDocumentContentViewController::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Resize) {
        // An editor resize only moves the buttons. The other panes report, which also covers size
        // changes that come from resizing the window.
        if (watched == m_editor->paneWidget())
            layOutToggleButtons();
        else
            paneSizeChanged();
    }
    return QWidget::eventFilter(watched, event);
}

void ZLDDocumentContentViewController::layOutToggleButtons()
{
    const QWidget* editor = m_editor->paneWidget();
    m_toggleLeftButton->move(0, 0);
    // An editor 600 wide puts the right button at 579; one narrower than the button puts it at 0,
    // over the left one.
    m_toggleRightButton->move(qMax(editor->width() - kToggleButtonSide, 0), 0);
    // Raised each time so that the editor's own child widgets do not cover them.
    m_toggleLeftButton->raise();
    m_toggleRightButton->raise();
}

void ZLDDocumentContentViewController::paneSizeChanged()
{
    // A size set while the delegate stores sizes must not report again.
    if (m_reportingSizes)
        return;
    m_reportingSizes = true;
    if (m_delegate)
        m_delegate->panesDidChangeState();
    m_reportingSizes = false;
    // Chosen after the delegate has run, because it may have changed the sizes again and those
    // nested calls return early without touching the images.
    showToggleImage(m_toggleLeftButton, elementsCollapsed() ? QStringLiteral("expand_left") : QStringLiteral("collapse_left"));
    showToggleImage(m_toggleRightButton, propertiesCollapsed() ? QStringLiteral("expand_right") : QStringLiteral("collapse_right"));
}
