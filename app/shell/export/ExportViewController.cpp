/*
 * Runs the export sheet: it lays out the tabs, preview and buttons, hands them the window's
 * document at each showing, and keeps two kinds of export apart. The preview runs movie and frame
 * exports and reports back through the three render callbacks. The code export goes from
 * exportGeneratedCode() through the folder panel to runCodeExport() and then deliverCode(). Each
 * kind has its own running flag, and updateControls() turns the pair into the enabled state of the
 * controls, so it has to follow every change of either flag.
 */
#include "app/shell/export/ExportViewController.h"

#include "app/shell/export/BackgroundExport.h"
#include "app/shell/export/ExportAnimationsViewController.h"
#include "app/shell/export/ExportDelivery.h"
#include "app/shell/export/ExportEndGuard.h"
#include "app/shell/export/ExportOptionsViewController.h"
#include "app/shell/export/ExportPreviewViewController.h"
#include "app/shell/export/ExportProgressViewController.h"
#include "app/shell/export/ExportWindow.h"
#include "app/ui/controls/ZLDSegmentedControl.h"
#include "app/ui/support/ZLDOpenPanel.h"
#include "app/ui/support/ZLDReportingClient.h"
#include "app/ui/theme/ZLDTheme.h"
#include "app/ui/theme/ZLDThemeManager.h"
#include "kit/document/ZLDocument.h"
#include "kit/export/ZaltroExporter.h"
#include "kit/model/ZLAnimationsManager.h"
#include "kit/model/ZLProject.h"
#include "media/composition/QFAVComposition.h"
#include "media/utilities/QFFileManager.h"
#include "platform/foundation/FileNames.h"

#include <QDir>
#include <QHBoxLayout>
#include <QPointer>
#include <QTabBar>
#include <QVBoxLayout>
#include <optional>

// m_codeExport is built from the overlay, so the overlay must stay declared before it in the
// class. The two tab pages get no parent here because addTab() gives them one.
ExportViewController::ExportViewController(QWidget* parent)
    : QWidget(parent)
    , m_segmentedControl(new ZLDSegmentedControl(this))
    , m_exportTabVC(new QTabWidget(this))
    , m_exportOptionsVC(new ExportOptionsViewController)
    , m_exportPreviewVC(new ExportPreviewViewController(this))
    , m_exportAnimationsVC(new ExportAnimationsViewController)
    , m_exportProgressVC(new ExportProgressViewController(this))
    , m_codeExport(new BackgroundExport(m_exportProgressVC, this))
    , m_dismissButton(new QPushButton(QStringLiteral("Done"), this))
    , m_exportButton(new QPushButton(QStringLiteral("Export Code…"), this))
{
    setObjectName(QStringLiteral("ExportViewController"));
    m_exportTabVC->setObjectName(QStringLiteral("exportTabVC"));
    m_exportTabVC->addTab(m_exportOptionsVC, QStringLiteral("Options"));
    m_exportTabVC->addTab(m_exportAnimationsVC, QStringLiteral("Animations"));
    m_exportTabVC->tabBar()->hide();
    m_exportTabVC->setFixedWidth(300);
    m_dismissButton->setObjectName(QStringLiteral("dismissButton"));
    m_exportButton->setObjectName(QStringLiteral("exportButton"));
    m_exportButton->setDefault(true);

    m_segmentedControl->setFixedSize(240, 24);
    const auto theme = ZLDThemeManager::currentTheme();
    // The segments must keep the order of the addTab() calls, because segmentedControlChanged()
    // uses the segment's index as the tab's index: 0 is Options, 1 is Animations.
    m_segmentedControl->setSegments({ZLDSegmentItem::segmentItemWithTitle(QStringLiteral("Options"), theme->setupSelectedColor()),
                                     ZLDSegmentItem::segmentItemWithTitle(QStringLiteral("Animations"), theme->animateSelectedColor())});
    connect(m_segmentedControl, &ZLDSegmentedControl::action, this, &ExportViewController::segmentedControlChanged);
    connect(m_dismissButton, &QPushButton::clicked, this, &ExportViewController::dismissSheet);
    connect(m_exportButton, &QPushButton::clicked, this, &ExportViewController::exportGeneratedCode);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_segmentedControl, 0, Qt::AlignLeft);
    auto* middle = new QHBoxLayout;
    middle->addWidget(m_exportTabVC);
    middle->addWidget(m_exportPreviewVC, 1);
    layout->addLayout(middle, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_dismissButton);
    buttons->addWidget(m_exportButton);
    layout->addLayout(buttons);

    m_exportProgressVC->hide();
    m_codeExport->setPrintsProgress(true);
    connect(m_exportProgressVC, &ExportProgressViewController::cancelRequested, m_exportPreviewVC,
            &ExportPreviewViewController::cancelExport);
}

ExportViewController::~ExportViewController() = default;

std::shared_ptr<ZaltroExporter> ExportViewController::exporter() const
{
    return m_codeExport->exporter();
}

// Null when the content sits in a top-level window of another class, so callers check the result.
ExportWindow* ExportViewController::exportWindow() const
{
    return qobject_cast<ExportWindow*>(window());
}

// Null without a sheet, or once the document it refers to weakly has gone; otherwise the result
// keeps the document alive while the caller holds it.
std::shared_ptr<ZLDocument> ExportViewController::windowDocument() const
{
    const ExportWindow* sheet = exportWindow();
    return sheet ? sheet->document() : nullptr;
}

void ExportViewController::viewWillAppear()
{
    // Registered once: each registration adds an observation of its own.
    if (!m_watchingTheme) {
        ZLDThemeManager::sharedManager().registerThemeChangeWatcher(this);
        m_watchingTheme = true;
    }
    applyTheme();
    const auto document = windowDocument();
    m_exportPreviewVC->setRenderDelegate(this);
    m_exportOptionsVC->setAnimationPreview(m_exportPreviewVC);
    m_exportOptionsVC->setDocument(document);
    m_exportAnimationsVC->setAnimationPreview(m_exportPreviewVC);
    m_exportAnimationsVC->setDocument(document);
    m_exportAnimationsVC->viewWillAppear();
    m_exportPreviewVC->setDocument(document);
    updateControls();
}

void ExportViewController::viewDidDisappear()
{
    // Nobody would see an export go on: the code export, or the preview's movie or frames, stops
    // and delivers nothing.
    m_codeExport->cancel();
    m_exportPreviewVC->cancelExport();
    // Released last, so the preview lets go of its composition only after its export was told to
    // stop.
    m_exportPreviewVC->releaseComposition();
}

void ExportViewController::applyTheme()
{
    const auto theme = ZLDThemeManager::currentTheme();
    if (QWidget* sheet = window())
        sheet->setPalette(ZLDTheme::paletteForAppearance(theme->windowAppearance()));
    m_segmentedControl->setUnselectedColor(theme->controlUnselectedColor());
}

void ExportViewController::segmentedControlChanged()
{
    m_exportTabVC->setCurrentIndex(int(m_segmentedControl->selectedSegment()));
}

// done() hides the dialog, which leads to viewDidDisappear(). The visibility check keeps a second
// call from finishing a sheet that is already closed.
void ExportViewController::dismissSheet()
{
    if (ExportWindow* sheet = exportWindow(); sheet && sheet->isVisible())
        sheet->done(kSheetReturnCode);
}

void ExportViewController::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The overlay is in no layout, so its size has to follow the sheet by hand.
    m_exportProgressVC->setGeometry(rect());
}

// ---------------------------------------------------------------------------------------------
// Movie and frame exports of the preview

void ExportViewController::renderDidStart()
{
    m_renderRunning = true;
    m_exportProgressVC->setGeometry(rect());
    // The same overlay serves one export after another, so the old percentage and a Cancel button
    // left disabled are reset before it shows.
    m_exportProgressVC->setProgress(0.0f);
    m_exportProgressVC->resetCancel();
    m_exportProgressVC->show();
    // The Done and export buttons were created after the overlay and would otherwise be stacked
    // above it.
    m_exportProgressVC->raise();
    updateControls();
}

void ExportViewController::renderDidProgress(float progress)
{
    m_exportProgressVC->setProgress(progress);
}

void ExportViewController::renderDidFinish()
{
    m_renderRunning = false;
    m_exportProgressVC->hide();
    // The preview's composition was rebuilt with nothing running: every row shows idle again.
    m_exportAnimationsVC->reloadData();
    updateControls();
}

void ExportViewController::updateControls()
{
    // Either flag alone is enough to disable all four controls. Disabling also stops the keyboard,
    // which the overlay by itself would not, such as Return on the default button.
    const bool idle = !m_codeExportRunning && !m_renderRunning;
    m_exportButton->setEnabled(idle);
    m_exportTabVC->setEnabled(idle);
    // While the overlay is up the whole sheet ignores the mouse.
    m_segmentedControl->setEnabled(idle);
    m_dismissButton->setEnabled(idle);
}

// ---------------------------------------------------------------------------------------------
// Code export

void ExportViewController::exportGeneratedCode()
{
    // The flag is already set while the folder panel is open, so a second call in that time stops
    // here too.
    if (m_codeExportRunning || m_renderRunning)
        return;
    ExportWindow* sheet = exportWindow();
    const auto document = windowDocument();
    const auto project = document ? document->project() : nullptr;
    if (!sheet || !project)
        return;
    // Read before the panel opens, so the export uses the settings as they stood when it was asked
    // for.
    const CodeExportOptions options = m_exportOptionsVC->codeExportOptions();

    // This pause needs exactly one matching resume. From here on every way out has to go through
    // `ending`; the returns above come before the pause and need none.
    project->pauseNotifications();
    m_codeExportRunning = true;
    updateControls();
    QPointer<ExportViewController> self(this);
    // Weak, so a waiting panel does not keep the project alive, yet the resume still reaches the
    // very project that was paused.
    const std::weak_ptr<ZLProject> pausedProject = project;
    // Ends the export exactly once, whichever way: also when its request or panel is dropped.
    const auto ending = std::make_shared<ExportEndGuard>([self, pausedProject] {
        // Resumed without looking at the controller first, since the project may outlive the
        // sheet.
        if (const auto paused = pausedProject.lock())
            paused->resumeNotifications();
        if (self)
            self->codeExportDidEnd();
    });
    ZLDOpenPanel::begin(sheet, ZLDOpenPanel::exportFolderOptions(), [self, options, ending](const QStringList& paths) {
        // An empty list or path means that no folder was chosen. If the controller has gone,
        // ending still resumes the project.
        if (!self || paths.isEmpty() || paths.front().isEmpty()) {
            ending->end();
            return;
        }
        self->runCodeExport(options, paths.front(), [ending] { ending->end(); });
    });
}

// Looks the document up again, because it may have gone while the panel was open. `ended` must be
// called on each path that starts no job; otherwise it is handed to the job with the other
// callbacks.
void ExportViewController::runCodeExport(const CodeExportOptions& options, const QString& folder, std::function<void()> ended)
{
    const auto document = windowDocument();
    const auto project = document ? document->project() : nullptr;
    if (!project) {
        ended();
        return;
    }
    const auto animations = project->animationsManager()->allAnimations();
    // Takes the project's first animation, or null if it has none, and a new composition, so the
    // preview's own is not used.
    const auto exporter = ZaltroExporter::create(project->canvas(), animations.empty() ? nullptr : animations.front(),
                                                 std::make_shared<QFAVComposition>());
    exporter->setDestinationFolder(folder);
    const ExportOptions request = ExportOptions::code(options);
    ZLDReportingClient::shared().logEvent(request.eventName());
    // Copied now, because delivery happens later and must not depend on the document still being
    // there.
    const QString projectName = document->projectName();
    QPointer<ExportWindow> sheet = exportWindow();
    // Holds only copies and calls a static function, so it needs neither the controller nor the
    // document. An empty optional means success; otherwise it carries the reason for the failure.
    const auto deliver = [options, folder, projectName](const QString& result) -> std::optional<QString> {
        QString error;
        if (!deliverCode(options, result, folder, projectName, &error))
            return error;
        return std::nullopt;
    };
    // Closing the sheet runs viewDidDisappear() before done() returns, so cancel() is called on
    // m_codeExport from within this callback.
    const auto closeSheet = [sheet] {
        if (sheet && sheet->isVisible())
            sheet->done(kSheetReturnCode);
    };
    // A refused start takes no job on, so the export is ended here; without this the controls
    // would stay disabled.
    if (!m_codeExport->start(exporter, request, {deliver, closeSheet, ended}))
        ended();
}

bool ExportViewController::deliverCode(const CodeExportOptions& options, const QString& result, const QString& folder,
                                       const QString& projectName, QString* error)
{
    // Passed on as a callback, so nothing is removed unless deliverExportResult() runs it. It
    // refers to this function's arguments and must not be kept beyond the call. With
    // cleanedDirectory it removes "images"; with assetsCatalog and a project named Demo it removes
    // "Demo.xcassets"; other options remove nothing.
    const auto removeReplacedImages = [&] {
        using Option = CodeExportOptions::Image::Option;
        if (options.imageExportOption == Option::cleanedDirectory)
            qf_ensureItemDoesNotExist(QDir(folder).filePath(QStringLiteral("images")));
        const QString catalogue = projectName + QStringLiteral(".xcassets");
        // The project name becomes part of a path to be deleted. Unchecked, a name with a
        // separator in it could point outside the chosen folder's top level.
        if (options.imageExportOption == Option::assetsCatalog && platform::isValidFileNameComponent(catalogue))
            qf_ensureItemDoesNotExist(QDir(folder).filePath(catalogue));
    };
    return ExportDelivery::deliverExportResult(result, folder, error, removeReplacedImages);
}

// Reached through the ending guard, also when the panel was cancelled and no job ever started.
void ExportViewController::codeExportDidEnd()
{
    m_codeExportRunning = false;
    updateControls();
}
