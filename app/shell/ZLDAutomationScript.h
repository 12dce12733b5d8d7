#pragma once
// A test hook: when the environment variable ZALTRO_AUTOMATION_SCRIPT names a file at launch,
// its lines are run one after another on the event loop, driving the first document window
// through its own commands as a user would. Each line is written to the console as
// "automation: <line>" before it runs. Lines:
//   folder PATH          folder panels from now on answer PATH at once
//   command SELECTOR     triggers the window's command ("exportHTML", "exportGeneratedCode:")
//   movie ANIMATION      presses the Mov button of that animation in the open export sheet
//   open PATH            opens the project package at PATH into a window
//   animation NAME       selects the animation of that name ("-": none, setup mode)
//   playhead MS          moves the playhead to MS milliseconds
//   select NAME          selects the element of that name
//   snippet NAME         opens the code snippet window of the element of that name, as its
//                        timeline row's export button does (the script waits while it is up)
//   grab PATH            writes the canvas editor's pixels to PATH (PNG) and the canvas's
//                        rectangle in them to PATH.json ("x", "y", "width", "height")
//   close                closes the window's document without a question
//   wait-file PATH       waits until PATH exists
//   quit                 quits the application
// A line that cannot run (unknown, no window, a wait that times out after 60 s) writes
// "automation failed: <line>" and quits with status 1. A script that cannot be read (missing,
// not a regular file, over kMaximumScriptSize) writes "automation failed: cannot read <path>"
// and does not start.
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

class ZLDAutomationScript : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kEnvironmentVariable = "ZALTRO_AUTOMATION_SCRIPT";
    // Larger files, and anything but a regular file, are refused unread.
    static constexpr qint64 kMaximumScriptSize = 1024 * 1024;

    // Starts the script named by the environment when there is one; answers whether it did.
    static bool startFromEnvironment(QObject* parent);

    ZLDAutomationScript(QStringList lines, QObject* parent);

private:
    void step();
    bool run(const QString& line);
    void fail(const QString& line);

    QStringList m_lines;
    QTimer m_timer;
    int m_waitedSteps = 0;
    bool m_finished = false; // quit or failed: no line runs any more
};
