/*
 * Writes generated sources to disk, has clang and node parse them, and turns what they print into
 * text that names the failing case. The add methods put a case into a numbered folder of one
 * temporary directory and note the paths; the problem methods hand those paths to runTool and put
 * the labels back in place of the folders. Cases have to be added before problems are asked for,
 * as a language with no files answers an empty text, just as a clean run does. The two languages
 * share the case counter and the label map, but keep separate file lists.
 */
#include "tests/kit/codegen/SourceParseCheck.h"

#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonArray>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <memory>

namespace codegentest {

namespace {

// Imports of these classes get no header from addObjectiveC. One written beside the importing file
// would be found before the header in the stubs folder given to clang with -I.
const QStringList stubClasses = {QStringLiteral("QBPPuppetView")};

// Runs the tool once per batch of files, the batches side by side; answers the output of all
// and whether every run exited with 0.
QString runTool(const QString& program, const QStringList& arguments, const QStringList& files, int batches, bool* ok)
{
    std::vector<std::unique_ptr<QProcess>> processes;
    // Rounds up so that no file is left over: 7 files in 3 batches give 3, 3 and 1. Few files can
    // make fewer runs than asked for: 4 files give 2 and 2.
    const qsizetype perBatch = (files.size() + batches - 1) / batches;
    for (qsizetype first = 0; first < files.size(); first += perBatch) {
        auto process = std::make_unique<QProcess>();
        // Compilers report on stderr; merged, those lines arrive through the one readAll below.
        process->setProcessChannelMode(QProcess::MergedChannels);
        // Starting does not wait, so the batches all run before the first wait in the loop below.
        process->start(program, arguments + files.mid(first, perBatch));
        processes.push_back(std::move(process));
    }
    QString output;
    *ok = true;
    for (const auto& process : processes) {
        // A loaded machine can take minutes; the suite's own CTest timeout is the hang guard,
        // so this limit only has to lie below it.
        if (!process->waitForFinished(840000)) {
            process->kill();
            process->waitForFinished();
            output += program + QStringLiteral(" did not finish\n");
            *ok = false;
            continue;
        }
        *ok = *ok && process->exitStatus() == QProcess::NormalExit && process->exitCode() == 0;
        output += QString::fromUtf8(process->readAll());
    }
    return output;
}

} // namespace

SourceParseCheck::SourceParseCheck()
{
    // For a look at the files of a failing check.
    if (qEnvironmentVariableIsSet("ZALTRO_KEEP_PARSE_FILES")) {
        m_dir.setAutoRemove(false);
        qInfo("parse check files in %s", qPrintable(m_dir.path()));
    }
}

// Files written under the same m_cases value share a folder, which lets a quoted import find its
// header. Callers raise the counter first, once per case.
QString SourceParseCheck::writeCase(const QString& label, const QString& name, const QString& text)
{
    const QString folder = m_dir.filePath(QString::number(m_cases));
    QDir().mkpath(folder);
    m_labelByFolder[QString::number(m_cases)] = label;
    const QString path = folder + QLatin1Char('/') + name;
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(text.toUtf8());
    return path;
}

void SourceParseCheck::addObjectiveC(const QString& label, const std::map<QString, QString>& files, bool mac)
{
    ++m_cases;
    // Captures the name without its ending: #import "Foo.h" gives Foo. Imports in angle brackets
    // do not match and get no stub.
    static const QRegularExpression imported(QStringLiteral("#import \"([^\"]+)\\.h\""));
    for (const auto& [name, text] : files) {
        const QString path = writeCase(label, name, text);
        if (name.endsWith(QLatin1String(".m")))
            m_implementations.append(path);
        // A class of the user's (a custom element class) gets a stub header of its own.
        for (auto match = imported.globalMatch(text); match.hasNext();) {
            const QString className = match.next().captured(1);
            // The export's own header must not be overwritten by a stub.
            if (files.count(className + QStringLiteral(".h")) || stubClasses.contains(className))
                continue;
            // The superclass follows the platform, so that inherited view methods resolve under
            // -Werror=objc-method-access.
            const QString stub = mac ? QStringLiteral("@import AppKit;\n@interface %1 : NSView\n@end\n")
                                     : QStringLiteral("@import UIKit;\n@interface %1 : UIView\n@property (strong) UIImage *image;\n@end\n");
            writeCase(label, className + QStringLiteral(".h"), stub.arg(className));
        }
    }
}

void SourceParseCheck::addSwift(const QString& label, const QString& text)
{
    ++m_cases;
    m_swiftFiles.append(writeCase(label, QStringLiteral("page.swift"), text));
}

QString SourceParseCheck::clangMissing()
{
    return QStandardPaths::findExecutable(QStringLiteral("clang")).isEmpty() ? QStringLiteral("clang is not installed")
                                                                              : QString();
}

QString SourceParseCheck::nodeMissing()
{
    if (QStandardPaths::findExecutable(QStringLiteral("node")).isEmpty())
        return QStringLiteral("node is not installed");
    // Having node is not enough: the script also needs the grammar package.
    if (!QFileInfo::exists(testsupport::sourcePath(QStringLiteral("node_modules/tree-sitter-swift/package.json"))))
        return QStringLiteral("node_modules lacks tree-sitter-swift (run scripts/deps)");
    return QString();
}

QString SourceParseCheck::labelled(QString output) const
{
    // Name each case by its label rather than its temporary folder.
    for (const auto& [folder, label] : m_labelByFolder)
        output.replace(m_dir.filePath(folder) + QLatin1Char('/'), QLatin1Char('[') + label + QStringLiteral("] "));
    return output;
}

QString SourceParseCheck::objectiveCProblems() const
{
    if (m_implementations.isEmpty())
        return QString();
    // The three -Werror options turn warnings about unknown methods and mismatched types into
    // errors, which fail the run. The module cache lies in the temporary directory and goes with
    // it. runTool appends the files, so -x comes before them and applies to them.
    QStringList arguments = {QStringLiteral("-fsyntax-only"),
                             QStringLiteral("-x"),
                             QStringLiteral("objective-c"),
                             QStringLiteral("-fobjc-runtime=macosx-10.15"),
                             QStringLiteral("-fobjc-arc"),
                             QStringLiteral("-fblocks"),
                             QStringLiteral("-fmodules"),
                             QStringLiteral("-fmodules-cache-path=") + m_dir.filePath(QStringLiteral("module-cache")),
                             QStringLiteral("-Werror=objc-method-access"),
                             QStringLiteral("-Werror=incompatible-pointer-types"),
                             QStringLiteral("-Werror=int-conversion"),
                             QStringLiteral("-I"),
                             testsupport::sourcePath(QStringLiteral("tests/fixtures/codegen/stubs"))};
    bool ok = false;
    const QString output = runTool(QStringLiteral("clang"), arguments, m_implementations, 3, &ok);
    // Plain warnings are let through: they neither change the exit code nor contain "error:".
    if (ok && !output.contains(QLatin1String("error:")))
        return QString();
    return labelled(output);
}

QString SourceParseCheck::swiftProblems() const
{
    if (m_swiftFiles.isEmpty())
        return QString();
    const QStringList arguments = {testsupport::sourcePath(QStringLiteral("tests/kit/codegen/swift_parse_check.js"))};
    bool ok = false;
    const QString output = runTool(QStringLiteral("node"), arguments, m_swiftFiles, 1, &ok);
    QStringList problems;
    for (const QString& line : output.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QJsonObject report = QJsonDocument::fromJson(line.toUtf8()).object();
        // A line that is not a JSON object, such as a stack trace from node, parses to an empty
        // object and is kept as a problem in its own words.
        if (report.isEmpty()) {
            problems.append(line);
            continue;
        }
        for (const QJsonValue& problem : report.value(QStringLiteral("problems")).toArray())
            problems.append(report.value(QStringLiteral("file")).toString() + QStringLiteral(": ") + problem.toString());
    }
    // Without this, a run that failed and reported nothing would answer an empty text, which means
    // that everything parsed.
    if (!ok && problems.isEmpty())
        problems.append(QStringLiteral("the Swift check failed: ") + output);
    return labelled(problems.join(QLatin1Char('\n')));
}

} // namespace codegentest
