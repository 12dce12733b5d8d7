// What holding an open package costs: a package of PACKAGE_MB megabytes (280 by default) in a few
// large files and in 20,000 small ones, read as a document reads it (every file held open) and
// as a plain tree (files read by their path), then deleted while still held. Prints the time to
// read, the memory the process gained, the descriptors it holds, and that every file still reads
// whole after the deletion (the disk space stays taken until the document lets go).
#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <functional>

#include "platform/foundation/FileWrapper.h"

namespace {

long residentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').front().toLong();
    }
    return -1;
}

int openDescriptors() { return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System).size()); }

void writePackage(const QString& path, int files, qint64 totalBytes)
{
    QDir().mkpath(path + QStringLiteral("/images"));
    const QByteArray chunk(int(totalBytes / files), 'z');
    for (int i = 0; i < files; ++i) {
        QFile file(QStringLiteral("%1/images/%2.png").arg(path).arg(i));
        if (!file.open(QIODevice::WriteOnly) || file.write(chunk) != chunk.size())
            std::fprintf(stderr, "cannot write %s\n", qPrintable(file.fileName()));
    }
}

void forEachFile(const platform::FileWrapper& tree, const std::function<void(const platform::FileWrapper&)>& visit)
{
    for (const auto& [name, child] : tree.fileWrappers()) {
        if (child->isDirectory())
            forEachFile(*child, visit);
        else
            visit(*child);
    }
}

void measure(const char* label, int files, qint64 totalBytes, bool held)
{
    QTemporaryDir folder;
    const QString package = folder.filePath(QStringLiteral("Big.zaltro"));
    writePackage(package, files, totalBytes);
    const long memoryBefore = residentKiB();
    const int descriptorsBefore = openDescriptors();
    QElapsedTimer timer;
    timer.start();
    const auto tree = held ? platform::FileWrapper::readHeldFromPath(package) : platform::FileWrapper::readFromPath(package);
    const double readMs = double(timer.nsecsElapsed()) / 1e6;
    const long memoryAfter = residentKiB();
    const int descriptorsAfter = openDescriptors();
    QDir(package).removeRecursively();
    qint64 readable = 0;
    QByteArray buffer;
    forEachFile(*tree, [&](const platform::FileWrapper& file) {
        try {
            readable += file.regularFileContents(buffer).size();
        } catch (const std::exception&) {
        }
    });
    std::printf("%-6s %-22s read %8.1f ms   memory +%6ld KiB (%.1f bytes per file)   descriptors +%5d   "
                "after deletion %6.1f of %.1f MB readable\n",
                held ? "held" : "plain", label, readMs, memoryAfter - memoryBefore,
                double(memoryAfter - memoryBefore) * 1024.0 / files, descriptorsAfter - descriptorsBefore,
                double(readable) / 1e6, double(totalBytes) / 1e6);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const qint64 megabytes = qEnvironmentVariableIsSet("PACKAGE_MB") ? qEnvironmentVariableIntValue("PACKAGE_MB") : 280;
    const qint64 total = megabytes * 1000 * 1000;
    for (const bool held : {false, true}) {
        measure("280 files of 1 MB", 280, total, held);
        measure("20,000 files of 14 KB", 20000, total, held);
    }
    return 0;
}
