// The real executable under a virtual display: it opens a package named on its command line
// into a window, exports it through the window's own commands when an automation script drives
// it, and quits with status 0 and no sanitizer report.
#include "app/shell/SamplesPlistReader.h"
#include "kit/assets/ImageSet.h"
#include "kit/assets/ImageSetManager.h"
#include "kit/document/ZLDocument.h"
#include "kit/model/ZLAnimationsManager.h"
#include "kit/model/ZLCanvasElement.h"
#include "kit/model/ZLElementKeyframes.h"
#include "kit/model/ZLImageElement.h"
#include "kit/model/ZLProject.h"
#include "kit/model/ZLTextElement.h"
#include "kit/timelines/ZLAnimation.h"
#include "platform/foundation/Console.h"
#include "platform/foundation/FileWrapper.h"
#include "platform/foundation/PackageWriter.h"
#include "tests/kit/export/HTMLExportFixtures.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <unistd.h>

namespace {

QString executablePath()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../app/zaltro"));
}

struct ProgramRun {
    QString output;
    QString errors;
    QProcess::ExitStatus exitStatus = QProcess::CrashExit;
    int exitCode = -1;
};

// A virtual display of its own: Xvfb picks a free display number itself and writes it to its
// standard output once clients can connect, so tests running side by side never share or race
// for a display (a wrapper that picks the number first and starts the server later can hand two
// tests the same one). It never resets: by default an X server starts over each time its last
// client leaves, and a client connecting meanwhile is refused; the window-waiting loop below is
// such a last client while the program is still starting, and a program refused its display
// aborts.
class VirtualDisplay {
public:
    VirtualDisplay()
    {
        server_.setProcessChannelMode(QProcess::SeparateChannels);
        server_.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                               QStringLiteral("0"), QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"),
                                               QStringLiteral("tcp"), QStringLiteral("-noreset")});
        if (!server_.waitForStarted(10000))
            return;
        QByteArray line;
        while (!line.contains('\n') && server_.state() == QProcess::Running && server_.waitForReadyRead(30000))
            line += server_.readAllStandardOutput();
        bool ok = false;
        const int number = line.trimmed().toInt(&ok);
        if (ok)
            name_ = QStringLiteral(":%1").arg(number);
    }
    ~VirtualDisplay()
    {
        server_.terminate();
        if (!server_.waitForFinished(10000)) {
            server_.kill();
            server_.waitForFinished();
        }
    }
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    // ":N", or empty when the server did not start.
    QString name() const { return name_; }
    QString errors() { return QString::fromUtf8(server_.readAllStandardError()); }

private:
    QProcess server_;
    QString name_;
};

// Runs `script` (sh, with the executable as $1 and the package as $2) on a virtual display of its
// own, with the settings in `folder` and `environment` added.
ProgramRun runUnderVirtualDisplay(const QTemporaryDir& folder, const QString& script, const QString& package,
                           const QMap<QString, QString>& extraEnvironment, int timeoutMs)
{
    ProgramRun run;
    VirtualDisplay display;
    if (display.name().isEmpty()) {
        ADD_FAILURE() << "the virtual display did not start: " << display.errors().toStdString();
        return run;
    }
    // The display's D-Bus client library keeps one buffer to the end, the font configuration
    // library keeps patterns it made while the window's text fields were laid out, and the web
    // engine of the code snippet window keeps allocations of its own threads; none is ours to
    // report.
    const QString suppressions = QDir(folder.path()).filePath(QStringLiteral("lsan.supp"));
    {
        QFile file(suppressions);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("leak:libdbus-1.so\nleak:libfontconfig.so\nleak:libQt6WebEngineCore.so\n");
    }
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("DISPLAY"), display.name());
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.remove(QStringLiteral("XAUTHORITY"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), QDir(folder.path()).filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), QDir(folder.path()).filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), QDir(folder.path()).filePath(QStringLiteral("cache")));
    environment.insert(QStringLiteral("TMPDIR"), QDir(folder.path()).filePath(QStringLiteral("tmp")));
    QDir(folder.path()).mkpath(QStringLiteral("tmp"));
    environment.insert(QStringLiteral("LSAN_OPTIONS"), QStringLiteral("suppressions=") + suppressions);
    for (auto it = extraEnvironment.begin(); it != extraEnvironment.end(); ++it)
        environment.insert(it.key(), it.value());
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral("sh"), {QStringLiteral("-c"), script, QStringLiteral("sh"),
                                         QFileInfo(executablePath()).absoluteFilePath(), package});
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        ADD_FAILURE() << "the program did not finish";
    }
    run.output = QString::fromUtf8(process.readAllStandardOutput());
    run.errors = QString::fromUtf8(process.readAllStandardError());
    run.exitStatus = process.exitStatus();
    run.exitCode = process.exitCode();
    return run;
}

void expectCleanExit(const ProgramRun& run)
{
    EXPECT_EQ(run.exitStatus, QProcess::NormalExit);
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString() << run.errors.toStdString();
    EXPECT_FALSE(run.errors.contains(QStringLiteral("ERROR: AddressSanitizer"))) << run.errors.toStdString();
    EXPECT_FALSE(run.errors.contains(QStringLiteral("LeakSanitizer"))) << run.errors.toStdString();
    EXPECT_FALSE(run.errors.contains(QStringLiteral("runtime error:"))) << run.errors.toStdString();
}

bool canRun()
{
    return QFileInfo(executablePath()).isExecutable() && !QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty()
        && !QStandardPaths::findExecutable(QStringLiteral("xwininfo")).isEmpty();
}

// Copies the package folder `from` to `to` (the sample in the source tree stays untouched).
bool copyPackage(const QString& from, const QString& to)
{
    QProcess copy;
    copy.start(QStringLiteral("cp"), {QStringLiteral("-R"), from, to});
    return copy.waitForFinished(10000) && copy.exitCode() == 0;
}

// Runs the X client `program` with `arguments` on `display`; its standard output, or nothing when it
// failed.
std::optional<QString> runClient(const QString& display, const QString& program, const QStringList& arguments)
{
    QProcess client;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), display);
    environment.remove(QStringLiteral("XAUTHORITY"));
    client.setProcessEnvironment(environment);
    client.start(program, arguments);
    if (!client.waitForFinished(10000) || client.exitStatus() != QProcess::NormalExit || client.exitCode() != 0)
        return std::nullopt;
    return QString::fromUtf8(client.readAllStandardOutput());
}

} // namespace

namespace {

// An empty project saved as `name`.zaltro in `folder`; its path.
QString writeEndToEndPackage(const QTemporaryDir& folder, const QString& name)
{
    const auto project = ZLProject::newProjectForDocument(nullptr);
    {
        const platform::console::Capture quiet;
        project->updateDocFileWrapper();
    }
    const QString package = QDir(folder.path()).filePath(name + QStringLiteral(".zaltro"));
    platform::PackageWriter().write(*project->fileWrapper(), package);
    return package;
}

void writeAutomationScript(const QString& path, const QByteArray& lines)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(lines);
}

// The shell lines that wait (up to 30 s) until a top-level window titled `title` is up (a window
// of at least 100 pixels: the toolkit keeps a 1×1 one titled by the application), then send
// SIGTERM to $pid and wait (up to 30 s) for the program to end: "STILL-RUNNING" when it did not
// (it is killed then), "STATUS=<n>" with its exit status.
QString terminateOnceWindowIsUp(const QString& title)
{
    return QStringLiteral(
               "for i in $(seq 1 600); do\n"
               "  if xwininfo -root -tree 2>/dev/null | grep '\"%1\"' | grep -q ' [0-9][0-9][0-9]*x[0-9][0-9][0-9]*+'; then\n"
               "    echo WINDOW-SHOWN; break\n"
               "  fi\n"
               "  kill -0 $pid 2>/dev/null || break\n"
               "  sleep 0.05\n"
               "done\n"
               "kill -TERM $pid\n"
               "for i in $(seq 1 600); do kill -0 $pid 2>/dev/null || break; sleep 0.05; done\n"
               "if kill -0 $pid 2>/dev/null; then echo STILL-RUNNING; kill -KILL $pid; fi\n"
               "wait $pid; echo STATUS=$?\n")
        .arg(title);
}

QByteArray canvasOf(const QString& package)
{
    QFile canvas(QDir(package).filePath(QStringLiteral("canvas.json")));
    return canvas.open(QIODevice::ReadOnly) ? canvas.readAll() : QByteArray();
}

} // namespace

TEST(ZaltroExecutable, OpensAPackageIntoAWindowAndQuitsCleanly)
{
    ASSERT_TRUE(QFileInfo(executablePath()).isExecutable()) << executablePath().toStdString();
    if (!canRun()) {
        GTEST_SKIP() << "Xvfb or xwininfo is not installed";
    }

    QTemporaryDir folder;
    const auto project = ZLProject::newProjectForDocument(nullptr);
    project->canvas()->setSize(QSizeF(640, 480));
    {
        const platform::console::Capture quiet;
        project->updateDocFileWrapper();
    }
    const QString package = QDir(folder.path()).filePath(QStringLiteral("EndToEnd.zaltro"));
    platform::PackageWriter().write(*project->fileWrapper(), package);

    // Waits for a top-level window titled by the project, then asks the program to terminate; stops
    // waiting at once when the program has gone.
    const QString script = QStringLiteral(
        "\"$1\" \"$2\" & pid=$!\n"
        "for i in $(seq 1 600); do\n"
        "  if xwininfo -root -tree 2>/dev/null | grep -q '\"EndToEnd\"'; then echo WINDOW-SHOWN; break; fi\n"
        "  kill -0 $pid 2>/dev/null || break\n"
        "  sleep 0.05\n"
        "done\n"
        "kill -TERM $pid\n"
        "wait $pid\n");
    const ProgramRun run = runUnderVirtualDisplay(folder, script, package, {}, 60000);
    EXPECT_TRUE(run.output.contains(QStringLiteral("WINDOW-SHOWN"))) << run.output.toStdString() << run.errors.toStdString();
    expectCleanExit(run);
}

// Without a runtime folder, and where the user's own lock folder of the temporary folder cannot
// be used (open to others), an instance keeps its locks in a fresh folder of its own: it removes
// it as it ends, and its launch removes the one an ended instance left.
TEST(ZaltroExecutable, AnInstancesFreshLockFolderGoesWithIt)
{
    ASSERT_TRUE(QFileInfo(executablePath()).isExecutable()) << executablePath().toStdString();
    if (!canRun()) {
        GTEST_SKIP() << "Xvfb or xwininfo is not installed";
    }
    QTemporaryDir folder;
    const QString package = writeEndToEndPackage(folder, QStringLiteral("Locked"));
    const QDir temporary(QDir(folder.path()).filePath(QStringLiteral("tmp")));
    const QString fixed = QStringLiteral("Zaltro-Open-%1").arg(::geteuid());
    const QString leftBehind = fixed + QStringLiteral("-999999999-aB3dE9");
    ASSERT_TRUE(temporary.mkpath(fixed));
    ASSERT_TRUE(QFile::setPermissions(temporary.filePath(fixed), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                                                      | QFileDevice::ReadOther | QFileDevice::ExeOther));
    ASSERT_TRUE(temporary.mkpath(leftBehind));
    const QString script = QStringLiteral(
        "\"$1\" \"$2\" & pid=$!\n"
        "for i in $(seq 1 600); do\n"
        "  if xwininfo -root -tree 2>/dev/null | grep -q '\"Locked\"'; then echo WINDOW-SHOWN; break; fi\n"
        "  kill -0 $pid 2>/dev/null || break\n"
        "  sleep 0.05\n"
        "done\n"
        // The lock is taken once the window's document is recorded as open, a moment after it shows.
        "for i in $(seq 1 600); do\n"
        "  held=no; for lock in \"$TMPDIR\"/Zaltro-Open-*-$pid-*/*.lock; do [ -f \"$lock\" ] && held=yes; done\n"
        "  if [ $held = yes ]; then echo LOCK-HELD; break; fi\n"
        "  kill -0 $pid 2>/dev/null || break\n"
        "  sleep 0.05\n"
        "done\n"
        "kill -TERM $pid\n"
        "wait $pid\n");
    const ProgramRun run = runUnderVirtualDisplay(folder, script, package, {{QStringLiteral("XDG_RUNTIME_DIR"), QString()}}, 60000);
    EXPECT_TRUE(run.output.contains(QStringLiteral("WINDOW-SHOWN"))) << run.output.toStdString() << run.errors.toStdString();
    EXPECT_TRUE(run.output.contains(QStringLiteral("LOCK-HELD"))) << "the project's lock was in the instance's own folder";
    expectCleanExit(run);
    EXPECT_EQ(temporary.entryList({QStringLiteral("Zaltro-Open-*")}, QDir::AllEntries | QDir::Hidden | QDir::System).join(u' ').toStdString(),
              fixed.toStdString());
}

// A logout or Ctrl+C asks no question: the program keeps the unsaved edit in a recovery copy in its
// data folder, leaves the package itself as it was, and exits cleanly.
TEST(ZaltroExecutable, TerminatedWithUnsavedChangesItKeepsThemInARecoveryCopy)
{
    ASSERT_TRUE(QFileInfo(executablePath()).isExecutable()) << executablePath().toStdString();
    if (!canRun()) {
        GTEST_SKIP() << "Xvfb or xwininfo is not installed";
    }

    QTemporaryDir folder;
    const QString package = writeEndToEndPackage(folder, QStringLiteral("Edited"));
    const QByteArray canvasBefore = canvasOf(package);
    const QString scriptPath = QDir(folder.path()).filePath(QStringLiteral("automation.txt"));
    {
        QFile file(scriptPath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("command addTextElement:\ncommand zoomIn:\n");
    }
    // The second command is written out once the first (the edit) has run; then the signal comes.
    const QString script = QStringLiteral(
        "\"$1\" \"$2\" > \"$2.out\" & pid=$!\n"
        "for i in $(seq 1 600); do\n"
        "  grep -q 'automation: command zoomIn:' \"$2.out\" 2>/dev/null && break\n"
        "  kill -0 $pid 2>/dev/null || break\n"
        "  sleep 0.05\n"
        "done\n"
        "kill -TERM $pid\n"
        "wait $pid\n"
        "cat \"$2.out\"\n");
    const ProgramRun run = runUnderVirtualDisplay(folder, script, package,
                                                  {{QStringLiteral("ZALTRO_AUTOMATION_SCRIPT"), scriptPath}}, 60000);
    EXPECT_TRUE(run.output.contains(QStringLiteral("Kept the unsaved changes of Edited"))) << run.output.toStdString()
                                                                                       << run.errors.toStdString();
    expectCleanExit(run);

    QStringList copies;
    QDirIterator it(QDir(folder.path()).filePath(QStringLiteral("data")), {QStringLiteral("Edited.zaltro")}, QDir::Dirs,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        copies << it.next();
    ASSERT_EQ(copies.size(), 1) << run.output.toStdString();
    EXPECT_TRUE(copies.front().contains(QStringLiteral("/Recovery/")));
    QFile copiedCanvas(QDir(copies.front()).filePath(QStringLiteral("canvas.json")));
    ASSERT_TRUE(copiedCanvas.open(QIODevice::ReadOnly));
    EXPECT_NE(copiedCanvas.readAll(), canvasBefore) << "the copy holds the added text";
    QFile canvas(QDir(package).filePath(QStringLiteral("canvas.json")));
    ASSERT_TRUE(canvas.open(QIODevice::ReadOnly));
    EXPECT_EQ(canvas.readAll(), canvasBefore) << "the package itself is untouched";
}


// A signal while "Do you want to save the changes…" is up: the question ends unanswered, which is
// Cancel; the edit goes to a recovery copy and the package is not saved.
TEST(ZaltroExecutable, ASignalWhileTheCloseQuestionIsUpKeepsACopyAndSavesNothing)
{
    ASSERT_TRUE(QFileInfo(executablePath()).isExecutable()) << executablePath().toStdString();
    if (!canRun()) {
        GTEST_SKIP() << "Xvfb or xwininfo is not installed";
    }
    QTemporaryDir folder;
    const QString package = writeEndToEndPackage(folder, QStringLiteral("Asked"));
    const QByteArray canvasBefore = canvasOf(package);
    const QString scriptPath = QDir(folder.path()).filePath(QStringLiteral("automation.txt"));
    writeAutomationScript(scriptPath, "command addTextElement:\ncommand performClose:\n");
    // The question is a message box titled by the application; it comes up in the same step that
    // writes the line of the close command.
    const QString script = QStringLiteral("\"$1\" \"$2\" > \"$2.out\" & pid=$!\n"
                                          "for i in $(seq 1 600); do\n"
                                          "  grep -q 'automation: command performClose:' \"$2.out\" 2>/dev/null && break\n"
                                          "  kill -0 $pid 2>/dev/null || break\n"
                                          "  sleep 0.05\n"
                                          "done\n")
        + terminateOnceWindowIsUp(QStringLiteral("Zaltro")) + QStringLiteral("cat \"$2.out\"\n");
    const ProgramRun run = runUnderVirtualDisplay(folder, script, package,
                                                  {{QStringLiteral("ZALTRO_AUTOMATION_SCRIPT"), scriptPath}}, 90000);
    EXPECT_TRUE(run.output.contains(QStringLiteral("WINDOW-SHOWN"))) << run.output.toStdString() << run.errors.toStdString();
    EXPECT_FALSE(run.output.contains(QStringLiteral("STILL-RUNNING"))) << run.output.toStdString();
    EXPECT_TRUE(run.output.contains(QStringLiteral("STATUS=0"))) << run.output.toStdString() << run.errors.toStdString();
    EXPECT_TRUE(run.output.contains(QStringLiteral("Kept the unsaved changes of Asked"))) << run.output.toStdString();
    expectCleanExit(run);
    EXPECT_EQ(canvasOf(package), canvasBefore) << "the package is not saved";
}

// A signal during the launch question "Zaltro Kept Unsaved Changes" ends the application (the
// launch runs before the event loop, where a plain quit would be lost); the copies stay for the
// next launch.
TEST(ZaltroExecutable, ASignalDuringTheLaunchQuestionEndsTheApplication)
{
    ASSERT_TRUE(QFileInfo(executablePath()).isExecutable()) << executablePath().toStdString();
    if (!canRun()) {
        GTEST_SKIP() << "Xvfb or xwininfo is not installed";
    }
    QTemporaryDir folder;
    const QString copyFolder = QDir(folder.path()).filePath(QStringLiteral("data/Zaltro/Zaltro/Recovery/20260101-120000-1-1"));
    ASSERT_TRUE(QDir().mkpath(copyFolder));
    QTemporaryDir projects;
    const QString original = writeEndToEndPackage(projects, QStringLiteral("Kept"));
    ASSERT_TRUE(copyPackage(original, QDir(copyFolder).filePath(QStringLiteral("Kept.zaltro"))));
    // Every copy holds its record from the moment its folder is made; one without is half removed.
    testsupport::writeFile(QDir(copyFolder).filePath(QStringLiteral("origin.json")), "{}");
    const QString script = QStringLiteral("\"$1\" & pid=$!\n") + terminateOnceWindowIsUp(QStringLiteral("Zaltro"));
    const ProgramRun run = runUnderVirtualDisplay(folder, script, QString(), {}, 90000);
    EXPECT_TRUE(run.output.contains(QStringLiteral("WINDOW-SHOWN"))) << run.output.toStdString() << run.errors.toStdString();
    EXPECT_FALSE(run.output.contains(QStringLiteral("STILL-RUNNING"))) << "the signal was not swallowed";
    EXPECT_TRUE(run.output.contains(QStringLiteral("STATUS=0"))) << run.output.toStdString() << run.errors.toStdString();
    expectCleanExit(run);
    EXPECT_TRUE(QFileInfo(QDir(copyFolder).filePath(QStringLiteral("Kept.zaltro/canvas.json"))).isFile())
        << "neither opened nor discarded: offered again at the next launch";
}

// Run as root (a container), the code snippet window starts its web engine without the sandbox
// the engine refuses as root, instead of ending the application.
TEST(ZaltroExecutable, TheCodeSnippetWindowRunsAsRoot)
{
    ASSERT_TRUE(QFileInfo(executablePath()).isExecutable()) << executablePath().toStdString();
    if (!canRun()) {
        GTEST_SKIP() << "Xvfb or xwininfo is not installed";
    }
    if (::geteuid() != 0) {
        GTEST_SKIP() << "not running as root";
    }
    QTemporaryDir folder;
    const QString package = writeEndToEndPackage(folder, QStringLiteral("Snippet"));
    const QString scriptPath = QDir(folder.path()).filePath(QStringLiteral("automation.txt"));
    writeAutomationScript(scriptPath, "command addTextElement:\nsnippet Text Element\n");
    // Once the window is up, waits until the engine runs a page process of the program's own (one
    // its zygote process forked).
    const QString script = QStringLiteral(
                               "\"$1\" \"$2\" > \"$2.out\" 2>&1 & pid=$!\n"
                               "for i in $(seq 1 600); do\n"
                               "  xwininfo -root -tree 2>/dev/null | grep -q '\"Code Snippet\"' && break\n"
                               "  kill -0 $pid 2>/dev/null || break\n"
                               "  sleep 0.05\n"
                               "done\n"
                               "for i in $(seq 1 600); do\n"
                               "  ps -eo pid=,ppid=,args= | awk -v root=$pid '{ parent[$1] = $2; args[$1] = $0 }\n"
                               "    END { for (p in args) if (args[p] ~ /QtWebEngineProcess/ && args[parent[p]] ~ /QtWebEngineProcess/) {\n"
                               "      for (q = parent[p]; q > 1; q = parent[q]) if (q == root) { print \"PAGE-PROCESS\"; exit } } }'"
                               " | grep -q PAGE-PROCESS && { echo PAGE-PROCESS; break; }\n"
                               "  kill -0 $pid 2>/dev/null || break\n"
                               "  sleep 0.05\n"
                               "done\n")
        + terminateOnceWindowIsUp(QStringLiteral("Code Snippet")) + QStringLiteral("cat \"$2.out\"\n");
    // The web engine library itself frees an object of its own with the wrong size when its page
    // process ends (at exit), and the graphics driver it loads leaves allocations of a library
    // gone by then: those reports are theirs, not the program's, and this run is about the engine
    // starting at all.
    const QString sanitizer = qEnvironmentVariable("ASAN_OPTIONS") + QStringLiteral(":new_delete_type_mismatch=0:detect_leaks=0");
    const ProgramRun run = runUnderVirtualDisplay(folder, script, package,
                                                  {{QStringLiteral("ZALTRO_AUTOMATION_SCRIPT"), scriptPath},
                                                   {QStringLiteral("ASAN_OPTIONS"), sanitizer}},
                                                  180000);
    EXPECT_TRUE(run.output.contains(QStringLiteral("PAGE-PROCESS"))) << run.output.toStdString() << run.errors.toStdString();
    EXPECT_TRUE(run.output.contains(QStringLiteral("STATUS=0"))) << run.output.toStdString() << run.errors.toStdString();
    EXPECT_FALSE(run.output.contains(QStringLiteral("could not"))) << run.output.toStdString();
}

// On one CPU, a termination signal in the middle of a movie export still keeps the unsaved edit in
// a recovery copy and ends the program cleanly: the export never holds up the main thread.
TEST(ZaltroExecutable, TerminatedDuringAMovieExportOnOneCPUItKeepsTheChangesAndEnds)
{
    ASSERT_TRUE(QFileInfo(executablePath()).isExecutable()) << executablePath().toStdString();
    if (!canRun() || QStandardPaths::findExecutable(QStringLiteral("taskset")).isEmpty()) {
        GTEST_SKIP() << "Xvfb, xwininfo or taskset is not installed";
    }

    QTemporaryDir folder;
    const QString package = QDir(folder.path()).filePath(QStringLiteral("Bouncing Ball.zaltro"));
    ASSERT_TRUE(copyPackage(testsupport::sourcePath(QStringLiteral("resources/samples/Bouncing Ball.zaltro")), package));
    const QString movies = QDir(folder.path()).filePath(QStringLiteral("movies"));
    ASSERT_TRUE(QDir().mkpath(movies));
    const QString scriptPath = QDir(folder.path()).filePath(QStringLiteral("automation.txt"));
    {
        QFile file(scriptPath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral("command addTextElement:\n"
                                  "folder %1\n"
                                  "command exportGeneratedCode:\n"
                                  "movie Bounce\n")
                       .arg(movies)
                       .toUtf8());
    }
    // The signal comes a moment after the export started, on the first CPU alone.
    const QString script = QStringLiteral(
        "taskset -c 0 \"$1\" \"$2\" > \"$2.out\" & pid=$!\n"
        "for i in $(seq 1 1200); do\n"
        "  grep -q 'automation: movie Bounce' \"$2.out\" 2>/dev/null && break\n"
        "  kill -0 $pid 2>/dev/null || break\n"
        "  sleep 0.05\n"
        "done\n"
        "sleep 0.3\n"
        "kill -TERM $pid\n"
        "wait $pid\n"
        "cat \"$2.out\"\n");
    const ProgramRun run = runUnderVirtualDisplay(folder, script, package,
                                                  {{QStringLiteral("ZALTRO_AUTOMATION_SCRIPT"), scriptPath}}, 120000);
    EXPECT_TRUE(run.output.contains(QStringLiteral("automation: movie Bounce"))) << run.output.toStdString();
    EXPECT_TRUE(run.output.contains(QStringLiteral("Kept the unsaved changes of Bouncing Ball")))
        << run.output.toStdString() << run.errors.toStdString();
    expectCleanExit(run);
}

// The display a program starts on must not start over between two clients: a server that resets
// when its last client leaves refuses whoever connects during the reset, and a window-waiting loop
// is often that last client while the program is still starting. A property set on the root
// window by one client is still there for the next one only when the server kept its state.
TEST(ZaltroExecutable, ItsVirtualDisplayKeepsItsStateWhenTheLastClientLeaves)
{
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty() || QStandardPaths::findExecutable(QStringLiteral("xprop")).isEmpty()) {
        GTEST_SKIP() << "Xvfb or xprop is not installed";
    }
    VirtualDisplay display;
    ASSERT_FALSE(display.name().isEmpty()) << display.errors().toStdString();
    const QString xprop = QStringLiteral("xprop");
    ASSERT_TRUE(runClient(display.name(), xprop,
                          {QStringLiteral("-root"), QStringLiteral("-f"), QStringLiteral("ZALTRO_TEST_MARK"), QStringLiteral("8s"),
                           QStringLiteral("-set"), QStringLiteral("ZALTRO_TEST_MARK"), QStringLiteral("kept")}));
    const std::optional<QString> read = runClient(display.name(), xprop, {QStringLiteral("-root"), QStringLiteral("ZALTRO_TEST_MARK")});
    ASSERT_TRUE(read) << "the second client was refused";
    EXPECT_TRUE(read->contains(QStringLiteral("\"kept\""))) << read->toStdString();
}

TEST(ZaltroExecutable, ExportsASampleAsAPageAndAMovieThroughTheWindowsCommands)
{
    ASSERT_TRUE(QFileInfo(executablePath()).isExecutable()) << executablePath().toStdString();
    if (!canRun()) {
        GTEST_SKIP() << "Xvfb or xwininfo is not installed";
    }

    QTemporaryDir folder;
    const QString package = QDir(folder.path()).filePath(QStringLiteral("Bouncing Ball.zaltro"));
    ASSERT_TRUE(copyPackage(testsupport::sourcePath(QStringLiteral("resources/samples/Bouncing Ball.zaltro")), package));
    const QString page = QDir(folder.path()).filePath(QStringLiteral("page"));
    const QString movies = QDir(folder.path()).filePath(QStringLiteral("movies"));
    ASSERT_TRUE(QDir().mkpath(page) && QDir().mkpath(movies));
    const QString movie = QDir(movies).filePath(QStringLiteral("Bounce.mov"));

    const QString scriptPath = QDir(folder.path()).filePath(QStringLiteral("automation.txt"));
    {
        QFile file(scriptPath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral("folder %1\n"
                                  "command exportHTML\n"
                                  "wait-file %1/index.html\n"
                                  "folder %2\n"
                                  "command exportGeneratedCode:\n"
                                  "movie Bounce\n"
                                  "wait-file %3\n"
                                  "quit\n")
                       .arg(page, movies, movie)
                       .toUtf8());
    }
    const ProgramRun run = runUnderVirtualDisplay(folder, QStringLiteral("\"$1\" \"$2\""), package,
                                           {{QStringLiteral("ZALTRO_AUTOMATION_SCRIPT"), scriptPath}}, 120000);
    EXPECT_FALSE(run.output.contains(QStringLiteral("automation failed"))) << run.output.toStdString();
    EXPECT_TRUE(run.output.contains(QStringLiteral("automation: quit"))) << run.output.toStdString() << run.errors.toStdString();
    expectCleanExit(run);

    // The movie, as ffprobe reads it: a video stream of the canvas's size with a duration.
    QProcess probe;
    probe.start(QStringLiteral("ffprobe"), {"-v", "error", "-select_streams", "v:0", "-show_entries",
                                            "stream=codec_type,width,height:format=duration", "-of", "csv=p=0", movie});
    ASSERT_TRUE(probe.waitForFinished(30000));
    const QStringList probed = QString::fromUtf8(probe.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(probed.size(), 2) << probed.join("|").toStdString() << probe.readAllStandardError().toStdString();
    EXPECT_EQ(probed[0].trimmed(), QStringLiteral("video,800,600"));
    EXPECT_GT(probed[1].trimmed().toDouble(), 0.0);

    // The page, in chromium: it loads without a script error and draws the canvas.
    const QString jobs = QDir(folder.path()).filePath(QStringLiteral("jobs.json"));
    const QString frames = QDir(folder.path()).filePath(QStringLiteral("frame"));
    {
        QFile file(jobs);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral("[{\"folder\": \"%1\", \"times\": [0, 0.5], \"output\": \"%2\"}]").arg(page, frames).toUtf8());
    }
    QString log;
    ASSERT_EQ(htmltest::runNode({QStringLiteral("tests/kit/export/render_pages.mjs"), jobs}, &log), 0) << log.toStdString();
    const QImage first(frames + QStringLiteral("0.png"));
    ASSERT_FALSE(first.isNull());
    EXPECT_EQ(first.size(), QSize(800, 600));
}

namespace {

// The colour an element is filled with: a text's colour, or the mean of an image's opaque pixels
// (the samples draw flat shapes).
std::optional<QColor> sampleFillColourOf(const ZLProject& project, const ZLElement& element)
{
    if (const auto* text = dynamic_cast<const ZLTextElement*>(&element))
        return text->foregroundColor().toQColor();
    const auto* image = dynamic_cast<const ZLImageElement*>(&element);
    const auto set = image ? project.imageSetManager()->imageSetByIdentifier(image->imageIdentifier()) : nullptr;
    if (!set)
        return std::nullopt;
    const QImage picture = set->cgImage().convertToFormat(QImage::Format_ARGB32);
    double r = 0, g = 0, b = 0;
    int count = 0;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            const QColor c = picture.pixelColor(x, y);
            if (c.alpha() == 255) {
                r += c.red();
                g += c.green();
                b += c.blue();
                ++count;
            }
        }
    }
    if (count == 0)
        return std::nullopt;
    return QColor(int(r / count + 0.5), int(g / count + 0.5), int(b / count + 0.5));
}

bool sameSampleColour(QRgb pixel, const QColor& colour, int tolerance)
{
    return std::abs(qRed(pixel) - colour.red()) <= tolerance && std::abs(qGreen(pixel) - colour.green()) <= tolerance
        && std::abs(qBlue(pixel) - colour.blue()) <= tolerance;
}

struct SampleShot {
    QString path;
    QString sample;
    std::optional<int32_t> timeInMS; // none: setup mode
    QString animation;
};

// Pixels of `colour` inside and outside `canvas` (grown by a pixel for anti-aliased edges).
std::pair<int, int> countSampleColour(const QImage& picture, const QRectF& canvas, const QColor& colour, int tolerance)
{
    const QRectF inside = canvas.adjusted(-1, -1, 1, 1);
    int in = 0, out = 0;
    for (int y = 0; y < picture.height(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
        for (int x = 0; x < picture.width(); ++x) {
            if (!sameSampleColour(line[x], colour, tolerance))
                continue;
            (inside.contains(QPointF(x + 0.5, y + 0.5)) ? in : out) += 1;
        }
    }
    return {in, out};
}

} // namespace

// Every bundled sample, opened in the real window: at setup and at several times of each
// animation, every element that is opaque then shows on the canvas, nothing of any element lies
// outside the canvas, and the canvas shows its background colour. One program start for all.
TEST(ZaltroExecutable, EverySampleShowsEachElementInsideTheCanvas)
{
    ASSERT_TRUE(QFileInfo(executablePath()).isExecutable()) << executablePath().toStdString();
    if (!canRun()) {
        GTEST_SKIP() << "Xvfb or xwininfo is not installed";
    }

    QTemporaryDir folder;
    const QList<QVariantMap> samples = SamplesPlistReader::readFile(testsupport::sourcePath(QStringLiteral("resources/Samples.plist")));
    ASSERT_GE(samples.size(), 2);
    QStringList script;
    std::vector<SampleShot> shots;
    std::map<QString, std::shared_ptr<ZLDocument>> documents;
    for (const QVariantMap& sample : samples) {
        const QString title = sample.value(QStringLiteral("Title")).toString();
        const QString package = QDir(folder.path()).filePath(QFileInfo(sample.value(QStringLiteral("Project")).toString()).fileName());
        ASSERT_TRUE(copyPackage(testsupport::sourcePath(QStringLiteral("resources/")) + sample.value(QStringLiteral("Project")).toString(),
                                package));
        auto document = ZLDocument::create();
        {
            const platform::console::Capture quiet;
            document->readFromURL(package, QStringLiteral("package"));
        }
        documents[title] = document;
        const auto animations = document->project()->animationsManager()->allAnimations();
        ASSERT_FALSE(animations.empty()) << title.toStdString();
        // The copy was saved with its first animation selected: it opens in animate mode.
        {
            QFile user(QDir(package).filePath(QStringLiteral("user.json")));
            ASSERT_TRUE(user.open(QIODevice::ReadOnly));
            QJsonObject preferences = QJsonDocument::fromJson(user.readAll()).object();
            user.close();
            preferences.insert(QStringLiteral("selectedAnimationIdentifier"), animations.front()->identifier());
            ASSERT_TRUE(user.open(QIODevice::WriteOnly | QIODevice::Truncate));
            user.write(QJsonDocument(preferences).toJson());
        }
        script << QStringLiteral("open ") + package;
        const auto grab = [&](const QString& animation, std::optional<int32_t> time) {
            const QString path = QDir(folder.path()).filePath(QStringLiteral("shot%1.png").arg(shots.size()));
            script << QStringLiteral("grab ") + path;
            shots.push_back({path, title, time, animation});
        };
        grab(animations.front()->name(), 0);
        script << QStringLiteral("animation -");
        grab(QString(), std::nullopt);
        for (const auto& animation : animations) {
            script << QStringLiteral("animation ") + animation->name();
            const int32_t duration = std::max(animation->durationInMS(), 1);
            for (const int32_t time : {0, duration / 4, duration / 2, duration * 3 / 4, duration}) {
                script << QStringLiteral("playhead %1").arg(time);
                grab(animation->name(), time);
            }
        }
        script << QStringLiteral("close");
    }
    script << QStringLiteral("quit");
    const QString scriptPath = QDir(folder.path()).filePath(QStringLiteral("automation.txt"));
    {
        QFile file(scriptPath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(script.join(QLatin1Char('\n')).toUtf8() + "\n");
    }
    const ProgramRun run = runUnderVirtualDisplay(folder, QStringLiteral("\"$1\""), QString(),
                                                  {{QStringLiteral("ZALTRO_AUTOMATION_SCRIPT"), scriptPath}}, 120000);
    EXPECT_FALSE(run.output.contains(QStringLiteral("automation failed"))) << run.output.toStdString();
    EXPECT_TRUE(run.output.contains(QStringLiteral("automation: quit"))) << run.output.toStdString() << run.errors.toStdString();
    EXPECT_FALSE(run.errors.contains(QStringLiteral("QObject::connect"))) << run.errors.toStdString();
    expectCleanExit(run);

    constexpr int kTolerance = 8;
    for (const SampleShot& shot : shots) {
        const std::string label = (shot.sample + QStringLiteral(" ") + shot.animation + QStringLiteral(" @ ")
                                   + (shot.timeInMS ? QString::number(*shot.timeInMS) : QStringLiteral("setup")))
                                      .toStdString();
        const QImage picture = QImage(shot.path).convertToFormat(QImage::Format_ARGB32);
        ASSERT_FALSE(picture.isNull()) << label;
        QFile record(shot.path + QStringLiteral(".json"));
        ASSERT_TRUE(record.open(QIODevice::ReadOnly)) << label;
        const QJsonObject json = QJsonDocument::fromJson(record.readAll()).object();
        const QRectF canvas(json.value("x").toDouble(), json.value("y").toDouble(), json.value("width").toDouble(),
                            json.value("height").toDouble());
        ASSERT_GT(canvas.width(), 50.0) << label;

        const auto& document = documents[shot.sample];
        const auto project = document->project();
        if (const auto background = project->canvas()->backgroundColor()) {
            const auto [in, out] = countSampleColour(picture, canvas, background->toQColor(), kTolerance);
            EXPECT_GT(in, int(canvas.width() * canvas.height() * 0.2)) << label << ": the canvas shows its background colour";
        }
        for (const auto& element : project->canvas()->elementAndAllDescendants()) {
            if (element->isCanvas())
                continue;
            const std::optional<QColor> colour = sampleFillColourOf(*project, *element);
            ASSERT_TRUE(colour) << label << " " << element->name().toStdString();
            // Read with the animation of the shot selected, as the window shows it.
            const auto animation = [&]() -> std::shared_ptr<ZLAnimation> {
                for (const auto& a : project->animationsManager()->allAnimations())
                    if (a->name() == shot.animation)
                        return a;
                return nullptr;
            }();
            project->animationsManager()->setSelectedAnimation(animation);
            const double opacity = shot.timeInMS ? ZLElementKeyframes::opacityAtTimeInMS(*element, *shot.timeInMS) : element->opacity();
            const auto [in, out] = countSampleColour(picture, canvas, *colour, kTolerance);
            EXPECT_EQ(out, 0) << label << " " << element->name().toStdString() << ": drawn outside the canvas";
            if (opacity >= 0.95 && !element->hidden()) {
                EXPECT_GE(in, 20) << label << " " << element->name().toStdString() << ": not visible";
            }
        }
        project->animationsManager()->setSelectedAnimation(nullptr);
    }
    for (auto& [title, document] : documents)
        document->close();
}
