// What an open that leaves out a great deal costs, and what a save of a large sparse canvas
// video reads:
//  - parts: 586,414 missing images and 999,999 keyframes recorded as left out (the read's share);
//  - alert: the open alert built and shown for those parts, timed to the box on the screen;
//  - sparse save: a package holding a 2 GB sparse video saved to a new place, with the bytes read.
// Wall time and the main thread's processor time, the median of several runs.
#include "app/shell/ZLDAlertPresenter.h"
#include "app/shell/ZLDLeftOutAlert.h"
#include "bench/BenchApplication.h"
#include "bench/BenchRuns.h"
#include "kit/model/ZLLeftOutParts.h"
#include "platform/foundation/FileWrapper.h"
#include "platform/foundation/PackageWriter.h"
#include "tests/support/ProcessReads.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int kRuns = 5;
constexpr int kMissingImages = 586'414;
constexpr int kKeyframes = 999'999;

ZLLeftOutParts manyParts()
{
    const ZLLeftOutParts::Reason image{QStringLiteral("1 image is missing from the images folder"),
                                       QStringLiteral("%1 images are missing from the images folder")};
    const ZLLeftOutParts::Reason keyframe{QStringLiteral("1 keyframe was left out: its timeline has another keyframe at the same time"),
                                          QStringLiteral("%1 keyframes were left out: their timelines have another keyframe at the same time")};
    ZLLeftOutParts parts;
    for (int i = 0; i < kMissingImages; ++i)
        parts.add(image, QStringLiteral("The image file \"%1.png\": it is missing from the images folder.").arg(i));
    for (int i = 0; i < kKeyframes; ++i)
        parts.add(keyframe, QStringLiteral("A second opacity keyframe at %1 ms.").arg(i));
    return parts;
}

void report(const char* name, const std::vector<double>& wall, const std::vector<double>& cpu, const QString& extra = {})
{
    std::printf("%-14s wall: median %8.1f ms (min %.1f, max %.1f)   main-thread CPU: median %8.1f ms   %s\n", name, median(wall) * 1e3,
                *std::min_element(wall.begin(), wall.end()) * 1e3, *std::max_element(wall.begin(), wall.end()) * 1e3, median(cpu) * 1e3,
                qPrintable(extra));
}

void measureParts()
{
    std::vector<double> wall, cpu;
    for (int run = 0; run < kRuns; ++run) {
        const double cpuBefore = threadCpuSeconds();
        wall.push_back(timed([] { (void)manyParts(); }));
        cpu.push_back(threadCpuSeconds() - cpuBefore);
    }
    report("parts", wall, cpu, QStringLiteral("(%1 images, %2 keyframes)").arg(kMissingImages).arg(kKeyframes));
}

void measureAlert()
{
    const ZLLeftOutParts parts = manyParts();
    std::vector<double> wall, cpu;
    for (int run = 0; run < kRuns; ++run) {
        QRect frame;
        const double cpuBefore = threadCpuSeconds();
        // From the alert's making to the box on the screen; the box is then answered at once.
        wall.push_back(timed([&] {
            const platform::Alert alert = ZLDLeftOutAlert::alertFor(parts, QStringLiteral("Big.zaltro"));
            QTimer::singleShot(0, [&frame] {
                if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                    frame = box->frameGeometry();
                    box->buttons().front()->click();
                }
            });
            ZLDAlertPresenter::present(alert);
        }));
        cpu.push_back(threadCpuSeconds() - cpuBefore);
        if (run == kRuns - 1)
            report("alert", wall, cpu, QStringLiteral("(box %1 x %2 px)").arg(frame.width()).arg(frame.height()));
    }
}

void measureSparseSave()
{
    QTemporaryDir folder;
    const QString package = folder.filePath(QStringLiteral("Movie.zaltro"));
    QDir().mkpath(package + QStringLiteral("/videos"));
    const int fd = ::open(QFile::encodeName(package + QStringLiteral("/videos/movie.mov")).constData(), O_WRONLY | O_CREAT, 0644);
    if (fd < 0 || ::ftruncate(fd, qint64(2) << 30) != 0 || ::pwrite(fd, "movie", 5, 0) != 5)
        std::printf("sparse save: cannot make the file\n");
    ::close(fd);
    std::vector<double> wall, cpu;
    qint64 read = 0;
    for (int run = 0; run < kRuns; ++run) {
        const auto tree = platform::FileWrapper::readHeldFromPath(package);
        const QString target = folder.filePath(QStringLiteral("Copy %1.zaltro").arg(run));
        const qint64 readBefore = testsupport::bytesReadByProcess();
        const double cpuBefore = threadCpuSeconds();
        wall.push_back(timed([&] { platform::PackageWriter().write(*tree, target); }));
        cpu.push_back(threadCpuSeconds() - cpuBefore);
        read = testsupport::bytesReadByProcess() - readBefore;
        QDir(target).removeRecursively();
    }
    report("sparse save", wall, cpu, QStringLiteral("(2 GiB video; %1 bytes read by the last save)").arg(read));
}

} // namespace

int main(int argc, char** argv)
{
    BenchApplication bench(argc, argv);
    ZLDAlertPresenter::install();
    measureParts();
    measureAlert();
    measureSparseSave();
    return 0;
}
