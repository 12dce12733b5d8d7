#include "app/shell/ZLDWindowController.h"

#include "app/ui/support/ZLDFieldEdits.h"
#include "app/ui/support/ZLDWindowPlacement.h"

#include "app/shell/MessageViewController.h"
#include "app/shell/ScaleCanvasWindowController.h"
#include "app/shell/ZLDApplicationKeys.h"
#include "app/shell/ZLDCommandRouter.h"
#include "app/shell/ZLDWindow.h"
#include "app/shell/ZLDocumentController.h"
#include "app/shell/export/ExportWindow.h"
#include "app/ui/controls/ZLDSegmentedControl.h"
#include "app/ui/support/ZLDOpenPanel.h"
#include "app/ui/support/ZLDReportingClient.h"
#include "app/ui/support/ZLElementPasteboard.h"
#include "app/ui/theme/ZLDThemeManager.h"
#include "kit/assets/ImageSet.h"
#include "kit/assets/ImageSetManager.h"
#include "kit/canvas/GhostLayerManager.h"
#include "kit/canvas/SelectionBorderLayer.h"
#include "kit/canvas/ZLLayer.h"
#include "kit/document/ZLDocument.h"
#include "kit/document/ZLProjectPreferences.h"
#include "kit/model/ZLAnimationsManager.h"
#include "kit/model/ZLAppPreferences.h"
#include "kit/model/ZLCanvasElement.h"
#include "kit/model/ZLChangeListener.h"
#include "kit/model/ZLElement.h"
#include "kit/model/ZLElementSelectionManager.h"
#include "kit/model/ZLElementSelectionManagerListener.h"
#include "kit/model/ZLGroupElement.h"
#include "kit/model/ZLImageElement.h"
#include "kit/model/ZLProject.h"
#include "kit/model/ZLPropertyCalculators.h"
#include "kit/model/ZLTextElement.h"
#include "kit/timelines/ZLAnimation.h"
#include "kit/timelines/ZLElementTimelines.h"
#include "kit/timelines/ZLKeyedPropertyTimeline.h"
#include "kit/timelines/ZLLiveRecordStateListener.h"
#include "kit/timelines/ZLProjectTimeManager.h"
#include "kit/timelines/ZLPropertyKeyframe.h"
#include "kit/utilities/ZLBlockPool.h"
#include "platform/foundation/Alert.h"
#include "platform/foundation/Console.h"
#include "platform/foundation/UndoManager.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/Uuid.h"

#include <QApplication>
#include <QDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>
#include <algorithm>

using ElementPtr = std::shared_ptr<ZLElement>;
using ElementList = std::vector<ElementPtr>;

namespace {

// The window keeps one export sheet for its life: the tabs' choices and the tab shown last
// survive closing and showing it again.
QDialog* makeExportSheet(ZLDWindowController& wc)
{
    ZLDWindow* window = wc.window();
    if (!window)
        return nullptr;
    if (auto* sheet = window->findChild<ExportWindow*>(QStringLiteral("ExportWindowIdentifier"), Qt::FindDirectChildrenOnly))
        return sheet;
    return new ExportWindow(wc.document(), window);
}

ZLDWindowController::SheetMaker& exportSheetMaker()
{
    static ZLDWindowController::SheetMaker maker = makeExportSheet;
    return maker;
}

QDialog* makeScaleCanvasSheet(ZLDWindowController& wc)
{
    auto* sheet = new ScaleCanvasWindowController(wc.document());
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    return sheet;
}

ZLDWindowController::SheetMaker& scaleCanvasSheetMaker()
{
    static ZLDWindowController::SheetMaker maker = makeScaleCanvasSheet;
    return maker;
}

ZLDWindowController::MenuBuilder& applicationMenuBuilder()
{
    static ZLDWindowController::MenuBuilder builder;
    return builder;
}

constexpr int kBannerAutoCloseMS = 4000;
// The window frame is stored once a resize has rested this long (every write syncs the settings
// to disk), and at once when the window closes.
constexpr int kFrameSaveDelayMS = 500;


} // namespace

// The model holds its listeners in shared pointers (some weakly): these small objects listen on
// the controller's behalf and live exactly as long as it.
class ZLDWindowController::Listeners : public ZLAnimationsManagerChangeListener,
                                       public ZLLiveRecordStateListener,
                                       public ZLChangeListener,
                                       public ZLElementSelectionManagerListener,
                                       public ZLProjectTimeManagerPlaybackStateListener,
                                       public std::enable_shared_from_this<ZLDWindowController::Listeners> {
public:
    explicit Listeners(ZLDWindowController* owner) : m_owner(owner) {}

    void bind(const ZLDocument& document)
    {
        unbind();
        const std::shared_ptr<Listeners> self = shared_from_this();
        if (const auto recorder = document.liveRecorder()) {
            recorder->addLiveRecordListener(self);
            m_recorder = recorder;
        }
        if (const auto project = document.project()) {
            if (const auto animations = project->animationsManager()) {
                animations->addChangeListener(self);
                m_animations = animations;
            }
            project->addChangeListener(self);
            m_project = project;
        }
        if (const auto selection = document.selectionManager()) {
            selection->addSelectionListener(self);
            m_selection = selection;
        }
        if (const auto time = document.timeManager()) {
            time->addPlaybackStateListener(self);
            m_time = time;
        }
    }

    void unbind()
    {
        if (const auto recorder = m_recorder.lock())
            recorder->removeLiveRecordStateListener(this);
        if (const auto animations = m_animations.lock())
            animations->removeChangeListener(this);
        if (const auto project = m_project.lock())
            project->removeChangeListener(this);
        if (const auto selection = m_selection.lock())
            selection->removeSelectionListener(this);
        if (const auto time = m_time.lock())
            time->removePlaybackStateListener(this);
        m_recorder.reset();
        m_animations.reset();
        m_project.reset();
        m_selection.reset();
        m_time.reset();
    }

    void detach() { m_owner = nullptr; }

    void animationManagerDidSelectAnimation(ZLAnimationsManager&, const std::shared_ptr<ZLAnimation>& animation) override
    {
        if (m_owner)
            m_owner->animationManagerDidSelectAnimation(animation);
    }
    void liveRecordDidChangeState(ZLLiveRecordState state, ZLLiveRecordState fromState) override
    {
        if (m_owner)
            m_owner->liveRecordDidChangeState(state, fromState);
    }
    void liveRecordingDidForciblyStop() override
    {
        if (m_owner)
            m_owner->liveRecordingDidForciblyStop();
    }
    void elementHiddenStatusChanged(const ElementPtr& element) override
    {
        if (m_owner)
            m_owner->elementsHiddenStatusChanged({element});
    }
    void elementsHiddenStatusChanged(const std::vector<ElementPtr>& elements) override
    {
        if (m_owner)
            m_owner->elementsHiddenStatusChanged(elements);
    }
    void elementSelectionManagerDidSelectElement(ZLElementSelectionManager&, const ElementPtr&) override { selectionChanged(); }
    void elementSelectionManagerDidDeselectElement(ZLElementSelectionManager&, const ElementPtr&) override { selectionChanged(); }
    void elementSelectionManagerDidChangeSelection(ZLElementSelectionManager&, const std::vector<ZLElementSelectionChange>&) override
    {
        selectionChanged();
    }
    void timeManagerDidChangePlaybackState(ZLProjectTimeManager&) override {}
    void timeManagerPlaybackDidReachEnd(ZLProjectTimeManager&) override
    {
        if (m_owner)
            m_owner->playbackDidReachEnd();
    }

private:
    void selectionChanged()
    {
        if (m_owner)
            m_owner->validateCommands();
    }

    ZLDWindowController* m_owner;
    std::weak_ptr<ZLLiveRecorder> m_recorder;
    std::weak_ptr<ZLAnimationsManager> m_animations;
    std::weak_ptr<ZLProject> m_project;
    std::weak_ptr<ZLElementSelectionManager> m_selection;
    std::weak_ptr<ZLProjectTimeManager> m_time;
};

// ---------------------------------------------------------------------------------------------
// Creation and binding

ZLDWindowController::ZLDWindowController(std::shared_ptr<ZLDocument> document, QObject* parent)
    : QObject(parent)
    , m_document(std::move(document))
    , m_listeners(std::make_shared<Listeners>(this))
{
    m_messageTimer.setSingleShot(true);
    m_messageTimer.setInterval(kBannerAutoCloseMS);
    connect(&m_messageTimer, &QTimer::timeout, this, &ZLDWindowController::hideMessage);
    m_frameSaveTimer.setSingleShot(true);
    m_frameSaveTimer.setInterval(kFrameSaveDelayMS);
    connect(&m_frameSaveTimer, &QTimer::timeout, this, &ZLDWindowController::saveWindowFrame);
    m_commands = new ZLDCommandRouter(this);
    m_commands->setValidator([this](QAction* action) { return validateMenuItem(action); });
    m_commands->setBeforeCommand([this] { commitTypedValueOf(qobject_cast<QLineEdit*>(QApplication::focusWidget())); });
    addCommands();
    bindDocument();
    ZLDThemeManager::sharedManager().registerThemeChangeWatcher(this);
}

void ZLDWindowController::updateInterfaceWithTheme()
{
    if (m_window)
        m_window->setPalette(ZLDTheme::paletteForAppearance(ZLDThemeManager::currentTheme()->windowAppearance()));
}

ZLDWindowController::~ZLDWindowController()
{
    stopObservingUndoStack();
    m_listeners->unbind();
    m_listeners->detach();
    if (m_documentSplitView) {
        m_documentSplitView->setDelegate(nullptr);
        m_documentSplitView->setWc(nullptr);
    }
    if (m_toolbar)
        m_toolbar->setActionDelegate(nullptr);
    delete m_window.data();
}

void ZLDWindowController::setExportSheetMaker(SheetMaker maker)
{
    exportSheetMaker() = maker ? std::move(maker) : SheetMaker(makeExportSheet);
}
void ZLDWindowController::setScaleCanvasSheetMaker(SheetMaker maker)
{
    scaleCanvasSheetMaker() = maker ? std::move(maker) : SheetMaker(makeScaleCanvasSheet);
}
void ZLDWindowController::setApplicationMenuBuilder(MenuBuilder builder) { applicationMenuBuilder() = std::move(builder); }

ZLDWindow* ZLDWindowController::window() const { return m_window.data(); }

void ZLDWindowController::bindDocument()
{
    if (!m_document || !m_document->project())
        return;
    m_listeners->bind(*m_document);
    observeUndoStack();
    restoreSelectedAnimation();
    if (!m_document->projectName().isEmpty())
        ZLDReportingClient::shared().setCustomValue(QStringLiteral("ProjectName"), m_document->projectName());
}

void ZLDWindowController::unbindDocument()
{
    stopObservingUndoStack();
    m_listeners->unbind();
}

void ZLDWindowController::observeUndoStack()
{
    stopObservingUndoStack();
    const std::shared_ptr<platform::UndoManager> undo = m_document->undoManager();
    if (!undo)
        return;
    m_observedUndoManager = undo;
    // A disabled command ignores its shortcut: Undo must be enabled as soon as a step exists.
    m_undoObserverToken = undo->addChangeObserver([this](platform::UndoManager::Change) {
        for (const char* selector : {"undo:", "redo:"}) {
            if (QAction* action = m_commands->action(QString::fromLatin1(selector)))
                m_commands->validate(action);
        }
    });
}

void ZLDWindowController::stopObservingUndoStack()
{
    if (const std::shared_ptr<platform::UndoManager> undo = m_observedUndoManager.lock())
        undo->removeChangeObserver(m_undoObserverToken);
    m_observedUndoManager.reset();
    m_undoObserverToken = 0;
}

void ZLDWindowController::restoreSelectedAnimation()
{
    const auto project = m_document->project();
    const auto animations = project->animationsManager();
    const auto preferences = project->preferences();
    if (!animations)
        return;
    // The listeners hear nothing of this selection.
    animations->setNotificationsEnabled(false);
    const std::optional<QString> identifier = preferences ? preferences->selectedAnimationIdentifier() : std::nullopt;
    animations->setSelectedAnimation(identifier ? animations->animationForIdentifier(*identifier) : nullptr);
    animations->setNotificationsEnabled(true);
    if (const auto selected = animations->selectedAnimation())
        m_lastSelectedAnimation = selected;
}

void ZLDWindowController::windowDidLoad()
{
    // The document re-read its package and made new per-document objects.
    unbindDocument();
    bindDocument();
    if (m_window)
        bindWindowToDocument();
}

ZLDWindow* ZLDWindowController::makeWindow()
{
    if (m_window)
        return m_window;
    auto* window = new ZLDWindow();
    m_window = window;
    window->setObjectName(QStringLiteral("Document Window"));

    m_documentSplitView = new ZLDDocumentContentViewController(window);
    window->setCentralWidget(m_documentSplitView);
    m_messageVC = new MessageViewController(m_documentSplitView);

    // Laid over the whole window while a sheet is up; never takes the mouse.
    m_overlayWindow = new QWidget(window);
    m_overlayWindow->setObjectName(QStringLiteral("overlayWindow"));
    m_overlayWindow->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_overlayWindow->setAttribute(Qt::WA_StyledBackground);
    m_overlayWindow->setStyleSheet(QStringLiteral("background-color: rgba(64, 64, 64, 128);"));
    m_overlayWindow->hide();

    // Binding builds every pane's rows and layers: bindWindowToDocument() below does it once a
    // project is there; without one the panes get the controller here.
    if (!m_document->project())
        m_documentSplitView->setWc(this);
    m_toolbar = new ZLDToolbar(QStringLiteral("ZLDToolbar"), m_commands, window);
    m_toolbar->setWindow(window);
    window->addToolBar(Qt::TopToolBarArea, m_toolbar);
    m_toolbar->setActionDelegate(this);
    updateInterfaceWithTheme();
    changeCursorStateToSelection();
    m_windowLoaded = true;

    buildMenus();
    m_commands->addActionsTo(window);
    window->keyDownHandler = [this](QKeyEvent* event) { return keyDown(event); };
    window->keyUpHandler = [this](QKeyEvent* event) { return keyUp(event); };
    window->modifierKeyHandler = [this](QKeyEvent* event) {
        if (event->key() == Qt::Key_Control)
            controlKeyChanged(*event);
    };
    window->deactivateHandler = [this] { releaseHeldKeys(); };
    // The release of a drag begun before the window was blocked never comes back to it.
    window->blockedHandler = [this] { endEditsInProgress(); };
    window->leavingTypedFieldHandler = [this](QLineEdit& field) { commitTypedValueOf(&field); };
    window->shouldCloseHandler = [this] { return windowShouldClose(); };
    window->resizeHandler = [this] {
        layOutBanner();
        m_frameSaveTimer.start();
    };

    const QString geometry = platform::UserDefaults::standard()
                                 .objectForKey(QStringLiteral("Zaltro_%1").arg(m_document->projectName()))
                                 .toString();
    if (geometry.isEmpty() || !window->restoreGeometry(QByteArray::fromBase64(geometry.toLatin1())))
        ZLDWindowPlacement::place(window, QSize(1280, 800), QApplication::activeWindow());
    else
        ZLDWindowPlacement::keepOnScreen(window);
    bindWindowToDocument();
    return window;
}

void ZLDWindowController::saveWindowFrame()
{
    m_frameSaveTimer.stop();
    if (m_window && m_document)
        platform::UserDefaults::standard().setObjectForKey(QString::fromLatin1(m_window->saveGeometry().toBase64()),
                                                          QStringLiteral("Zaltro_%1").arg(m_document->projectName()));
}

void ZLDWindowController::bindWindowToDocument()
{
    if (!m_window || !m_document->project())
        return;
    updateWindowTitle();
    m_documentSplitView->setWc(this);
    // The panes have read whether the project is new (the editor zooms a new one to fill).
    if (const auto preferences = m_document->project()->preferences())
        preferences->setIsNewProject(false);
    m_toolbar->setSetupMode(isSetupMode());
    validateCommands();
    // Pane sizes only mean something once the window is laid out.
    if (m_window->isVisible())
        restorePaneLayout();
    else
        m_window->firstShowHandler = [this] { restorePaneLayout(); };
    prepareForFirstSelectAllAndAnimate();
}

void ZLDWindowController::prepareForFirstSelectAllAndAnimate()
{
    // On a large canvas the first of each would otherwise wait on the kernel clearing fresh memory.
    const std::shared_ptr<ZLProject> project = m_document->project();
    const std::shared_ptr<ZLCanvasElement> canvas = project->canvas();
    if (!canvas)
        return;
    // A Select All gives every top-level element a border of its own.
    poolOfPooledShared<SelectionBorderLayer>().prepareRoomFor(canvas->subelementCount());
    // A Group makes a group element, on a canvas without groups the first of its kind.
    poolOfPooledShared<ZLGroupElement>().prepareRoomFor(1);
    // A Duplicate or a Paste of everything makes as many elements and layers again.
    ZLBlockPool::prepareRoomForACopyOfAll();
    // The animation shown first gives every element without one a bundle of timelines, with its
    // stacking-order timeline made at once.
    const auto animations = project->animationsManager();
    if (!animations || !isSetupMode())
        return;
    const auto all = animations->allAnimations();
    const std::size_t elements = canvas->elementAndAllDescendants().size();
    const std::size_t bundled = all.empty() ? 0 : all.front()->elementTimelinesCount();
    if (elements <= bundled)
        return;
    poolOfPooledShared<ZLElementTimelines>().prepareRoomFor(elements - bundled);
    poolOfPooledShared<ZLKeyedPropertyTimeline>().prepareRoomFor(elements - bundled);
}

void ZLDWindowController::restorePaneLayout()
{
    if (QLayout* layout = m_documentSplitView->layout())
        layout->activate();
    restorePanes();
    m_documentSplitView->setDelegate(this);
    panesDidChangeState();
    validateCommands();
}

void ZLDWindowController::restorePanes()
{
    const auto preferences = m_document->project()->preferences();
    if (!preferences)
        return;
    ZLDDocumentContentViewController* split = m_documentSplitView;
    split->setElementsCollapsed(!preferences->navigatorPaneVisible());
    split->setLeftPaneWidth(float(preferences->navigatorPaneWidth()));
    split->setPropertiesCollapsed(!preferences->utilitiesPaneVisible());
    if (!isSetupMode()) {
        split->setBottomPaneHeight(float(preferences->timelinePaneHeight()));
        split->setTimelineCollapsed(false);
    } else {
        split->setTimelineCollapsed(true);
    }
}

void ZLDWindowController::panesDidChangeState()
{
    if (!m_documentSplitView || !m_document->project())
        return;
    const auto preferences = m_document->project()->preferences();
    if (!preferences)
        return;
    preferences->setNavigatorPaneVisible(!m_documentSplitView->elementsCollapsed());
    preferences->setUtilitiesPaneVisible(!m_documentSplitView->propertiesCollapsed());
    preferences->setNavigatorPaneWidth(m_documentSplitView->elementsPaneWidth());
    const int height = m_documentSplitView->timelinePaneHeight();
    // A timeline shrunk to its header (or collapsed) keeps the stored height for the next expansion.
    if (height == int(ZLDDocumentContentViewController::timelineHeaderHeight) || height == 0)
        return;
    preferences->setTimelinePaneHeight(height);
}

void ZLDWindowController::draggableViewDidDragVerticallyByDelta(ZLDraggableView*, float delta)
{
    if (!m_documentSplitView || !m_document->project() || !m_document->project()->preferences())
        return;
    const double height = m_document->project()->preferences()->timelinePaneHeight() + double(delta);
    m_documentSplitView->setBottomPaneHeight(float(height));
}

QString ZLDWindowController::titleWithEditedMark(const QString& suffix) const
{
    // A name that itself holds the placeholder shows it as written.
    QString name = displayName();
    name.replace(QStringLiteral("[*]"), QStringLiteral("[*][*]"));
    return name + QStringLiteral("[*]") + suffix;
}

void ZLDWindowController::setDocumentEdited(bool edited)
{
    if (m_window)
        m_window->setWindowModified(edited);
}

void ZLDWindowController::updateWindowTitle()
{
    if (!m_window)
        return;
    m_window->setWindowTitle(titleWithEditedMark());
    m_window->setWindowModified(m_document->isDocumentEdited());
    // File dialogs over this window start in the project's folder.
    m_window->setWindowFilePath(m_document->fileURL().value_or(QString()));
}

QString ZLDWindowController::displayName() const
{
    return m_document->fileURL() || m_untitledName.isEmpty() ? m_document->projectName() : m_untitledName;
}

void ZLDWindowController::setUntitledName(const QString& name)
{
    m_untitledName = name;
    updateWindowTitle();
}

bool ZLDWindowController::windowShouldClose()
{
    // Pressed during a save that failed: the window stays open, as the user is told next.
    if (ZLDocumentController::shared().refuseEndingWhileASaveFailureIsTold())
        return false;
    // A value typed and left open is part of what the question asks about.
    endEditsInProgress();
    if (m_document->isDocumentEdited()) {
        platform::Alert alert;
        alert.messageText = QStringLiteral("Do you want to save the changes made to the document “%1”?").arg(displayName());
        alert.informativeText = QStringLiteral("Your changes will be lost if you don't save them.");
        alert.buttons = {QStringLiteral("Save"), QStringLiteral("Cancel"), QStringLiteral("Don't Save")};
        alert.cancelButton = 1;
        alert.window = m_window;
        const int answer = platform::alerts::runModal(alert).button;
        if (answer == 1)
            return false;
        if (answer == 0) {
            const ZLDocumentController::SaveForAnEnding forAnEnding;
            if (!m_commands->sendAction(QStringLiteral("saveDocument:")))
                return false;
        }
        if (answer == 0 && m_document->isDocumentEdited())
            return false; // the save failed or was cancelled
    }
    saveWindowFrame();
    emit windowWillClose();
    return true;
}

// ---------------------------------------------------------------------------------------------
// Banner

void ZLDWindowController::showMessageTitle(const QString& title, bool shouldAutoClose)
{
    m_messageTimer.stop();
    m_messageTitle = title;
    m_messageDisplayed = true;
    if (m_messageVC) {
        m_messageVC->setTitleText(title);
        layOutBanner();
        m_messageVC->show();
        m_messageVC->raise();
    }
    if (shouldAutoClose)
        m_messageTimer.start();
}

void ZLDWindowController::hideMessage()
{
    m_messageTimer.stop();
    m_messageTitle.clear();
    m_messageDisplayed = false;
    if (m_messageVC)
        m_messageVC->hide();
}

void ZLDWindowController::layOutBanner()
{
    if (m_messageVC && m_messageDisplayed)
        m_messageVC->setGeometry(m_documentSplitView->rect());
}

// ---------------------------------------------------------------------------------------------
// Sheets

void ZLDWindowController::exportGeneratedCode()
{
    if (!exportSheetMaker() || !m_window || m_sheetUp)
        return;
    endEditsInProgress();
    beginSheet(exportSheetMaker()(*this));
}

void ZLDWindowController::presentScaleCanvasUI()
{
    if (!scaleCanvasSheetMaker() || !m_window || m_sheetUp)
        return;
    endEditsInProgress();
    beginSheet(scaleCanvasSheetMaker()(*this));
}

void ZLDWindowController::beginSheet(QDialog* sheet, std::function<void(int)> completion)
{
    if (!sheet || !m_window || m_sheetUp)
        return;
    m_sheetUp = true;
    m_sheet = sheet;
    m_overlayWindow->setGeometry(m_window->rect());
    m_overlayWindow->show();
    m_overlayWindow->raise();
    // Not resizable while the sheet is up.
    m_window->setFixedSize(m_window->size());
    if (m_toolbar)
        m_toolbar->modeButton()->setEnabled(false);
    ZLDWindow* window = m_window.data();
    if (sheet->parentWidget() != window)
        sheet->setParent(window, sheet->windowFlags() | Qt::Sheet);
    sheet->setWindowModality(Qt::WindowModal);
    // The sheet holds its window while it is up, the user works on in it: New, Open and Quit work
    // from it as from the window.
    ZLDApplicationKeys::giveTo(sheet);
    connect(sheet, &QDialog::finished, this, [this, completion](int result) {
        endSheet();
        if (completion)
            completion(result);
    }, Qt::SingleShotConnection);
    validateCommands();
    sheet->open();
}

void ZLDWindowController::endSheet()
{
    m_sheetUp = false;
    if (m_window) {
        m_window->setMinimumSize(0, 0);
        m_window->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    }
    if (m_overlayWindow)
        m_overlayWindow->hide();
    if (m_toolbar)
        m_toolbar->modeButton()->setEnabled(true);
    giveTheActivationBackFromTheSheet();
    if (!isSetupMode()) {
        const auto project = m_document->project();
        project->animationsManager()->selectedAnimation()->applyAnimationWithRootElement(project->canvas());
    }
    validateCommands();
}

// The closed sheet had the activation: the window asks for it back, or where no window manager
// hands it back (a bare X server) keys would reach no window and the toolbar would stay disabled.
// Asked on the next turn, once the sheet is hidden and no longer blocks the window, unless another
// window took it meanwhile.
void ZLDWindowController::giveTheActivationBackFromTheSheet()
{
    if (!m_window)
        return;
    QTimer::singleShot(0, m_window.data(), [window = m_window.data()] {
        const QWidget* active = QApplication::activeWindow();
        if (!active || !active->isVisible() || active == window)
            window->activateWindow();
    });
}

// ---------------------------------------------------------------------------------------------
// Commands and menus

void ZLDWindowController::addCommands()
{
    struct Spec {
        const char* selector;
        const char* title;
        const char* key;
        void (ZLDWindowController::*handler)();
    };
    static const Spec specs[] = {
        {"performClose:", "Close", "⌘W", nullptr},
        {"saveDocument:", "Save", "⌘S", nullptr},
        {"saveDocumentAs:", "Save As…", "⇧⌘S", nullptr},
        {"exportGeneratedCode:", "Export…", "⌘ Enter", &ZLDWindowController::exportGeneratedCode},
        {"presentScaleCanvasUI", "Scale Canvas…", "", &ZLDWindowController::presentScaleCanvasUI},
        {"exportHTML", "Export HTML…", "", &ZLDWindowController::exportHTML},
        {"exportObjC", "Export Objective-C for iOS…", "", &ZLDWindowController::exportObjC},
        {"undo:", "Undo", "⌘Z", nullptr},
        {"redo:", "Redo", "⇧⌘Z", nullptr},
        {"copy:", "Copy", "⌘C", &ZLDWindowController::copy},
        {"paste:", "Paste", "⌘V", &ZLDWindowController::paste},
        {"duplicateElements:", "Duplicate", "⌘D", &ZLDWindowController::duplicateElements},
        {"duplicateElementsInPlace:", "Duplicate in Place", "⌥⌘D", &ZLDWindowController::duplicateElementsInPlace},
        {"delete:", "Delete", "⌫", &ZLDWindowController::deleteSelection},
        {"selectAll:", "Select All", "⌘A", &ZLDWindowController::selectAll},
        {"addTextElement:", "Add Text", "⌘T", &ZLDWindowController::addTextElement},
        {"importImages:", "Import Images…", "⌘I", &ZLDWindowController::importImages},
        {"groupElements:", "Group", "⌘G", &ZLDWindowController::groupElements},
        {"ungroupElements:", "Ungroup", "⇧⌘G", &ZLDWindowController::ungroupElements},
        {"lockElements:", "Lock", "⌘L", &ZLDWindowController::lockElements},
        {"unlockElements:", "Unlock", "⇧⌘L", &ZLDWindowController::unlockElements},
        {"moveElementsToFront:", "Bring to Front", "⇧⌘]", &ZLDWindowController::moveElementsToFront},
        {"moveElementsForward:", "Bring Forward", "⌘]", &ZLDWindowController::moveElementsForward},
        {"moveElementsBackward:", "Send Backward", "⌘[", &ZLDWindowController::moveElementsBackward},
        {"moveElementsToBack:", "Send to Back", "⇧⌘[", &ZLDWindowController::moveElementsToBack},
        {"renameElement:", "Rename", "", &ZLDWindowController::renameElement},
        {"deleteMask:", "Delete Mask", "", &ZLDWindowController::deleteMask},
        {"toggleMaskVisibility:", "Hide Mask", "", &ZLDWindowController::toggleMaskVisibility},
        {"setCurrentValuesAsSetup", "Set Current Values as Setup", "", &ZLDWindowController::setCurrentValuesAsSetup},
        {"zoomIn:", "Zoom In", "⌘+", &ZLDWindowController::zoomIn},
        {"zoomOut:", "Zoom Out", "⌘-", &ZLDWindowController::zoomOut},
        {"zoomCenter:", "Center Canvas", "⌘0", &ZLDWindowController::zoomCenter},
        {"changeCursorStateToSelection:", "Select", "", &ZLDWindowController::changeCursorStateToSelection},
        {"changeCursorStateToDirect:", "Direct", "", &ZLDWindowController::changeCursorStateToDirect},
        {"changeCursorStateToHand:", "Hand", "", &ZLDWindowController::changeCursorStateToHand},
        {"togglePlayPause:", "Play/Pause", "", &ZLDWindowController::togglePlayPause},
        {"toggleLeftPane:", "Hide Left Pane", "⌥⌘1", &ZLDWindowController::toggleLeftPane},
        {"toggleRightPane:", "Hide Right Pane", "⌥⌘3", &ZLDWindowController::toggleRightPane},
        {"toggleBottomPane:", "Hide Bottom Pane", "⌥⌘2", &ZLDWindowController::toggleBottomPane},
    };
    for (const Spec& spec : specs) {
        std::function<void()> handler;
        if (spec.handler)
            handler = [this, method = spec.handler] { (this->*method)(); };
        m_commands->addCommand(QString::fromUtf8(spec.selector), QString::fromUtf8(spec.title), QString::fromUtf8(spec.key), handler);
    }
    m_commands->addCommand(QStringLiteral("undo:"), QStringLiteral("Undo"), QStringLiteral("⌘Z"), [this] {
        endEditsInProgress();
        if (const auto undo = m_document->undoManager())
            undo->undo();
        validateCommands();
    });
    m_commands->addCommand(QStringLiteral("redo:"), QStringLiteral("Redo"), QStringLiteral("⇧⌘Z"), [this] {
        endEditsInProgress();
        if (const auto undo = m_document->undoManager())
            undo->redo();
        validateCommands();
    });
    m_commands->addCommand(QStringLiteral("performClose:"), QStringLiteral("Close"), QStringLiteral("⌘W"), [this] {
        if (m_window)
            m_window->close();
    });
    // "⌘+" is typed as ⌘= on most keyboards.
    if (QAction* zoom = m_commands->action(QStringLiteral("zoomIn:")))
        zoom->setShortcuts({zoom->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Equal)});
    if (QAction* remove = m_commands->action(QStringLiteral("delete:")))
        remove->setShortcuts({remove->shortcut(), QKeySequence(Qt::Key_Delete)});
}

// A gesture in any pane (a canvas drag, a timeline drag, an inspector scrub) or a run of arrow-key
// moves collects its changes in an open undo group. Undo and redo end it first, so it stays one
// step and its own closing finds no group taken away; so does a modal window that blocks this one
// (an export sheet, an alert), which would take the gesture's release.
// A value typed into a field and left open is committed first as a step of its own: an undo
// that hides the field would otherwise commit it inside the step being undone, and a save, an
// export or a quit would leave out what the window shows (and a quit apply it after its question).
void ZLDWindowController::endEditsInProgress()
{
    if (m_documentSplitView && m_documentSplitView->editorVC())
        m_documentSplitView->editorVC()->endGestureInProgress();
    if (m_documentSplitView && m_documentSplitView->timelineVC())
        m_documentSplitView->timelineVC()->endGestureInProgress();
    if (m_documentSplitView && m_documentSplitView->propertiesVC())
        m_documentSplitView->propertiesVC()->endGestureInProgress();
    if (m_window)
        ZLDFieldEdits::commitTypedValuesIn(*m_window);
    if (m_groupUndos) {
        m_groupUndos = false;
        if (const auto undo = m_document->undoManager())
            undo->endUndoGrouping();
    }
    // What the turn changed so far is a step of its own before the command reads the document:
    // a save marks as saved exactly the state it writes.
    if (const auto undo = m_document->undoManager())
        undo->closeEventGroupNow();
}

// The value is committed as Return would, and the commit closes as one undo step of its own,
// apart from whatever the press, key or command that ends the typing does next. Only a field
// holding typed text has the window's fields looked through (every command asks).
void ZLDWindowController::commitTypedValueOf(QLineEdit* field)
{
    if (!m_window || !field || field->window() != m_window || !ZLDFieldEdits::holdsTypedValue(*field))
        return;
    const auto undo = m_document->undoManager();
    // Whatever this turn changed before is closed first, so it never shares the commit's step.
    if (undo)
        undo->closeEventGroupNow();
    if (!ZLDFieldEdits::commitTypedValuesIn(*m_window))
        return;
    if (undo)
        undo->closeEventGroupNow();
}

void ZLDWindowController::buildMenus()
{
    QMenuBar* bar = m_window->menuBar();
    auto addMenu = [this, bar](const QString& name, const QString& title, const QList<const char*>& selectors) {
        QMenu* menu = bar->addMenu(title);
        menu->setObjectName(name);
        for (const char* selector : selectors) {
            if (!*selector)
                menu->addSeparator();
            else if (QAction* action = m_commands->action(QString::fromUtf8(selector)))
                menu->addAction(action);
        }
        m_commands->attachMenu(menu);
        return menu;
    };
    addMenu(QStringLiteral("fileMenu"), QStringLiteral("&File"),
            {"performClose:", "saveDocument:", "saveDocumentAs:", "", "exportGeneratedCode:", "exportHTML", "exportObjC",
             "presentScaleCanvasUI"});
    addMenu(QStringLiteral("editMenu"), QStringLiteral("&Edit"),
            {"undo:", "redo:", "", "copy:", "paste:", "duplicateElements:", "duplicateElementsInPlace:", "delete:", "",
             "selectAll:"});
    addMenu(QStringLiteral("elementMenu"), QStringLiteral("E&lement"),
            {"addTextElement:", "importImages:", "", "groupElements:", "ungroupElements:", "lockElements:",
             "unlockElements:", "", "moveElementsToFront:", "moveElementsForward:", "moveElementsBackward:",
             "moveElementsToBack:", "", "renameElement:", "deleteMask:", "toggleMaskVisibility:", "",
             "setCurrentValuesAsSetup"});
    addMenu(QStringLiteral("viewMenu"), QStringLiteral("&View"),
            {"zoomIn:", "zoomOut:", "zoomCenter:", "", "changeCursorStateToSelection:", "changeCursorStateToDirect:",
             "changeCursorStateToHand:", "", "togglePlayPause:", "", "toggleLeftPane:", "toggleBottomPane:",
             "toggleRightPane:"});
    if (applicationMenuBuilder())
        applicationMenuBuilder()(*this, bar);
}

bool ZLDWindowController::hasSheetMaker(bool exportSheet)
{
    return bool(exportSheet ? exportSheetMaker() : scaleCanvasSheetMaker());
}
