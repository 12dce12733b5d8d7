#pragma once
// The hub of one document window: it owns the window's panes, toolbar, sheets and banner, and the
// panes reach the model only through its document. Everything here runs on the GUI thread.
//
// It can be made without a window (tests and panes built on their own): the commands then act on
// the document alone and the banner is only remembered.
#include "kit/timelines/ZLLiveRecorder.h"
#include "platform/foundation/Document.h"
#include <QObject>
#include <QPointF>
#include <QStringList>
#include <QTimer>
#include <memory>
#include <vector>

class ImageSet;
class ZLDocument;
class ZLElement;

class ZLDWindowController : public QObject, public platform::WindowController {
    Q_OBJECT
public:
    explicit ZLDWindowController(std::shared_ptr<ZLDocument> document, QObject* parent = nullptr);
    ~ZLDWindowController() override;

    // The window's document; never null for the controller's life.
    std::shared_ptr<ZLDocument> document() const { return m_document; }
    std::shared_ptr<ZLDocument> coreDocument() const { return m_document; }

    // Message banner: one line over the window's content; with `shouldAutoClose` it closes after 4 s.
    void showMessageTitle(const QString& title, bool shouldAutoClose);
    void hideMessage();
    // The title of the banner on show, empty when none.
    QString currentMessageTitle() const { return m_messageTitle; }

    // In animate mode, when the playhead lies inside live-recorded keyframes of `timelines` on a
    // selected element: shows "You can't change a live recorded value." and answers true.
    bool warnIfNecessaryForTimelines(LiveRecordTimelineType timelines);

    // Element pasteboard (the drag pasteboard of the process).
    void copyElements(const std::vector<std::shared_ptr<ZLElement>>& elements);
    void paste();

    // Imports image files into the project's image library; answers the image sets added.
    std::vector<std::shared_ptr<ImageSet>> addImagesAsMask(const QStringList& filePaths, bool asMask);
    // Imports the files and inserts one image element per image set at `position` under `parent`.
    void receivedDroppedImageURLsAtPosition(const QStringList& filePaths, QPointF position,
                                            const std::shared_ptr<ZLElement>& parent, int64_t index);

    // Element commands (menu, toolbar, canvas context menu).
    void duplicateElements();
    void duplicateElementsInPlace();
    void deleteSelection();
    void groupElements();
    void ungroupElements();
    void renameElement();
    void deleteMask();
    void toggleMaskVisibility();

    // Canvas zoom commands; the magnification in percent goes into the window title.
    void zoomIn();
    void zoomOut();
    void zoomCenter();

    // Canvas tools: 0 select, 1 direct select, 2 hand.
    void changeCursorStateToSelection();
    void changeCursorStateToDirect();
    void changeCursorStateToHand();

    // Playback and nudging.
    void togglePlayPause();
    void moveLeft();
    void moveRight();
    void moveUp();
    void moveDown();

private:
    std::shared_ptr<ZLDocument> m_document;
    QString m_messageTitle;
    QTimer m_messageTimer;
};
