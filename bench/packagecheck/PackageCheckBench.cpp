// What guarding a large package costs and how long saving it anew takes: the concurrent-change
// check (the fingerprint of every entry at any depth) of a package of PACKAGE_FILES files
// (20,000 by default) in a few folders and of TOP_FOLDERS top-level folders of one file each
// (3,000 by default), and a save of a held package of SAVE_FILES images
// (2,000 by default) after the package was deleted, so that every file is written again.
// Prints the median of several runs.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <vector>

#include "platform/foundation/Document.h"
#include "platform/foundation/FileWrapper.h"
#include "platform/foundation/PackageWriter.h"

namespace {

class BenchDocument : public platform::Document {
public:
    using Document::packageFingerprint;
    std::shared_ptr<platform::FileWrapper> tree;

protected:
    void readFromFileWrapper(const std::shared_ptr<platform::FileWrapper>& wrapper, const QString&) override { tree = wrapper; }
    std::shared_ptr<platform::FileWrapper> fileWrapperOfType(const QString&) override { return tree; }
};

int countFromEnvironment(const char* name, int fallback)
{
    const char* value = std::getenv(name);
    return value && std::atoi(value) > 0 ? std::atoi(value) : fallback;
}

void writePackage(const QString& path, int files, int bytesPerFile,
                  const QStringList& folders = {QStringLiteral("images"), QStringLiteral("animations"), QStringLiteral("QuickLook/sub")})
{
    for (const QString& folder : folders)
        QDir().mkpath(path + u'/' + folder);
    const QByteArray contents(bytesPerFile, 'z');
    for (int i = 0; i < files; ++i) {
        QFile file(QStringLiteral("%1/%2/%3.png").arg(path, folders[i % folders.size()]).arg(i));
        if (!file.open(QIODevice::WriteOnly) || file.write(contents) != contents.size())
            std::fprintf(stderr, "cannot write %s\n", qPrintable(file.fileName()));
    }
}

// The CPU time this thread used (user and system): on a loaded machine, closer to what the work
// costs than the wall clock.
qint64 threadCpuNs()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

double medianMs(std::vector<qint64> ns)
{
    std::sort(ns.begin(), ns.end());
    return double(ns[ns.size() / 2]) / 1e6;
}

// `files` files in a few folders, or each in a top-level folder of its own when `folderEach`.
void measureFingerprint(int files, bool folderEach)
{
    QTemporaryDir folder;
    const QString package = folder.filePath(QStringLiteral("Big.zaltro"));
    QStringList folders;
    for (int i = 0; folderEach && i < files; ++i)
        folders.append(QStringLiteral("f%1").arg(i));
    if (folderEach)
        writePackage(package, files, 16, folders);
    else
        writePackage(package, files, 16);
    std::vector<qint64> runs;
    std::vector<qint64> cpu;
    for (int run = 0; run < 9; ++run) {
        QElapsedTimer timer;
        timer.start();
        const qint64 cpuBefore = threadCpuNs();
        const QByteArray fingerprint = BenchDocument::packageFingerprint(package);
        runs.push_back(timer.nsecsElapsed());
        cpu.push_back(threadCpuNs() - cpuBefore);
        if (fingerprint.isEmpty())
            std::fprintf(stderr, "no fingerprint\n");
    }
    std::printf("concurrent-change check, %d files%s: %.1f ms, %.1f ms of CPU (median of %zu)\n", files,
                folderEach ? " each in a top-level folder of its own" : "", medianMs(runs), medianMs(cpu), runs.size());
}

// The time `save` takes on a document of a held package of `files` images that was then deleted.
qint64 timeSaveOfDeletedPackage(int files, const std::function<void(BenchDocument&, const QString&)>& save)
{
    QTemporaryDir folder;
    const QString package = folder.filePath(QStringLiteral("Images.zaltro"));
    writePackage(package, files, 60000);
    BenchDocument document;
    document.readFromURL(package, QStringLiteral("t"));
    QDir(package).removeRecursively();
    QElapsedTimer timer;
    timer.start();
    save(document, package);
    return timer.nsecsElapsed();
}

void measureSaveOfDeletedPackage(int files)
{
    std::vector<qint64> runs;
    std::vector<qint64> writes;
    for (int run = 0; run < 3; ++run) {
        writes.push_back(timeSaveOfDeletedPackage(files, [](BenchDocument& document, const QString& package) {
            platform::PackageWriter().write(*document.tree, package);
        }));
        runs.push_back(timeSaveOfDeletedPackage(files, [](BenchDocument& document, const QString& package) {
            document.saveToURL(package, QStringLiteral("t"));
        }));
    }
    std::printf("save of a deleted package of %d images of 60 kB (every file written again): package write %.0f ms, "
                "whole save %.0f ms (median of %zu)\n",
                files, medianMs(writes), medianMs(runs), runs.size());
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    measureFingerprint(countFromEnvironment("PACKAGE_FILES", 20000), false);
    measureFingerprint(countFromEnvironment("TOP_FOLDERS", 3000), true);
    measureSaveOfDeletedPackage(countFromEnvironment("SAVE_FILES", 2000));
    return 0;
}
