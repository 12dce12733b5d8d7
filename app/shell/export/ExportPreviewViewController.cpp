#include "app/shell/export/ExportPreviewViewController.h"

#include "app/shell/export/ExportDelivery.h"
#include "app/shell/export/ExportEndGuard.h"
#include "app/shell/export/ExportFailureAlert.h"
#include "app/shell/export/ExportPlayerView.h"
#include "app/ui/support/ZLDImage.h"
#include "app/ui/support/ZLDReportingClient.h"
#include "kit/canvas/CoreQFAVComposition.h"
#include "kit/canvas/ZLPreviewAnimations.h"
#include "kit/document/ZLDocument.h"
#include "kit/export/ZaltroExporter.h"
#include "kit/model/ZLCanvasElement.h"
#include "kit/model/ZLProject.h"
#include "kit/timelines/ZLAnimation.h"
#include "platform/foundation/Console.h"
#include "platform/foundation/Dispatch.h"
#include "platform/layers/KeyframeAnimation.h"
#include "platform/layers/Layer.h"

#include <QEvent>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <optional>
#include <utility>

namespace {

// The one thread that frees copies let go; a serial queue, which the application's end waits for
// with the rest of the background work, so a copy let go just before quitting is freed before what
// it uses is torn down. It runs at the normal priority: freeing takes the locks of the block pools
// and of the allocator that the window and the export jobs take too, and a thread of idle priority
// that a busy processor does not run while it holds one (for seconds on a loaded machine) holds
// them all up with it.
platform::dispatch::SerialQueue& releasingQueue()
{
    static platform::dispatch::SerialQueue queue(QStringLiteral("released export previews"));
    return queue;
}

// Lets go of `heavy` (a copy of a large canvas is tens of thousands of layers) on a thread of its
// own: freeing them takes a while, and must not hold the window.
template <class T>
void freeInTheBackground(std::shared_ptr<T> heavy)
{
    if (!heavy)
        return;
    releasingQueue().async([heavy = std::move(heavy)]() mutable { heavy.reset(); });
}

} // namespace

ExportPreviewViewController::ExportPreviewViewController(QWidget* parent)
    : QWidget(parent)
    , m_compositionPlayerView(new ExportPlayerView(this))
{
    setObjectName(QStringLiteral("ExportPreviewViewController"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#ExportPreviewViewController { background-color: #555555; }"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_compositionPlayerView);
    m_compositionPlayerView->installEventFilter(this);
}

ExportPreviewViewController::~ExportPreviewViewController() = default;

void ExportPreviewViewController::setDocument(std::shared_ptr<ZLDocument> document)
{
    const platform::Layer::UncountedChanges previewOnly;
    m_document = std::move(document);
    releaseComposition();
    const auto project = m_document ? m_document->project() : nullptr;
    if (!project || !project->canvas())
        return;
    makeCompositionAfterNextFrame();
    if (project->canvas()->videoSet())
        return;
    m_compositionPlayerView->compositionPlayer()->setCanvasBackgroundColor(
        platform::Fill::pattern(ZLDImage::imageNamed(QStringLiteral("checkerboard"))));
    m_compositionPlayerView->playerDidChange();
}

std::shared_ptr<CoreQFAVComposition> ExportPreviewViewController::composition()
{
    makePendingComposition();
    return m_composition;
}

void ExportPreviewViewController::makeCompositionAfterNextFrame()
{
    m_compositionPending = true;
    m_compositionPlayerView->update();
}

void ExportPreviewViewController::makePendingComposition()
{
    if (m_compositionPending)
        resetComposition();
}

bool ExportPreviewViewController::eventFilter(QObject* watched, QEvent* event)
{
    // The frame is drawn within this turn; the composition follows on a later one, so that the
    // sheet is on screen (and the window answers) before the canvas is copied.
    if (watched == m_compositionPlayerView && event->type() == QEvent::Paint && m_compositionPending
        && !m_compositionScheduled) {
        m_compositionScheduled = true;
        QTimer::singleShot(0, this, [this] {
            // Once on its way, further frames wait for it (until it is put in place or let go).
            if (m_compositionPending && isVisible())
                makeCompositionOnAWorker();
            else
                m_compositionScheduled = false;
        });
    }
    return QWidget::eventFilter(watched, event);
}

void ExportPreviewViewController::makeCompositionOnAWorker()
{
    const auto project = m_document ? m_document->project() : nullptr;
    if (!project || !project->canvas())
        return;
    const std::uint64_t request = ++m_compositionRequest;
    auto source = std::make_shared<ZLPreviewPackageSource>(previewPackageSourceOf(*project->canvas()));
    const std::weak_ptr<ZLProject> weakProject = project;
    QPointer<ExportPreviewViewController> self(this);
    platform::dispatch::jobAsync([self, request, weakProject, source = std::move(source)]() mutable {
        const platform::Layer::UncountedChanges previewOnly;
        auto package = std::make_shared<ZLPreviewPackage>(createPreviewPackage(*source));
        source.reset();
        platform::dispatch::mainAsync([self, request, weakProject, package = std::move(package)]() mutable {
            const auto project = weakProject.lock();
            if (self && project && self->m_compositionPending && self->m_compositionRequest == request) {
                const platform::Layer::UncountedChanges previewOnly;
                self->installComposition(std::make_shared<CoreQFAVComposition>(project, std::move(*package)));
                return;
            }
            // Not wanted any more (made at once meanwhile, or the sheet closed).
            freeInTheBackground(std::move(package));
        });
    });
}

void ExportPreviewViewController::releaseComposition()
{
    const platform::Layer::UncountedChanges previewOnly;
    ++m_compositionRequest;
    m_compositionPending = false;
    m_compositionScheduled = false;
    m_currentRunningAnimations.clear();
    if (!m_composition)
        return;
    m_compositionPlayerView->compositionPlayer()->setComposition(nullptr);
    freeInTheBackground(std::exchange(m_composition, nullptr));
    m_compositionPlayerView->playerDidChange();
}

void ExportPreviewViewController::setMasksToBounds(bool masks)
{
    const platform::Layer::UncountedChanges previewOnly;
    m_masksToBounds = masks;
    if (m_composition) {
        m_composition->setMasksToBounds(masks);
        m_compositionPlayerView->playerDidChange();
    }
}

void ExportPreviewViewController::resetComposition()
{
    const platform::Layer::UncountedChanges previewOnly;
    m_compositionPending = false;
    const auto project = m_document ? m_document->project() : nullptr;
    if (!project)
        return;
    installComposition(std::make_shared<CoreQFAVComposition>(project));
}

void ExportPreviewViewController::installComposition(std::shared_ptr<CoreQFAVComposition> composition)
{
    const platform::Layer::UncountedChanges previewOnly;
    // A new composition has no animation on it, so nothing runs any more.
    releaseComposition();
    m_composition = std::move(composition);
    m_composition->setMasksToBounds(m_masksToBounds);
    m_compositionPlayerView->compositionPlayer()->setComposition(m_composition);
    m_compositionPlayerView->playerDidChange();
}

void ExportPreviewViewController::play(const std::shared_ptr<ZLAnimation>& animation)
{
    const platform::Layer::UncountedChanges previewOnly;
    makePendingComposition();
    if (!m_composition || !animation)
        return;
    // From time zero of the player's clock: the player starts again from zero below, so every
    // running animation restarts from its beginning, all in step.
    ZLPreviewAnimations::applyToPreviewPackage(*animation, m_composition->previewPackage(),
                                               platform::KeyframeAnimation::kBeginTimeAtZero);
    m_currentRunningAnimations.push_back(animation);
    const auto player = m_compositionPlayerView->compositionPlayer();
    // The player plays to the end of the composition: a composition shorter than the animation
    // (a new one lasts no time at all) is lengthened and handed to the player again.
    const auto before = m_composition->cmDuration();
    m_composition->lastAtLeastAsLongAs(*animation);
    if (m_composition->cmDuration() != before)
        player->setComposition(m_composition);
    player->stop();
    player->play();
    m_compositionPlayerView->playerDidChange();
}

void ExportPreviewViewController::stop(const std::shared_ptr<ZLAnimation>& animation)
{
    const platform::Layer::UncountedChanges previewOnly;
    makePendingComposition();
    if (!m_composition || !animation)
        return;
    ZLPreviewAnimations::removeFromPreviewPackage(*animation, m_composition->previewPackage());
    const auto found = std::find(m_currentRunningAnimations.begin(), m_currentRunningAnimations.end(), animation);
    if (found != m_currentRunningAnimations.end())
        m_currentRunningAnimations.erase(found);
    if (m_currentRunningAnimations.empty())
        m_compositionPlayerView->compositionPlayer()->stop();
    m_compositionPlayerView->playerDidChange();
}

void ExportPreviewViewController::exportVideo(const std::shared_ptr<ZLAnimation>& animation, const QString& to)
{
    startExport(animation, ExportOptions::video(VideoExportOptions()), to);
}

void ExportPreviewViewController::exportImageSequence(const std::shared_ptr<ZLAnimation>& animation, int64_t fps,
                                                      const QString& to)
{
    ImageSequenceExportOptions options;
    options.fps = fps;
    startExport(animation, ExportOptions::imageSequence(options), to);
}

void ExportPreviewViewController::startExport(const std::shared_ptr<ZLAnimation>& animation, const ExportOptions& options,
                                              const QString& destination)
{
    const auto project = m_document ? m_document->project() : nullptr;
    if (!project || !animation || m_exportRunning)
        return;
    // The export draws a composition of its own, made on its job's thread from its deep copy of
    // the project: the preview's is laid out, given other animations and taken back (as the sheet
    // closes or the export ends) on the main thread meanwhile.
    m_exporter = ZaltroExporter::createMakingItsComposition(project->canvas(), animation, m_masksToBounds);
    m_exporter->setDestinationFolder(destination);
    m_exportRunning = true;
    if (auto* observer = m_renderDelegate.get())
        observer->renderDidStart();
    ZLDReportingClient::shared().logEvent(options.eventName());

    QPointer<ExportPreviewViewController> self(this);
    const auto ending = std::make_shared<ExportEndGuard>([self] {
        if (self)
            self->exportDidEnd();
    });
    const QString subject = QStringLiteral("“%1”").arg(ZaltroExporter::mediaBaseName(*animation));
    m_exporter->exportWith(options, [self, ending, destination, subject](const QFRenderState<QUrl>& state) {
        if (state.isProgress()) {
            if (self && self->m_renderDelegate.get())
                self->m_renderDelegate.get()->renderDidProgress(state.fraction());
            return;
        }
        std::optional<QString> failure;
        const bool refused = state.isRefused();
        QString error;
        if (state.isCancelled()) {
            platform::console::print(QStringLiteral("TODO: Handle Canceled State"));
        } else if (state.isFailed()) {
            failure = state.failureReason();
        } else if (!ExportDelivery::deliverExportResult(state.result().toLocalFile(), destination, &error)) {
            platform::console::print(QStringLiteral("ERROR: ") + error);
            failure = error;
        }
        ending->end();
        if (failure && refused)
            ExportFailureAlert::showRefusal(subject, *failure);
        else if (failure)
            ExportFailureAlert::show(*failure);
    });
}

void ExportPreviewViewController::cancelExport()
{
    // The job reports cancelled, which ends the export like a completion without a result.
    if (m_exportRunning && m_exporter)
        m_exporter->cancelExport();
}

void ExportPreviewViewController::exportDidEnd()
{
    m_exportRunning = false;
    if (auto* observer = m_renderDelegate.get())
        observer->renderDidFinish();
    releaseComposition();
    makeCompositionAfterNextFrame();
}
