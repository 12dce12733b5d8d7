// Saving at the limit of open files: a package of IMAGES (2,000 by default) images of about 20 KB
// each is read as a document reads it, then renamed, moved, deleted, or saved as another package
// whose original is then deleted. Each time the document saves where the package is now and
// writes a recovery copy elsewhere; every file of both is compared with what the package held.
// Run it under a low limit (prlimit --nofile=1024) to see what a document does with the files it
// cannot hold.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <sys/resource.h>

#include "platform/foundation/Document.h"
#include "platform/foundation/FileWrapper.h"

namespace {

// A document that keeps the tree it read and writes it back with "edited.txt" replaced.
class TreeDocument : public platform::Document {
public:
    std::shared_ptr<platform::FileWrapper> tree;

protected:
    void readFromFileWrapper(const std::shared_ptr<platform::FileWrapper>& wrapper, const QString&) override { tree = wrapper; }
    std::shared_ptr<platform::FileWrapper> fileWrapperOfType(const QString&) override
    {
        if (const auto old = tree->child(QStringLiteral("edited.txt")))
            tree->removeFileWrapper(old);
        tree->addRegularFile("edited", QStringLiteral("edited.txt"));
        return tree;
    }
};

QByteArray imageBytes(int index)
{
    QByteArray bytes(20000 + index % 97, '\0');
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = char((i * 31 + index * 7) & 0xff);
    return bytes;
}

void writePackage(const QString& path, int images)
{
    QDir().mkpath(path + QStringLiteral("/images"));
    for (int i = 0; i < images; ++i) {
        QFile file(QStringLiteral("%1/images/%2.png").arg(path).arg(i));
        if (!file.open(QIODevice::WriteOnly) || file.write(imageBytes(i)) != imageBytes(i).size())
            std::fprintf(stderr, "cannot write %s\n", qPrintable(file.fileName()));
    }
}

// How many images of `package` differ from what was written (missing ones included).
int wrongImages(const QString& package, int images)
{
    int wrong = 0;
    for (int i = 0; i < images; ++i) {
        QFile file(QStringLiteral("%1/images/%2.png").arg(package).arg(i));
        wrong += !file.open(QIODevice::ReadOnly) || file.readAll() != imageBytes(i);
    }
    return wrong;
}

int heldImages(const platform::FileWrapper& tree)
{
    int held = 0;
    for (const auto& [name, image] : tree.child(QStringLiteral("images"))->fileWrappers())
        held += image->heldDescriptor() >= 0;
    return held;
}

double msSince(const QElapsedTimer& timer) { return double(timer.nsecsElapsed()) / 1e6; }

void run(const char* label, int images, int fate)
{
    QTemporaryDir folder;
    const QString root = folder.path();
    const QString package = root + QStringLiteral("/P.zaltro");
    writePackage(package, images);
    TreeDocument document;
    QElapsedTimer timer;
    timer.start();
    document.readFromURL(package, QStringLiteral("t"));
    document.setFileURL(package);
    const double openMs = msSince(timer);
    const int held = heldImages(*document.tree);
    QString next = package;
    if (fate == 0) {
        next = root + QStringLiteral("/Renamed.zaltro");
        QDir().rename(package, next);
    } else if (fate == 1) {
        QDir().mkpath(root + QStringLiteral("/sub"));
        next = root + QStringLiteral("/sub/P.zaltro");
        QDir().rename(package, next);
    } else if (fate == 2) {
        QDir(package).removeRecursively();
    } else {
        next = root + QStringLiteral("/SavedAs.zaltro");
        document.saveToURL(next, QStringLiteral("t"));
        QDir(package).removeRecursively();
    }
    document.followMovedPackage();
    QString failure;
    timer.restart();
    try {
        document.saveToURL(*document.fileURL(), QStringLiteral("t"));
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    }
    const double saveMs = msSince(timer);
    const int wrongSaved = wrongImages(*document.fileURL(), images);
    // The recovery copy, with the package just saved gone too.
    QDir(*document.fileURL()).removeRecursively();
    const QString copy = root + QStringLiteral("/Recovery.zaltro");
    QStringList leftOut;
    timer.restart();
    try {
        document.writeCopyToURL(copy, QStringLiteral("t"), &leftOut);
    } catch (const std::exception& error) {
        failure += QString::fromUtf8(error.what());
    }
    const double copyMs = msSince(timer);
    std::printf("%-32s open %7.1f ms (%4d of %d held)  save at %-15s %7.1f ms, %d wrong  recovery copy %7.1f ms, %d wrong, "
                "%lld left out %s\n",
                label, openMs, held, images, qPrintable(QFileInfo(next).fileName()), saveMs, wrongSaved, copyMs,
                wrongImages(copy, images), qlonglong(leftOut.size()), qPrintable(failure));
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int images = qEnvironmentVariableIsSet("IMAGES") ? qEnvironmentVariableIntValue("IMAGES") : 2000;
    struct rlimit limit {};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    std::printf("limit of open files: %llu\n", static_cast<unsigned long long>(limit.rlim_max));
    const char* labels[] = {"renamed", "moved to another folder", "deleted", "Save As, then the original deleted"};
    for (int fate = 0; fate < 4; ++fate)
        run(labels[fate], images, fate);
    return 0;
}
