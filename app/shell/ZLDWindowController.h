#pragma once
// The hub of one document window: it owns the window's panes, toolbar, sheets and banner, and
// the panes reach the model only through its document. The panes know it only by the window
// interfaces they declare (ZLDEditorWindow, ZLTimelineWindow, ZLInspectorWindow), which it
// implements. Everything here runs on the GUI thread.
//
// It can be made without a window (tests and panes built on their own): the commands then act on
// the document alone and the banner is only remembered. makeWindow() builds the window.
#include "app/editor/ZLDEditorWindow.h"
#include "app/inspector/ZLInspectorWindow.h"
#include "app/shell/ZLDDocumentContentViewController.h"
#include "app/shell/ZLDToolbar.h"
#include "app/shell/ZLDraggableView.h"
#include "app/timeline/ZLTimelineWindow.h"
#include "app/ui/theme/ZLDThemeWatcher.h"
#include "kit/timelines/ZLLiveRecorder.h"
#include "platform/foundation/Document.h"
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <memory>
#include <vector>

class BackgroundExport;
class ImageSet;
class MessageViewController;
class ObjectiveCSourceExport;
class QAction;
class QDialog;
class QKeyEvent;
class QLineEdit;
class QMenuBar;
class ZLAnimation;
class ZLDCommandRouter;
class ZLDWindow;
class ZLDocument;
class ZLElement;
class ZLLeftOutParts;
namespace platform {
class UndoManager;
}

class ZLDWindowController : public QObject,
                            public platform::WindowController,
                            public ZLDDocumentContentViewControllerDelegate,
                            public ZLDToolbarDelegate,
                            public ZLDraggableViewDelegate,
                            public ZLDThemeWatcher,
                            public ZLDEditorWindow,
                            public ZLTimelineWindow,
                            public ZLInspectorWindow {
    Q_OBJECT
public:
    using SheetMaker = std::function<QDialog*(ZLDWindowController& wc)>;
    using MenuBuilder = std::function<void(ZLDWindowController& wc, QMenuBar* menuBar)>;

    explicit ZLDWindowController(std::shared_ptr<ZLDocument> document, QObject* parent = nullptr);
    ~ZLDWindowController() override;

    // The window's document; never null for the controller's life.
    std::shared_ptr<ZLDocument> document() const override { return m_document; }
    std::shared_ptr<ZLDocument> coreDocument() const { return m_document; }

    // --- the window
    // Builds the window, its panes, toolbar, banner and overlay and binds them to the document;
    // the same window on later calls.
    ZLDWindow* makeWindow();
    ZLDWindow* window() const;
    ZLDDocumentContentViewController* documentSplitView() const { return m_documentSplitView; }
    ZLDToolbar* toolbar() const { return m_toolbar; }
    MessageViewController* messageVC() const { return m_messageVC; }
    QWidget* overlayWindow() const { return m_overlayWindow; }
    ZLDCommandRouter* commands() const { return m_commands; }
    // Ends what the user has under way in the window, so that the next command reads what the
    // window shows: a gesture (its undo group closes) and a value typed into any field without
    // Return (committed as Return would). Every command that reads or ends the document (Save,
    // Save As, the exports, Close, Quit, a terminating signal) and Undo and Redo run it first.
    void endEditsInProgress();
    // Commits the value typed into `field` (a field of the window, the one with the focus) and
    // left open, as one undo step of its own: before any command, and before a press, key or
    // focus change that leaves the field (see ZLDWindow). Nothing for a field holding no typing.
    void commitTypedValueOf(QLineEdit* field);
    // Gives the window the current theme's appearance.
    void updateInterfaceWithTheme();
    void receiveThemeChangeNotification(const platform::Notification&) override { updateInterfaceWithTheme(); }
    // The document re-read its package (revert): bind again to its new objects.
    void windowDidLoad() override;
    // Marks the window's title as holding unsaved changes ("[*]" placeholder of the title).
    void setDocumentEdited(bool edited) override;

    // Makers of the export and canvas-scaling sheets; without one the command is disabled. The
    // standard makers make the application's sheets; none puts the standard one back.
    static void setExportSheetMaker(SheetMaker maker);
    static void setScaleCanvasSheetMaker(SheetMaker maker);
    // Adds the application's own items (open, recent, preferences, ...) to each window's menus.
    static void setApplicationMenuBuilder(MenuBuilder builder);

    // Message banner: one line over the window's content; with `shouldAutoClose` it closes after 4 s.
    void showMessageTitle(const QString& title, bool shouldAutoClose) override;
    void hideMessage() override;
    // The title of the banner on show, empty when none.
    QString currentMessageTitle() const { return m_messageTitle; }
    bool messageDisplayed() const { return m_messageDisplayed; }
    const QTimer& messageTimer() const { return m_messageTimer; }
    // A resized window's frame waits for the resize to rest before it is stored.
    bool windowFrameSavePending() const { return m_frameSaveTimer.isActive(); }
    // The banner was clicked: nothing happens.
    void mouseClicked() {}

    // In animate mode, when the playhead lies inside live-recorded keyframes of `timelines` on a
    // selected element: shows "You can't change a live recorded value." and answers true.
    bool warnIfNecessaryForTimelines(LiveRecordTimelineType timelines) override;

    // Element pasteboard (the drag pasteboard of the process).
    void copyElements(const std::vector<std::shared_ptr<ZLElement>>& elements) override;
    void paste() override;
    void copy();

    // Imports image files into the project's image library; answers the image sets added. The
    // files not taken (not PNG or JPEG, or not readable) are named with their reasons in one
    // alert once the event loop runs again, after the caller has placed what was taken.
    std::vector<std::shared_ptr<ImageSet>> addImagesAsMask(const QStringList& filePaths, bool asMask) override;
    // Imports the files and inserts one image element per image set at `position` under `parent`.
    void receivedDroppedImageURLsAtPosition(const QStringList& filePaths, QPointF position,
                                            const std::shared_ptr<ZLElement>& parent, int64_t index) override;
    // Asks for one image file and adds it at the centre of the canvas.
    void importImages();
    void addTextElement();

    // Element commands (menu, toolbar, canvas context menu).
    void duplicateElements() override;
    void duplicateElementsInPlace() override;
    void deleteSelection() override;
    void groupElements() override;
    void ungroupElements() override;
    void renameElement() override;
    void deleteMask() override;
    void toggleMaskVisibility() override;
    void selectAll();
    void lockElements();
    void unlockElements();
    void moveElementsToFront();
    void moveElementsToBack();
    void moveElementsForward();
    void moveElementsBackward();
    void setCurrentValuesAsSetup();
    // Deselects the animation before a structural edit in animate mode, telling the user once.
    void switchToSetupIfNecessary();

    // Folder exports: each asks for a folder, then exports into it without further questions.
    // Both run as the exporter's jobs under the progress panel with Cancel over the window, and
    // merge their result into the folder when the job completes. Failures are written on the
    // console and told to the user.
    void exportHTML();
    // Starts the HTML export; false when none started (no project or folder, or one runs).
    bool exportHTMLToFolder(const QString& folder);
    // The HTML export of this window (made by its first start), or null.
    BackgroundExport* htmlExport() const { return m_htmlExport; }
    void exportObjC();
    // Starts the source export; false when none started (no project or folder, or one runs).
    bool exportObjCToFolder(const QString& folder);
    // The source export of this window (made by its first start), or null.
    ObjectiveCSourceExport* sourceExport() const { return m_sourceExport; }

    // Canvas zoom commands; the magnification in percent goes into the window title.
    void zoomIn();
    void zoomOut();
    void zoomCenter();

    // Canvas tools: 0 select, 1 direct select, 2 hand.
    void changeCursorStateToSelection();
    void changeCursorStateToDirect();
    void changeCursorStateToHand();

    // Playback and nudging.
    void togglePlayPause() override;
    void moveLeft() override;
    void moveRight() override;
    void moveUp() override;
    void moveDown() override;

    // Keys of the window: answer whether the key was one of the window's.
    bool keyDown(QKeyEvent* event);
    bool keyUp(QKeyEvent* event);
    void flagsChanged(Qt::KeyboardModifiers flags);
    // Control pressed or released anywhere in the window (`event` is its key event).
    void controlKeyChanged(const QKeyEvent& event);

    // Pane commands.
    void toggleLeftPane();
    void toggleRightPane();
    void toggleBottomPane();

    // Sheets: the window dimmed, not resizable and the mode switch off while one is up; the sheet
    // carries the application's keys (New, Open, Quit).
    void exportGeneratedCode();
    void presentScaleCanvasUI();
    void beginSheet(QDialog* sheet, std::function<void(int result)> completion = {});
    bool sheetIsUp() const { return m_sheetUp; }

    // Menu validation: enables the action (named by its selector) and sets some titles.
    bool validateMenuItem(QAction* item);
    // Validates every command of the window (selection or mode changed).
    void validateCommands();

    // ZLDDocumentContentViewControllerDelegate, ZLDToolbarDelegate, ZLDraggableViewDelegate
    void panesDidChangeState() override;
    void toolbarDidSwitchToSetupMode(ZLDToolbar* toolbar) override;
    void toolbarDidSwitchToAnimationMode(ZLDToolbar* toolbar) override;
    void draggableViewDidDragVerticallyByDelta(ZLDraggableView* view, float delta) override;

    // Model callbacks (through listener proxies).
    void animationManagerDidSelectAnimation(const std::shared_ptr<ZLAnimation>& animation);
    void liveRecordDidChangeState(ZLLiveRecordState state, ZLLiveRecordState fromState);
    void liveRecordingDidForciblyStop();
    // Playback that ran to the end of the clock ends as the Play/Pause command's stop does.
    void playbackDidReachEnd();
    // Hidden elements leave the selection, all of them in one change.
    void elementsHiddenStatusChanged(const std::vector<std::shared_ptr<ZLElement>>& elements);

    // The selection saved while playing back, and the animation used before setup mode.
    const std::vector<std::shared_ptr<ZLElement>>& selectionBeforePlayback() const { return m_selectionBeforePlayback; }
    std::shared_ptr<ZLAnimation> lastSelectedAnimation() const { return m_lastSelectedAnimation; }
    bool arrowUndoGroupOpen() const { return m_groupUndos; }
    // Shows the project's name in the title and hands its package to file dialogs over the
    // window; called again when the document takes another address (Save As).
    void updateWindowTitle();
    // The name the window shows for its document: the project's, or while the document was never
    // saved the one given here (a recovered copy's "Name (Recovered)").
    QString displayName() const;
    void setUntitledName(const QString& name);
    // The project's name with the window's edited-mark placeholder, then `suffix`.
    QString titleWithEditedMark(const QString& suffix = QString()) const;

signals:
    // The window asked to close and the document agreed.
    void windowWillClose();

private:
    class Listeners;

    bool isSetupMode() const;
    void tellFilesNotImported(const ZLLeftOutParts& notImported);
    std::vector<std::shared_ptr<ZLElement>> selectedElements() const;
    // The selection becomes the copies a duplicate made, in one change.
    void selectCopies(const std::vector<std::shared_ptr<ZLElement>>& copies);
    void bindDocument();
    void unbindDocument();
    // The Undo and Redo commands follow the document's undo stack at every change.
    void observeUndoStack();
    // The window lost the keyboard: the releases of keys held now go elsewhere, so what they
    // hold ends here (the tool Ctrl or Space switched to, a run of arrow moves).
    void releaseHeldKeys();
    void stopObservingUndoStack();
    void restoreSelectedAnimation();
    void restoreSelectionBeforePlayback();
    void bindWindowToDocument();
    void buildMenus();
    void addCommands();
    void restorePanes();
    void restorePaneLayout();
    // Has memory made ready off the main thread for what the first Select All, the first switch
    // to animate mode and the first Duplicate or Paste of everything make for every element:
    // their selection borders, their timelines, their copies and their copies' layers.
    void prepareForFirstSelectAllAndAnimate();
    void shiftSelectedElementsByDelta(QPointF delta);
    void moveSelection(QPointF direction);
    bool shiftIsDown() const;
    bool destructiveOperationAllowed(const QString& informativeText);
    void orderSelection(const std::function<void(const std::vector<std::shared_ptr<ZLElement>>&)>& operation);
    // Those of the elements the canvas still reaches: what a selection kept across a change may
    // select again (a delete or a move may have taken elements out of the tree meanwhile).
    std::vector<std::shared_ptr<ZLElement>> elementsStillInTree(const std::vector<std::shared_ptr<ZLElement>>& elements) const;
    void setSelectionState(int64_t state);
    int64_t currentSelectionState() const;
    void spaceKeyDown();
    void spaceKeyUp();
    void commandKeyDown();
    void commandKeyUp();
    void restorePreviousTool();
    void saveWindowFrame();
    void showMagnificationInTitle();
    void layOutBanner();
    void endSheet();
    void giveTheActivationBackFromTheSheet();
    bool windowShouldClose();
    static bool hasSheetMaker(bool exportSheet);

    std::shared_ptr<ZLDocument> m_document;
    std::shared_ptr<Listeners> m_listeners;
    QString m_messageTitle;
    QTimer m_messageTimer;
    QTimer m_frameSaveTimer;
    bool m_messageDisplayed = false;

    // Bound document objects, kept to unregister from exactly those.
    std::weak_ptr<void> m_boundProject;

    QPointer<ZLDWindow> m_window;
    ObjectiveCSourceExport* m_sourceExport = nullptr;
    BackgroundExport* m_htmlExport = nullptr;
    ZLDDocumentContentViewController* m_documentSplitView = nullptr;
    // Runs the folder panel, then the export into the chosen folder (nothing on cancel).
    void chooseExportFolder(void (ZLDWindowController::*exportToFolder)(const QString&));
    void exportObjCFolder(const QString& folder);
    void exportHTMLFolder(const QString& folder);

    ZLDToolbar* m_toolbar = nullptr;
    MessageViewController* m_messageVC = nullptr;
    QWidget* m_overlayWindow = nullptr;
    ZLDCommandRouter* m_commands = nullptr;
    QPointer<QDialog> m_sheet;
    bool m_sheetUp = false;
    bool m_windowLoaded = false;

    Qt::KeyboardModifiers m_lastFlagsState;
    Qt::KeyboardModifiers m_eventModifiers;
    int64_t m_previousSelectionState = 0;
    int64_t m_headlessSelectionState = 0;
    bool m_spacePressed = false;
    QString m_untitledName;
    bool m_groupUndos = false;
    std::weak_ptr<platform::UndoManager> m_observedUndoManager;
    int m_undoObserverToken = 0;
    std::vector<std::shared_ptr<ZLElement>> m_selectionBeforePlayback;
    std::shared_ptr<ZLAnimation> m_lastSelectedAnimation;
};
