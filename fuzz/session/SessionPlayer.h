#pragma once
// Plays the lines of a fuzzed session (SessionScript) on the running application's event loop,
// one line a turn, as real mouse and key events on the windows' widgets and as menu items chosen,
// and checks after each line what must always hold:
//   - no mouse grab, pressed button or open undo group outlives the input that made it, and no
//     popover stays up after a click outside it;
//   - undoing everything gives back the project as it was when there was nothing to undo (but
//     for the image library, which imports add to with no undo step, and but for a project with
//     a canvas video, which is chosen and removed with no undo step), and, when nothing was
//     left to redo before, redoing everything gives back the project as it was (again not for a
//     project with a canvas video);
//   - the selection holds only elements of its document, and no two of them share an identifier;
//   - a package just saved, read again, holds what the document holds, and no field of its window
//     shows a typed value the save left out;
//   - once every export has ended nothing of them is left in the temporary folder;
//   - no line holds the event loop longer than the hold limit (a watchdog thread).
// It writes down for a relaunch what the documents went through (SessionRecords), kills the
// process when a kill step asks, and in a relaunched process checks what the launch found
// (RelaunchCheck) before its first step.
// A broken rule is written as "fuzz check failed: RULE: details" and the process ends with
// status 3 (a held event loop aborts, so that the sanitizer prints where the main thread is).
#include "fuzz/session/PendingKill.h"

#include <QDateTime>
#include <QEvent>
#include <QHash>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <utility>
#include <memory>
#include <random>

class QWidget;
class QWindow;
namespace platform {
class UndoManager;
}
class ZLDocument;
class ZLDWindowController;

namespace sessionfuzz {

class RelaunchCheck;
class SessionRecords;

class SessionPlayer : public QObject {
    Q_OBJECT
public:
    // `work` holds the projects, images, export folders and saves the session's panels answer.
    // `firstNumber` is the number the first line is told by.
    SessionPlayer(QStringList lines, QString work, int holdLimitSeconds, int firstNumber, QObject* parent = nullptr);
    ~SessionPlayer() override;

    void start();
    // The lines played so far (the one under way included).
    int linesStarted() const { return m_next; }
    // Fails (status 3) when an export left something in the temporary folder.
    static void checkTemporaryFolder(const QString& when);

    static void fail(const QString& rule, const QString& details);
    // This process is a relaunch: the launch's questions are answered from `answerSeed`, and what
    // the launch found is checked (RelaunchCheck) before the first step.
    void relaunched(std::uint32_t answerSeed);

    // The project as its package would store it: elements and animations (without the timelines
    // of elements no longer in the tree, which a package may keep and a read skips).
    static QByteArray modelText(ZLDocument& document);
    // The files that differ, each with its first `linesPerFile` differing lines.
    static QString differences(const QByteArray& expected, const QByteArray& found, int linesPerFile = 1);
    // How many lines of the two model texts differ.
    static qsizetype differingLineCount(const QByteArray& expected, const QByteArray& found);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void playNext();
    bool innerLoopOpened() const;
    void waitWithoutSteps(const std::function<void()>& wait);
    void play(const QString& command);
    void checkAfter(const QString& command);
    void installAnswers();

    // Pointer input.
    QWidget* paneWidget(const QString& pane, QPoint* elementPoint);
    QWidget* keyframeWidget(QPoint* keyframePoint);
    bool pointIn(const QStringList& words, int at, QWidget** target, QPoint* local);
    void mouse(const QString& verb, const QStringList& words);
    // Notes the popover up before a pointer step at `local` of `target`, and whether it presses.
    void notePointer(QWidget* target, QPoint local, bool presses);
    // Lets go of the button a press step left down, where it was pressed.
    void releaseHeldButton();
    void releaseWithoutPressWindow();
    void clickButton(const QString& pane, const QString& which);
    void clickSegment(const QString& pane, int index);
    void editField(const QString& pane, const QString& which, const QString& end, const QString& text);
    void switchMode();
    // Keys and menus.
    void key(const QString& sequence);
    void type(const QString& text);
    void awaitCanvasPreviewDrawing(int patienceMs);
    void paste(const QString& text);
    // A key with its modifiers pressed and let go, every event sent on its own (sendKey).
    void keyStroke(Qt::Key code, Qt::KeyboardModifiers modifiers, const QString& text);
    void sendKey(QEvent::Type type, Qt::Key code, Qt::KeyboardModifiers modifiers, const QString& text);
    void chooseMenuItem(const QString& item);
    static bool menuBarReachable();
    // Whole-session steps.
    void undoAll();
    void settle();
    void cancelExport();
    void touchPackage();
    void nextWindow();
    void armKill(int milliseconds);
    void awaitKill();
    void recordSaves();

    ZLDWindowController* currentWindowController() const;
    // An animation file's text without the timelines of elements not among `identifiers`.
    static QByteArray withoutTimelinesOfAbsentElements(const QByteArray& json, const QSet<QString>& identifiers);
    // The text without the image library ("images.json", "images/").
    static QByteArray withoutImageLibrary(const QByteArray& text);
    static bool undoGroupOpen(ZLDWindowController* wc);
    static bool anyUndoGroupOpen();
    static void checkSelectionsAndIdentifiers(const QString& command);
    static void checkPackageTreeIsCurrent(const QString& command);
    void noteBaselines();
    void checkSavedPackages();
    static void checkFieldsAfterSave(const ZLDocument& document);
    void checkSavedDocumentsUnedited(const QString& command);

    QStringList m_lines;
    QString m_work;
    int m_next = 0;
    int m_firstNumber = 1;
    bool m_ended = false;
    bool m_held = false; // a press step left a button down
    QPointer<QWindow> m_pressWindow; // ...in this window, at this point
    QPoint m_pressAt;
    QPoint m_pressGlobal;
    bool m_signalled = false;
    static constexpr int kSignalEndSeconds = 60;
    QTimer m_stepTimer;
    static constexpr int kInnerLoopPollMs = 250;
    // For each step under way, outermost first: the modal window and the popup up as it began,
    // and how deep in event loops it began.
    struct StepStart {
        QPointer<QWidget> modal;
        QPointer<QWidget> popup;
        int loopLevel = 0;
    };
    static StepStart stepStartNow();
    QList<StepStart> m_loopWindowsAtStart;
    std::mt19937 m_answers;
    // Per document: the project when nothing was left to undo, at that change count, and the
    // modification date of the package last compared with the document.
    struct Seen {
        QByteArray baseline;
        std::uint64_t baselineChangeCount = ~std::uint64_t(0);
        std::weak_ptr<platform::UndoManager> baselineUndo;
        QDateTime savedDate;
        bool seenWithoutPackage = false; // a new document, before its first save
    };
    QHash<const ZLDocument*, Seen> m_seen;
    // The popover up before a pointer step, and where that step pressed (global).
    QPointer<QWidget> m_popupBefore;
    QPoint m_globalPress;
    bool m_pressOutsidePopup = false;
    bool m_popupClosed = false; // ...and whether it was hidden since
    class Watchdog;
    std::unique_ptr<Watchdog> m_watchdog;
    // What the process that may follow in the same folders checks (relaunch).
    std::unique_ptr<SessionRecords> m_records;
    std::unique_ptr<RelaunchCheck> m_relaunchCheck;
    QString m_chosenSavePath; // where the step's Save As was answered to save
    // The project as each save under way began, by document; and the saves ended since the last
    // step, with that project: once the step ends, their documents are unedited unless they
    // changed after the save began.
    QHash<const ZLDocument*, QByteArray> m_saveBegunWith;
    std::vector<std::pair<std::weak_ptr<ZLDocument>, QByteArray>> m_savesEnded;
    PendingKill m_kill;
};

} // namespace sessionfuzz
