#pragma once
// The export sheet's live preview: a composition of the project played in a player view, over
// the canvas video or a checkerboard. The tabs clip it, play and stop single animations in it,
// and ask it for the movie and PNG-sequence exports of an animation, which it runs through the
// exporter while telling the sheet (its render delegate) of the start, the progress and the end.
//
// The composition is made after the sheet's first frame, not while the sheet opens (the copy of a
// large canvas takes a while): what the copy needs is read from the model on a turn of its own,
// the layers are made on a worker, and the composition is put in place once they are there.
// Until then the player shows the background alone. Whatever needs it before (playing or stopping
// an animation, composition()) makes it at once, and the worker's copy is dropped, so
// it is the same composition either way. The preview's layers are drawn when it says so: their
// changes are not counted as changes of what the window's views show (Layer::UncountedChanges),
// which would draw the canvas beneath the sheet again.
//
// An export draws a composition made for it, never the preview's, which changes on the main
// thread while the export's threads draw: the exporter makes it on its job's thread from its deep
// copy of the project. An export touches the chosen folder only after
// it completed: the result is staged inside the folder and renamed over its place. Every ending
// (completed, failed, cancelled) tells the sheet renderDidFinish and lets go of the preview's
// composition (a fresh one follows as when the sheet opens); a failure is told to the user with its
// reason. While one export runs, further requests are ignored.
#include "app/shell/export/ExportAnimationPreviewer.h"
#include "app/shell/export/ExportRenderObserver.h"

#include <QWidget>
#include <cstdint>
#include <memory>
#include <vector>

class CoreQFAVComposition;
class ExportOptions;
class ExportPlayerView;
class ZLDocument;
class ZaltroExporter;

class ExportPreviewViewController : public QWidget, public ExportAnimationPreviewer {
    Q_OBJECT
public:
    explicit ExportPreviewViewController(QWidget* parent = nullptr);
    ~ExportPreviewViewController() override;

    ExportPlayerView* compositionPlayerView() const { return m_compositionPlayerView; }
    std::shared_ptr<ZLDocument> document() const { return m_document; }
    // Stores the document and lets go of the composition shown before: a fresh composition of its
    // project is made after the next frame of the preview (or once something needs it).
    void setDocument(std::shared_ptr<ZLDocument> document);
    // The composition of the project, made now if it was still to be made.
    std::shared_ptr<CoreQFAVComposition> composition();
    // Whether the composition to show is made (false while it waits for the preview's frame).
    bool compositionReady() const { return m_composition && !m_compositionPending; }
    // Lets go of the composition, freed in the background, and of the animations running on it;
    // the player shows the background alone (the sheet closed). An export that runs keeps its own.
    void releaseComposition();
    const std::vector<std::shared_ptr<ZLAnimation>>& currentRunningAnimations() const { return m_currentRunningAnimations; }
    ExportRenderObserver* renderDelegate() const { return m_renderDelegate.get(); }
    void setRenderDelegate(ExportRenderObserver* observer) { m_renderDelegate = observer; }
    std::shared_ptr<ZaltroExporter> exporter() const { return m_exporter; }
    bool exportRunning() const { return m_exportRunning; }

    // ExportAnimationPreviewer
    bool masksToBounds() const override { return m_masksToBounds; }
    void setMasksToBounds(bool masks) override;
    void play(const std::shared_ptr<ZLAnimation>& animation) override;
    void stop(const std::shared_ptr<ZLAnimation>& animation) override;
    void exportVideo(const std::shared_ptr<ZLAnimation>& animation, const QString& to) override;
    void exportImageSequence(const std::shared_ptr<ZLAnimation>& animation, int64_t fps, const QString& to) override;

    // A new composition of the project, clipped as last chosen, with no animation applied, made now.
    void resetComposition();
    // Asks the running movie or frame export to stop; it then ends as cancelled, nothing is
    // delivered and the sheet is told that it finished.
    void cancelExport();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // A fresh composition made after the next frame of the preview.
    void makeCompositionAfterNextFrame();
    void makePendingComposition();
    // Reads the canvas now, makes its package on a worker and the composition of it once back.
    void makeCompositionOnAWorker();
    void installComposition(std::shared_ptr<CoreQFAVComposition> composition);
    void startExport(const std::shared_ptr<ZLAnimation>& animation, const ExportOptions& options, const QString& destination);
    void exportDidEnd();

    ExportPlayerView* m_compositionPlayerView;
    std::shared_ptr<ZLDocument> m_document;
    std::shared_ptr<CoreQFAVComposition> m_composition;
    bool m_compositionPending = false;   // to be made after the next frame of the preview
    bool m_compositionScheduled = false; // that frame was drawn: the composition is on its way
    std::uint64_t m_compositionRequest = 0; // the worker's copy in flight; others are dropped
    std::vector<std::shared_ptr<ZLAnimation>> m_currentRunningAnimations;
    ZLDWeakDelegate<ExportRenderObserver> m_renderDelegate;
    bool m_masksToBounds = false;
    std::shared_ptr<ZaltroExporter> m_exporter;
    bool m_exportRunning = false;
};
