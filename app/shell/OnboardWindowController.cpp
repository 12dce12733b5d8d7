/*
 * Builds the welcome window and ties its artwork, lists and buttons to the application's document
 * actions. The constructor lays out the widgets and then calls windowDidLoad, which reads the
 * preference and the sample list and fills both tables. Sample clicks arrive through the table
 * delegate and double clicks on recents through a signal; both check the row against the list that
 * filled the table. An action that is not set is skipped or replaced by a default. An event filter
 * on the artwork handles presses and keeps the picture aligned when its frame is resized.
 */
#include "app/shell/OnboardWindowController.h"

#include "app/shell/ZLDDesktopOpener.h"

#include "app/shell/AppVersion.h"
#include "app/shell/OnboardView.h"
#include "app/shell/RecentDocumentsTableCellView.h"
#include "app/shell/SampleProjectTableCellView.h"
#include "app/shell/SampleVideoTableCellView.h"
#include "app/shell/SamplesPlistReader.h"
#include "app/ui/controls/DraggableImageView.h"
#include "app/ui/support/ZLDImage.h"
#include "kit/assets/ZaltroBundle.h"
#include "kit/model/ZLAppPreferences.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

const QString OnboardWindowController::SampleVideoColumnIdentifier = QStringLiteral("SampleVideoColumnIdentifier");
const QString OnboardWindowController::SampleProjectColumnIdentifier = QStringLiteral("SampleProjectColumnIdentifier");

namespace {

// Gives both tables the same look: equal columns that fill the width, fixed row heights and no
// visible headers or grid. The row height of 60 is what the recents and project cells need: a
// 52-point image plus margins of 4 above and 4 below.
void setUpTable(ExtendedTableView* table, int columns)
{
    table->setColumnCount(columns);
    table->horizontalHeader()->hide();
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    table->verticalHeader()->hide();
    table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table->verticalHeader()->setDefaultSectionSize(OnboardWindowController::kRowHeight);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setShowGrid(false);
}

} // namespace

OnboardWindowController::OnboardWindowController(OnboardDocumentActions actions, QWidget* parent)
    : QWidget(parent, Qt::Window)
    , m_actions(std::move(actions))
    , m_recentsTableView(new ExtendedTableView(this))
    , m_samplesTableView(new ExtendedTableView(this))
    , m_showAtLaunchButton(new QCheckBox(tr("Show this window when Zaltro launches"), this))
    , m_onboardView(new OnboardView(this))
    , m_versionLabel(new QLabel(this))
    , m_recentsPlaceholder(new QLabel(tr("No recent projects.\nCreate a new project or open a sample to start."), this))
{
    setObjectName(QStringLiteral("OnboardWindowController"));
    setWindowTitle(tr("Welcome to Zaltro"));
    resize(900, 720);

    setUpTable(m_recentsTableView, 1);
    setUpTable(m_samplesTableView, 2);
    // The header is hidden, so these labels are never seen; their order must match the columns
    // that reloadSamples fills and tableViewDidClickRowColumn tests.
    m_samplesTableView->setHorizontalHeaderLabels({SampleVideoColumnIdentifier, SampleProjectColumnIdentifier});
    // About half of the 803 x 472 artwork in each direction.
    m_onboardView->setMinimumSize(401, 236);
    // The artwork also serves as the window's grip: a drag on it moves the window.
    auto* artworkFrame = new DraggableImageView(this);
    artworkFrame->setObjectName(QStringLiteral("artworkFrame"));
    auto* artworkLayout = new QVBoxLayout(artworkFrame);
    artworkLayout->setContentsMargins(0, 0, 0, 0);
    artworkLayout->addWidget(m_onboardView);
    m_onboardView->installEventFilter(this);
    // eventFilter compares against this pointer, so it has to be set before the frame's resize
    // events arrive.
    m_artworkFrame = artworkFrame;
    artworkFrame->installEventFilter(this);
    m_onboardView->setCursor(Qt::PointingHandCursor);
    m_versionLabel->setTextFormat(Qt::PlainText);

    auto* newProject = new QPushButton(tr("New Project"), this);
    auto* close = new QPushButton(tr("Close"), this);
    connect(newProject, &QPushButton::clicked, this, [this] { createNewProject(); });
    connect(close, &QPushButton::clicked, this, [this] { this->close(); });
    // Uses clicked and not toggled: clicked is not emitted by setChecked, so loading the stored
    // value in windowDidLoad does not write it back.
    connect(m_showAtLaunchButton, &QCheckBox::clicked, this, [this] { toggleShowAtLaunch(); });
    connect(m_recentsTableView, &QTableWidget::cellDoubleClicked, this, [this](int row) { didDoubleClickRecentRow(row); });

    auto* lists = new QHBoxLayout;
    auto* recents = new QVBoxLayout;
    recents->addWidget(new QLabel(tr("Recent Projects"), this));
    // An empty list says so, and how to fill it.
    m_recentsPlaceholder->setObjectName(QStringLiteral("recentsPlaceholder"));
    m_recentsPlaceholder->setAlignment(Qt::AlignCenter);
    m_recentsPlaceholder->setWordWrap(true);
    // Disabled only to draw the text greyed; the label has no input to block.
    m_recentsPlaceholder->setEnabled(false);
    // The table and the placeholder share the same stretch, and reloadRecents shows exactly one of
    // them, so one takes the other's place.
    recents->addWidget(m_recentsTableView, 1);
    recents->addWidget(m_recentsPlaceholder, 1);
    auto* samples = new QVBoxLayout;
    samples->addWidget(new QLabel(tr("Samples"), this));
    samples->addWidget(m_samplesTableView);
    lists->addLayout(recents, 1);
    lists->addLayout(samples, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_showAtLaunchButton);
    buttons->addStretch();
    buttons->addWidget(close);
    buttons->addWidget(newProject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(artworkFrame, 3);
    layout->addWidget(m_versionLabel, 0, Qt::AlignHCenter);
    layout->addLayout(lists, 2);
    layout->addLayout(buttons);

    // Must come last: it puts widgets into cells by column, which needs the column counts set by
    // setUpTable.
    windowDidLoad();
}

void OnboardWindowController::windowDidLoad()
{
    m_showAtLaunchButton->setChecked(ZLAppPreferences::showsOnboardWindowAtLaunch());
    m_recentsTableView->setExtendedDelegate(this);
    m_samplesTableView->setExtendedDelegate(this);
    const auto samplesPath = ZaltroBundle::mainBundle().pathForResource(QStringLiteral("Samples"), QStringLiteral("plist"));
    // Without the resource the list is empty and the samples table simply has no rows.
    m_samplesPlist = samplesPath ? SamplesPlistReader::readFile(*samplesPath) : QList<QVariantMap>();
    reloadSamples();
    reloadRecents();
    // False keeps the animation on its layers after it has ended.
    m_onboardView->addPomeDownAnimationAndRemoveOnCompletion(false);
    m_versionLabel->setText(QStringLiteral("Version %1").arg(zaltroApplicationVersion()));
}

void OnboardWindowController::showWindow()
{
    show();
    raise();
    activateWindow();
}

// The first candidate that exists is chosen by existence alone; if it cannot be decoded, the
// result is a null image and the second is not tried. A null image also stands for "no thumbnail".
QImage OnboardWindowController::thumbnailForDocument(const QString& path)
{
    const QDir package(path);
    for (const QString& candidate : {QStringLiteral("QuickLook/Thumbnail@2x.jpg"), QStringLiteral("QuickLook/Preview_Thumbnail@2x.jpg")}) {
        const QFileInfo file(package.filePath(candidate));
        if (file.isFile())
            return QImage(file.filePath());
    }
    return {};
}

// Row n of the table shows entry n of m_recentDocumentURLs, and didDoubleClickRecentRow relies on
// that match, so list and rows are replaced together here.
void OnboardWindowController::reloadRecents()
{
    m_recentDocumentURLs = m_actions.recentDocumentURLs ? m_actions.recentDocumentURLs() : QStringList();
    m_recentsTableView->clearContents();
    m_recentsTableView->setRowCount(int(m_recentDocumentURLs.size()));
    for (int row = 0; row < m_recentDocumentURLs.size(); ++row) {
        const QString& path = m_recentDocumentURLs[row];
        auto* cell = new RecentDocumentsTableCellView;
        cell->setObjectName(QStringLiteral("RecentDocumentsTableCellViewIdentifier"));
        cell->setThumbnail(thumbnailForDocument(path));
        cell->setUrl(path);
        // Drops only the last suffix: "Trip.v2.ext" is shown as "Trip.v2".
        cell->setTitle(QFileInfo(path).completeBaseName());
        // The table takes ownership of the cell widget, which is why it is created without a
        // parent.
        m_recentsTableView->setCellWidget(row, 0, cell);
    }
    const bool empty = m_recentDocumentURLs.isEmpty();
    m_recentsTableView->setVisible(!empty);
    m_recentsPlaceholder->setVisible(empty);
}

// Makes row n from entry n of m_samplesPlist, with the video in column 0 and the project in column
// 1. Clicks are mapped back to the entry by the same numbers.
void OnboardWindowController::reloadSamples()
{
    m_samplesTableView->clearContents();
    m_samplesTableView->setRowCount(int(m_samplesPlist.size()));
    for (int row = 0; row < m_samplesPlist.size(); ++row) {
        const QVariantMap& sample = m_samplesPlist[row];
        const QString title = sample.value(QStringLiteral("Title")).toString();
        auto* video = new SampleVideoTableCellView;
        video->setObjectName(QStringLiteral("SampleVideoTableCellViewIdentifier"));
        video->setTitle(QStringLiteral("%1 Video").arg(title));
        auto* project = new SampleProjectTableCellView;
        project->setObjectName(QStringLiteral("SampleProjectTableCellViewIdentifier"));
        project->setTitle(QStringLiteral("%1 Project").arg(title));
        project->setImage(ZLDImage::imageNamed(sample.value(QStringLiteral("Preview")).toString()));
        m_samplesTableView->setCellWidget(row, 0, video);
        m_samplesTableView->setCellWidget(row, 1, project);
    }
}

void OnboardWindowController::tableViewDidClickRowColumn(ExtendedTableView* tableView, int row, int column)
{
    // This object is the delegate of both tables, so clicks on the recents table arrive here too
    // and are dropped; that table opens on a double click.
    if (tableView != m_samplesTableView || row < 0 || row >= m_samplesPlist.size())
        return;
    if (column == 1)
        openSampleAddress(m_samplesPlist[row].value(QStringLiteral("Project")).toString());
    else if (column == 0)
        openSampleAddress(m_samplesPlist[row].value(QStringLiteral("Video")).toString());
}

// Sorts an address into three cases: a URL with a scheme goes to the URL opener, a file within the
// resources goes to the desktop, and a directory is opened as a document. Only the last hides the
// window. An empty, absolute or unresolvable path does nothing.
void OnboardWindowController::openSampleAddress(const QString& address)
{
    if (address.isEmpty())
        return;
    const QUrl url(address, QUrl::StrictMode);
    if (url.isValid() && !url.scheme().isEmpty() && !url.isRelative()) {
        // A failure to open a web address is not reported, hence the empty callback.
        openURL(url, [] {});
        return;
    }
    // A path inside the application's resources: a sample package, opened as a document, or a
    // sample's movie, opened with the desktop's handler for movies.
    const QString resources = ZaltroBundle::mainBundle().resourceDirectory();
    if (resources.isEmpty() || QDir::isAbsolutePath(address))
        return;
    // canonicalFilePath resolves links and ".." and is empty for a path that does not exist. The
    // slash added to the root makes the comparison stop at a folder boundary: with root "/a/res",
    // "/a/res/x" passes while "/a/res2/x" and "/a/x" do not.
    const QString resolved = QFileInfo(QDir(resources).filePath(address)).canonicalFilePath();
    const QString root = QFileInfo(resources).canonicalFilePath();
    if (resolved.isEmpty() || !resolved.startsWith(root + QLatin1Char('/')))
        return;
    if (QFileInfo(resolved).isFile()) {
        // The opener may fail after it started (no player for movies): the alert comes then.
        openURL(QUrl::fromLocalFile(resolved), [window = QPointer<OnboardWindowController>(this), resolved] {
            if (window)
                window->tellMovieCannotBeOpened(resolved);
        });
        return;
    }
    if (m_actions.openDocument)
        m_actions.openDocument(resolved);
    orderOut();
}

// Exactly one opener receives the callback, so moving it in either branch is fine. Callbacks must
// not assume that this window still exists, since they may run later.
void OnboardWindowController::openURL(const QUrl& url, std::function<void()> failed)
{
    if (m_actions.openURL)
        m_actions.openURL(url, std::move(failed));
    else
        ZLDDesktopOpener::open(url, std::move(failed));
}

void OnboardWindowController::tellMovieCannotBeOpened(const QString& path)
{
    // Without a movie player, or with one that fails, the user learns where the movie is.
    const ZLDocumentAlert alert{QStringLiteral("The Movie Cannot Be Opened"),
                                QStringLiteral("No application on this desktop could open the movie. It is at:\n%1").arg(path),
                                {QStringLiteral("OK")}};
    // A presenter set through setAlertPresenter replaces the alert dialog, which otherwise opens
    // with this window as its parent.
    m_alertPresenter ? m_alertPresenter(alert) : ZLDRunAlert(this, alert);
}

void OnboardWindowController::didDoubleClickRecentRow(int row)
{
    if (row < 0 || row >= m_recentDocumentURLs.size())
        return;
    // A copy, so the alert below can still name the document if the list is reloaded while it
    // opens.
    const QString path = m_recentDocumentURLs[row];
    // An empty optional means success, and a missing action counts as success too. The error's
    // text is not shown; only its presence selects the alert.
    const std::optional<QString> error = m_actions.openDocument ? m_actions.openDocument(path) : std::nullopt;
    if (error) {
        const ZLDocumentAlert alert{QStringLiteral("Problem Opening Document"),
                                    QStringLiteral("There was a problem opening %1").arg(QFileInfo(path).completeBaseName()),
                                    {QStringLiteral("Ok")}};
        m_alertPresenter ? m_alertPresenter(alert) : ZLDRunAlert(this, alert);
    }
    // Reached after a failure as well, once the alert call has returned.
    orderOut();
}

void OnboardWindowController::createNewProject()
{
    if (m_actions.newDocument)
        m_actions.newDocument();
    // Hides the window without destroying it, so showWindow can bring it back.
    orderOut();
}

void OnboardWindowController::toggleShowAtLaunch()
{
    ZLAppPreferences::setShowsOnnboardWindowAtLaunch(m_showAtLaunchButton->isChecked());
}

void OnboardWindowController::zaltroPressed()
{
    // Springs the stem up and lets it sink again when that ends. The flag is ignored, so the drop
    // also follows an interrupted rise. The guarded pointer covers a completion that runs after
    // the view is gone.
    m_onboardView->addPomePopUpAnimationWithCompletion([view = QPointer<OnboardView>(m_onboardView)](bool) {
        if (view)
            view->addPomeDownAnimation();
    });
}

void OnboardWindowController::centreArtworkAxis()
{
    // The artwork's title, rule and stem stand on a vertical axis left of the composition's
    // middle: the view is moved right until that axis lies in the middle of the window.
    constexpr double kArtworkWidth = 803.0;
    constexpr double kArtworkHeight = 472.0;
    constexpr double kAxisX = 240.0;
    const QSize frame = m_artworkFrame->size();
    if (frame.isEmpty())
        return;
    double scale = std::min(frame.width() / kArtworkWidth, frame.height() / kArtworkHeight);
    // The view centres the artwork in the space left to it, so a left margin moves it by only half
    // its width; hence the factor 2. In a 1606 x 472 frame the scale is 1 and the margin 2 *
    // (401.5 - 240) = 323. The artwork then starts at 323 + (1283 - 803) / 2 = 563, which puts the
    // axis at 803, the middle.
    int margin = int(std::lround(2.0 * (kArtworkWidth / 2.0 - kAxisX) * scale));
    // A narrow window scales the artwork by its width: the margin then shrinks it once more.
    scale = std::min((frame.width() - margin) / kArtworkWidth, frame.height() / kArtworkHeight);
    // In an 803 x 472 frame the first margin is 323, the scale falls to 480 / 803, about 0.598,
    // and the margin becomes 193.
    margin = std::max(0, int(std::lround(2.0 * (kArtworkWidth / 2.0 - kAxisX) * scale)));
    // Setting margins invalidates the layout, so an unchanged value is left alone.
    if (auto* layout = m_artworkFrame->layout(); layout && layout->contentsMargins().left() != margin)
        layout->setContentsMargins(margin, 0, 0, 0);
}

bool OnboardWindowController::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_artworkFrame && event->type() == QEvent::Resize)
        centreArtworkAxis();
    if (watched == m_onboardView && event->type() == QEvent::MouseButtonPress)
        zaltroPressed();
    // The base class returns false, so the watched widget still receives the press or resize.
    return QWidget::eventFilter(watched, event);
}
