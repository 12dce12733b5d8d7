// Starting the automation script named by the environment: what cannot be read as a script is
// refused at once with a console line, whatever the path names.
#include "app/shell/ZLDAutomationScript.h"

#include "platform/foundation/Console.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>

namespace {

using testsupport::writeFile;

// The environment variable set for the life of the value, as it was afterwards.
struct ScriptVariable {
    // The old value is read in the initializers, before the body overwrites the variable.
    explicit ScriptVariable(const QString& path)
        : m_old(qgetenv(ZLDAutomationScript::kEnvironmentVariable))
        , m_wasSet(qEnvironmentVariableIsSet(ZLDAutomationScript::kEnvironmentVariable))
    {
        qputenv(ZLDAutomationScript::kEnvironmentVariable, QFile::encodeName(path));
    }
    ~ScriptVariable()
    {
        // qgetenv gives an empty array both for an unset variable and for one set to nothing, so
        // the flag decides whether to put a value back or to remove the variable.
        if (m_wasSet)
            qputenv(ZLDAutomationScript::kEnvironmentVariable, m_old);
        else
            qunsetenv(ZLDAutomationScript::kEnvironmentVariable);
    }
    QByteArray m_old;
    bool m_wasSet;
};

TEST(ZLDAutomationScriptTest, OnlyARegularFileOfScriptSizeStarts)
{
    QTemporaryDir dir;
    const auto at = [&dir](const char* name) { return dir.filePath(QString::fromLatin1(name)); };
    struct Case {
        const char* name;
        // Makes what the path names; answers the path.
        std::function<QString()> make;
        // Drives all three checks in the loop: the result, the number of script children and the
        // console line.
        bool starts;
    };
    // The lambdas run only in the loop and share one folder, so each case uses file names of its
    // own. The pipe has no writer and /dev/zero has no end: a plain blocking open of the first, or
    // reading the second to its end, would hang the test.
    const Case cases[] = {
        {"a script", [&] { writeFile(at("script.txt"), "folder /tmp\nquit\n"); return at("script.txt"); }, true},
        {"an empty file", [&] { writeFile(at("empty.txt"), {}); return at("empty.txt"); }, true},
        {"binary garbage", [&] { writeFile(at("garbage.txt"), QByteArray("\0\xff\xfe\n\x80quit\r\n", 10)); return at("garbage.txt"); }, true},
        {"a link to a script", [&] {
             writeFile(at("target.txt"), "quit\n");
             QFile::link(at("target.txt"), at("link.txt"));
             return at("link.txt");
         }, true},
        {"a missing file", [&] { return at("missing.txt"); }, false},
        {"a directory", [&] { QDir().mkpath(at("folder")); return at("folder"); }, false},
        {"a pipe", [&] { ::mkfifo(QFile::encodeName(at("pipe")).constData(), 0600); return at("pipe"); }, false},
        {"a device", [] { return QStringLiteral("/dev/zero"); }, false},
        {"a file over the size limit", [&] {
             // "quit\n" is 5 bytes, so dividing by 5 and adding one always passes the limit: a
             // limit of 12 would give 3 repeats, 15 bytes.
             writeFile(at("huge.txt"), QByteArray("quit\n").repeated(ZLDAutomationScript::kMaximumScriptSize / 5 + 1));
             return at("huge.txt");
         }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = c.make();
        const ScriptVariable variable(path);
        // Declared after the variable, so it is destroyed first, taking a started script with it
        // before the environment is restored.
        QObject parent;
        const platform::console::Capture console;
        EXPECT_EQ(ZLDAutomationScript::startFromEnvironment(&parent), c.starts);
        EXPECT_EQ(parent.findChildren<ZLDAutomationScript*>().size(), c.starts ? 1 : 0);
        // Checked both ways: a refused path must be named on the console, and a started one must
        // not be reported.
        EXPECT_EQ(console.contains(QStringLiteral("automation failed: cannot read ") + path), !c.starts) << console.lines().join(u'\n').toStdString();
    }
}

} // namespace
