// A save that writes every file of a large package anew keeps the main thread turning: its
// windows paint while the files are written on a job thread, and a save that takes longer than
// a second shows how far it got.
#include "app/shell/ZLDSaveProgress.h"

#include "platform/foundation/FileWrapper.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProgressDialog>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

using platform::FileWrapper;

namespace {

// A document whose tree is its package as read, held: a save writes every file again when the
// package is gone.
class ManyFilesDocument : public platform::Document {
public:
    std::shared_ptr<FileWrapper> tree;

protected:
    void readFromFileWrapper(const std::shared_ptr<FileWrapper>& wrapper, const QString&) override { tree = wrapper; }
    std::shared_ptr<FileWrapper> fileWrapperOfType(const QString&) override { return tree; }
};

// The longest time the main thread went without running a 10 ms timer while `work` ran.
qint64 longestMainThreadStall(const std::function<void()>& work)
{
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0;
    qint64 longest = 0;
    QTimer tick;
    tick.setInterval(10);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        longest = std::max(longest, clock.elapsed() - last);
        last = clock.elapsed();
    });
    tick.start();
    work();
    return std::max(longest, clock.elapsed() - last);
}

struct InstalledSaveProgress {
    InstalledSaveProgress() { ZLDSaveProgress::install(); }
    ~InstalledSaveProgress() { platform::Document::setWriteRunner({}); }
};

} // namespace

TEST(ZLDSaveProgress, ASaveWritingEveryFileKeepsTheMainThreadTurning)
{
    const InstalledSaveProgress installed;
    QTemporaryDir folder;
    const QString package = QFileInfo(folder.path()).canonicalFilePath() + QStringLiteral("/Many.zaltro");
    ASSERT_TRUE(QDir().mkpath(package + QStringLiteral("/images")));
    constexpr int files = 2000;
    for (int i = 0; i < files; ++i)
        testsupport::writeFile(package + QStringLiteral("/images/%1.png").arg(i), QByteArray(1024, char('a' + i % 26)));
    ManyFilesDocument document;
    document.readFromURL(package, QStringLiteral("t"));
    // The document's window, up as in the application: the panel is not the process's first
    // widget, whose style and fonts load once.
    QProgressDialog window;
    window.show();
    testsupport::pumpEvents();
    // Deleted while open: the save copies every file from the document's held descriptors.
    ASSERT_TRUE(QDir(package).removeRecursively());
    QElapsedTimer save;
    save.start();
    const qint64 stall = longestMainThreadStall([&] { document.saveToURL(package, QStringLiteral("t")); });
    RecordProperty("saveMs", int(save.elapsed()));
    RecordProperty("longestStallMs", int(stall));
    EXPECT_LT(stall, 200) << "the main thread stood still for " << stall << " ms";
    EXPECT_EQ(QDir(package + QStringLiteral("/images")).entryList(QDir::Files).size(), files);
    EXPECT_EQ(testsupport::readFile(package + QStringLiteral("/images/1999.png")), QByteArray(1024, char('a' + 1999 % 26)));
}

TEST(ZLDSaveProgress, ALongSaveShowsItsProgressAndAFailureReachesTheCaller)
{
    QProgressDialog* seen = nullptr;
    qint64 shownAfter = -1;
    QElapsedTimer clock;
    clock.start();
    QTimer look;
    look.setInterval(20);
    QObject::connect(&look, &QTimer::timeout, [&] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* dialog = qobject_cast<QProgressDialog*>(widget); dialog && dialog->isVisible() && !seen) {
                seen = dialog;
                shownAfter = clock.elapsed();
                EXPECT_TRUE(dialog->labelText().contains(QStringLiteral("of 10 files"))) << dialog->labelText().toStdString();
            }
        }
    });
    look.start();
    const auto slowWrite = [](const platform::PackageWriter::ProgressHandler& progress) {
        for (int i = 1; i <= 10; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
            progress(std::min(i, 9), 10);
        }
        throw std::runtime_error("the disk is full");
    };
    EXPECT_THROW(ZLDSaveProgress::run(slowWrite), std::runtime_error);
    look.stop();
    EXPECT_NE(seen, nullptr) << "no progress panel during a save of 1.5 s";
    EXPECT_GE(shownAfter, ZLDSaveProgress::progressDelayMs);
    testsupport::pumpEvents();
    for (QWidget* widget : QApplication::topLevelWidgets())
        EXPECT_FALSE(qobject_cast<QProgressDialog*>(widget) && widget->isVisible()) << "the panel goes with the save";

    // A quick save shows none.
    seen = nullptr;
    look.start();
    ZLDSaveProgress::run([](const platform::PackageWriter::ProgressHandler& progress) { progress(1, 1); });
    look.stop();
    EXPECT_EQ(seen, nullptr);
}
