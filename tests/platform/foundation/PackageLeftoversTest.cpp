// Saves killed at every step, in a child process that dies there as a kill leaves it, and the
// sweep that follows: it never deletes the last or the newest copy of a package, puts the newest
// finished save at the package's place, and keeps what it cannot place under a name of its own.
#include "platform/foundation/Alert.h"
#include "platform/foundation/Console.h"
#include "platform/foundation/FileWrapper.h"
#include "platform/foundation/PackageSiblings.h"
#include "platform/foundation/PackageWriter.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <functional>
#include <map>
#include <optional>
#include <sys/wait.h>
#include <unistd.h>

using platform::FileWrapper;
using platform::PackageWriter;
using Step = PackageWriter::Step;

namespace {

std::shared_ptr<FileWrapper> treeSaying(const QByteArray& edited)
{
    auto tree = FileWrapper::makeDirectory();
    tree->addRegularFile(edited, QStringLiteral("edited.txt"));
    auto images = FileWrapper::makeDirectory();
    images->addRegularFile(QByteArray(100000, 'i'), QStringLiteral("big.bin"));
    images->setPreferredFilename(QStringLiteral("images"));
    tree->addFileWrapper(images);
    return tree;
}

struct KilledSave {
    Step step;
    int occurrence = 1;   // the how-many-th time the step comes
    PackageWriter::SwapMethod method = PackageWriter::SwapMethod::Exchange;
    bool onlyCopy = false;
};

// Saves a package saying `edited` at `package` in a child process killed (SIGKILL) the moment
// the save reaches `kill.step`.
void saveKilledAt(const QString& package, const QByteArray& edited, const KilledSave& kill)
{
    const pid_t child = ::fork();
    if (child == 0) {
        PackageWriter writer;
        writer.setSwapMethod(kill.method);
        writer.setHoldsOnlyCopy(kill.onlyCopy);
        int seen = 0;
        writer.setStepHook([&](Step step, const QString&) {
            if (step == kill.step && ++seen == kill.occurrence)
                ::raise(SIGKILL);
            return 0;
        });
        try {
            writer.write(*treeSaying(edited), package);
        } catch (...) {
        }
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the save was not killed at that step";
}

void savePackage(const QString& package, const QByteArray& edited)
{
    PackageWriter().write(*treeSaying(edited), package);
}

// Every alert shown while alive; none is answered.
struct QuietAlerts {
    platform::alerts::Presenter previous =
        platform::alerts::setPresenter([](const platform::Alert&) { return platform::AlertResponse{}; });
    ~QuietAlerts() { platform::alerts::setPresenter(previous); }
};

QStringList hiddenEntriesOf(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).filter(QRegularExpression(QStringLiteral("^\\.")));
}

} // namespace

// A save of an existing package killed at each of its steps, by either swap: after the sweep the
// package at its place says what the newest finished save wrote (the old contents when the kill
// came before the new package was whole), and nothing hidden is left beside it.
TEST(PackageLeftovers, ASaveKilledAtAnyStepLeavesTheNewestFinishedCopyInPlace)
{
    using Method = PackageWriter::SwapMethod;
    struct Case {
        const char* what;
        KilledSave kill;
        const char* expected;
    };
    const Case cases[] = {
        {"creating the new package", {Step::CreateDirectory}, "old"},
        {"writing its first file", {Step::WriteFile}, "old"},
        {"writing its last file (the record)", {Step::WriteFile, 3}, "old"},
        {"syncing the whole new package", {Step::SyncNewPackage}, "new"},
        {"renaming it as finished", {Step::MarkFinished}, "new"},
        {"exchanging it with the old one", {Step::Exchange}, "new"},
        {"removing the old one exchanged aside", {Step::RemoveReplaced}, "new"},
        {"moving the old one aside", {Step::MoveOldAside, 1, Method::RenameAside}, "new"},
        {"moving the new one in", {Step::MoveNewIntoPlace, 1, Method::RenameAside}, "new"},
        {"removing the old one moved aside", {Step::RemoveReplaced, 1, Method::RenameAside}, "new"},
    };
    for (const bool byOpen : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (byOpen ? " (swept at open)" : " (swept at the next save)"));
            QTemporaryDir folder;
            const QString root = QFileInfo(folder.path()).canonicalFilePath();
            const QString package = root + QStringLiteral("/T.zaltro");
            savePackage(package, "old");
            saveKilledAt(package, "new", c.kill);
            const QuietAlerts alerts;
            const platform::console::Capture console;
            if (byOpen) {
                PackageWriter::sweepLeftovers(package);
                EXPECT_EQ(testsupport::readFile(package + QStringLiteral("/edited.txt")), c.expected);
                EXPECT_EQ(testsupport::readFile(package + QStringLiteral("/images/big.bin")), QByteArray(100000, 'i'));
            } else {
                // The next save writes over the newest: its own generation is newer still.
                savePackage(package, "newer");
                EXPECT_EQ(testsupport::readFile(package + QStringLiteral("/edited.txt")), "newer");
            }
            EXPECT_EQ(testsupport::entriesOf(root), QStringList{"T.zaltro"});
            EXPECT_EQ(hiddenEntriesOf(root), QStringList{});
        }
    }
}

// A finished save put in place by the sweep keeps the record its own process wrote: which save's
// package it replaced, and which run of which process wrote it (a forked child is a run of its
// own), so that what that run left elsewhere can be related to it.
TEST(PackageLeftovers, AFinishedSavePutInPlaceNamesTheRunThatWroteIt)
{
    namespace packagesiblings = platform::packagesiblings;
    for (const Step killedAt : {Step::MarkFinished, Step::Exchange}) {
        SCOPED_TRACE(int(killedAt));
        QTemporaryDir folder;
        const QString root = QFileInfo(folder.path()).canonicalFilePath();
        const QString package = root + QStringLiteral("/R.zaltro");
        savePackage(package, "old");
        const std::optional<packagesiblings::SaveRecord> old = packagesiblings::readRecord(package);
        ASSERT_TRUE(old);
        EXPECT_EQ(old->writerRun, packagesiblings::thisProcessRun());
        saveKilledAt(package, "new", {killedAt});
        const QuietAlerts alerts;
        const platform::console::Capture console;
        ASSERT_EQ(PackageWriter::sweepLeftovers(package).restored.size(), 1u);
        ASSERT_EQ(testsupport::readFile(package + QStringLiteral("/edited.txt")), "new");
        const std::optional<packagesiblings::SaveRecord> putBack = packagesiblings::readRecord(package);
        ASSERT_TRUE(putBack);
        EXPECT_EQ(putBack->replacesSave, old->saveId);
        EXPECT_FALSE(putBack->writerRun.isEmpty());
        EXPECT_NE(putBack->writerRun, packagesiblings::thisProcessRun()) << "the killed child's run is this process's";
    }
}

// A first save killed before its package was whole leaves no package and nothing beside it; a
// save whose files exist nowhere else (its package was deleted) keeps what it wrote, visibly,
// and says where.
TEST(PackageLeftovers, AnUnfinishedWriteIsKeptOnlyWhenItMayHoldTheOnlyCopy)
{
    for (const bool onlyCopy : {false, true}) {
        SCOPED_TRACE(onlyCopy ? "only copy" : "first save");
        QTemporaryDir folder;
        const QString root = QFileInfo(folder.path()).canonicalFilePath();
        const QString package = root + QStringLiteral("/K.zaltro");
        saveKilledAt(package, "edits", {Step::WriteFile, 2, PackageWriter::SwapMethod::Exchange, onlyCopy});
        const QuietAlerts alerts;
        const PackageWriter::SweepReport report = PackageWriter::sweepLeftovers(package);
        EXPECT_TRUE(report.restored.empty());
        if (!onlyCopy) {
            EXPECT_EQ(testsupport::entriesOf(root), QStringList{});
            EXPECT_TRUE(report.kept.empty());
            continue;
        }
        ASSERT_EQ(report.kept.size(), 1u);
        const QString kept = root + QStringLiteral("/K (unfinished save).zaltro");
        EXPECT_EQ(report.kept.front().path, kept);
        EXPECT_TRUE(report.restoredText().contains(kept)) << report.restoredText().toStdString();
        EXPECT_EQ(testsupport::readFile(kept + QStringLiteral("/edited.txt")), "edits");
        EXPECT_EQ(testsupport::entriesOf(root), QStringList{"K (unfinished save).zaltro"});
        // A later sweep finds nothing more to do.
        EXPECT_FALSE(PackageWriter::sweepLeftovers(package).tellsAnything());
    }
}

// What is put back when the package is missing is the newest copy the saves recorded, never an
// older one; an old package that a finished save had already replaced is not put back (the user
// moved the new one away) but kept beside, and said so.
TEST(PackageLeftovers, AMissingPackageComesBackOnlyAsItsNewestCopy)
{
    struct Case {
        const char* what;
        KilledSave first;            // a save of "middle" over "old", killed here
        std::optional<KilledSave> second;   // then a save of "new", killed here
        const char* expected;        // at the place once the package was moved away and swept
        const char* keptOlder;       // in "T (older copy).zaltro"
    };
    using Method = PackageWriter::SwapMethod;
    const Case cases[] = {
        {"old package exchanged aside, the new one moved away by the user", {Step::RemoveReplaced}, std::nullopt, nullptr, "old"},
        {"old package moved aside, the new one moved away", {Step::RemoveReplaced, 1, Method::RenameAside}, std::nullopt, nullptr,
         "old"},
        {"a finished save killed before its swap, then a newer one killed before its own", {Step::Exchange}, KilledSave{Step::MoveOldAside, 1, Method::RenameAside},
         "new", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir folder;
        const QString root = QFileInfo(folder.path()).canonicalFilePath();
        const QString package = root + QStringLiteral("/T.zaltro");
        savePackage(package, "old");
        saveKilledAt(package, "middle", c.first);
        if (c.second)
            saveKilledAt(package, "new", *c.second);
        // The user takes the package away (to another folder) before anything sweeps.
        ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/elsewhere")));
        ASSERT_TRUE(QDir().rename(package, root + QStringLiteral("/elsewhere/T.zaltro")));
        const QuietAlerts alerts;
        const PackageWriter::SweepReport report = PackageWriter::sweepLeftovers(package);
        if (c.expected) {
            ASSERT_EQ(report.restored.size(), 1u);
            EXPECT_TRUE(report.restored.front().finishedSave);
            EXPECT_EQ(testsupport::readFile(package + QStringLiteral("/edited.txt")), c.expected);
        } else {
            EXPECT_TRUE(report.restored.empty());
            EXPECT_FALSE(QFileInfo::exists(package)) << "an old package is not put where the user took the new one from";
        }
        if (c.keptOlder) {
            ASSERT_EQ(report.kept.size(), 1u);
            EXPECT_EQ(testsupport::readFile(root + QStringLiteral("/T (older copy).zaltro/edited.txt")), c.keptOlder);
        } else {
            EXPECT_TRUE(report.kept.empty());
        }
        EXPECT_EQ(hiddenEntriesOf(root), QStringList{});
    }
}

// Leftovers name their package whole: a package sharing a long start with a missing one never
// sweeps the missing one's copy, and the missing one comes back under its own whole name, also
// when found from the folder alone; so too for a name whose shown start would end inside a
// character (half of a surrogate pair).
TEST(PackageLeftovers, LeftoversOfPackagesWithTheSameLongStartStayApart)
{
    for (const QString& start : {QString(120, QLatin1Char('n')), QString(59, QLatin1Char('n')) + QString::fromUtf16(u"\U0001F600\U0001F600")}) {
        SCOPED_TRACE(start.toStdString());
        QTemporaryDir folder;
        const QString root = QFileInfo(folder.path()).canonicalFilePath();
        const QString missing = root + u'/' + start + QStringLiteral("X.zaltro");
        const QString other = root + u'/' + start + QStringLiteral("Y.zaltro");
        savePackage(missing, "x old");
        // Killed between the renames of a save that moves the old package aside: nothing at its place.
        saveKilledAt(missing, "x new", {Step::MoveNewIntoPlace, 1, PackageWriter::SwapMethod::RenameAside});
        ASSERT_FALSE(QFileInfo::exists(missing));
        const QuietAlerts alerts;
        savePackage(other, "y");
        PackageWriter::sweepLeftovers(other);
        EXPECT_EQ(hiddenEntriesOf(root).size(), 2) << "the other package's save swept none of the missing one's copies";
        EXPECT_EQ(PackageWriter::packagesWithLeftoversIn(root), QStringList{missing});
        const PackageWriter::SweepReport report = PackageWriter::sweepLeftovers(missing);
        ASSERT_EQ(report.restored.size(), 1u);
        EXPECT_EQ(report.restored.front().package, missing);
        EXPECT_EQ(testsupport::readFile(missing + QStringLiteral("/edited.txt")), "x new");
        EXPECT_EQ(testsupport::readFile(other + QStringLiteral("/edited.txt")), "y");
        EXPECT_EQ(hiddenEntriesOf(root), QStringList{});
    }
}

// A save killed in a folder nobody opens again is found through the journal of saves, swept, and
// its entry is dropped once nothing of it is left.
TEST(PackageLeftovers, TheJournalFindsWhatASaveLeftWhereverItSaved)
{
    QTemporaryDir folder;
    const QString root = QFileInfo(folder.path()).canonicalFilePath();
    const QString journal = root + QStringLiteral("/journal");
    PackageWriter::setJournalFolder(journal);
    const auto forget = qScopeGuard([] { PackageWriter::setJournalFolder({}); });
    const QString package = root + QStringLiteral("/out/K2.zaltro");
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/out")));
    savePackage(root + QStringLiteral("/out/Done.zaltro"), "done");
    EXPECT_EQ(testsupport::entriesOf(journal), QStringList{}) << "a save that ended leaves no entry";
    saveKilledAt(package, "partial", {Step::WriteFile, 2});
    EXPECT_EQ(PackageWriter::packagesOfInterruptedSaves(), QStringList{package});
    PackageWriter::sweepLeftovers(package);
    PackageWriter::forgetSweptSaves();
    EXPECT_EQ(testsupport::entriesOf(root + QStringLiteral("/out")), QStringList{"Done.zaltro"});
    EXPECT_EQ(PackageWriter::packagesOfInterruptedSaves(), QStringList{});
    EXPECT_EQ(testsupport::entriesOf(journal), QStringList{});
}

namespace {

// What each package in `folder`, hidden or not, says ("edited.txt"), by name.
std::map<QString, QByteArray> packagesIn(const QString& folder)
{
    std::map<QString, QByteArray> found;
    for (const QString& entry : testsupport::entriesOf(folder))
        if (entry.startsWith(u'.') || entry.endsWith(QStringLiteral(".zaltro")))
            found[entry] = testsupport::readFile(folder + u'/' + entry + QStringLiteral("/edited.txt"));
    return found;
}

// Every text the packages (and partial writes) in `folder` hold, however they are named, sorted.
std::vector<QByteArray> contentsIn(const QString& folder)
{
    std::vector<QByteArray> contents;
    for (const auto& [entry, edited] : packagesIn(folder))
        contents.push_back(edited);
    std::sort(contents.begin(), contents.end());
    return contents;
}

} // namespace

// What saves of an earlier version left (named without a hash of the package's name, holding no
// record) after a kill at each of their steps, or a package moved away since: nothing any of it
// holds is deleted. A missing package is put back from it; what cannot be put at the place is
// kept beside the package under a visible name; and where two whole copies could each be the
// newer, the user is told it is not known which.
TEST(PackageLeftovers, LeftoversOfAnEarlierVersionAreNeverDeleted)
{
    struct Leave {
        const char* role;
        const char* edited;
        bool whole;   // a whole package, else the first file of one
    };
    struct Case {
        const char* what;
        const char* atPlace;   // the package at the place, nullptr when missing
        std::vector<Leave> left;   // in the order they got their names
        std::map<QString, QByteArray> expected;
        bool newestUnknown;
    };
    const QString kept = QStringLiteral("T (unfinished save).zaltro");
    const QString saved = QStringLiteral("T (saved copy).zaltro");
    const QString older = QStringLiteral("T (older copy).zaltro");
    const QString place = QStringLiteral("T.zaltro");
    const Case cases[] = {
        {"killed writing", "old", {{"saving", "partial", false}}, {{place, "old"}, {kept, "partial"}}, false},
        {"killed syncing the whole new package", "old", {{"saving", "new", true}}, {{place, "old"}, {kept, "new"}}, false},
        {"killed before the swap", "old", {{"saved", "new", true}}, {{place, "old"}, {saved, "new"}}, false},
        {"killed after the exchange, before the removal", "new", {{"saved", "old", true}}, {{place, "new"}, {saved, "old"}}, false},
        {"killed between the renames", nullptr, {{"saved", "new", true}, {"replaced", "old", true}}, {{place, "new"}, {older, "old"}}, true},
        {"killed after the renames, before the removal", "new", {{"replaced", "old", true}}, {{place, "new"}, {older, "old"}}, false},
        {"first save killed writing", nullptr, {{"saving", "partial", false}}, {{kept, "partial"}}, false},
        {"first save killed syncing", nullptr, {{"saving", "new", true}}, {{kept, "new"}}, false},
        {"first save killed before moving in", nullptr, {{"saved", "new", true}}, {{place, "new"}}, false},
        {"old package aside, the new one moved away", nullptr, {{"replaced", "old", true}}, {{place, "old"}}, false},
        {"an older saved copy and a newer one aside", nullptr, {{"saved", "older", true}, {"replaced", "newer", true}},
         {{place, "older"}, {older, "newer"}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir folder;
        const QString root = QFileInfo(folder.path()).canonicalFilePath();
        const QString package = root + u'/' + place;
        if (c.atPlace) {
            ASSERT_TRUE(QDir().mkpath(package + QStringLiteral("/images")));
            testsupport::writeFile(package + QStringLiteral("/edited.txt"), c.atPlace);
        }
        const QString gone = QString::number(testsupport::goneProcess());
        int save = 0;
        for (const Leave& leave : c.left) {
            const QString sibling = QStringLiteral("%1/.T.zaltro.%2-%3-%4").arg(root, QString::fromLatin1(leave.role), gone).arg(++save, 8, 10, QLatin1Char('0'));
            ASSERT_TRUE(QDir().mkpath(sibling + QStringLiteral("/images")));
            testsupport::writeFile(sibling + QStringLiteral("/edited.txt"), leave.edited);
            if (leave.whole)
                testsupport::writeFile(sibling + QStringLiteral("/images/big.bin"), QByteArray(1000, 'i'));
        }
        const std::vector<QByteArray> before = contentsIn(root);
        const QuietAlerts alerts;
        const platform::console::Capture console;
        const PackageWriter::SweepReport report = PackageWriter::sweepLeftovers(package);
        EXPECT_EQ(contentsIn(root), before) << "something a leftover held was deleted";
        EXPECT_EQ(packagesIn(root), c.expected);
        EXPECT_EQ(hiddenEntriesOf(root), QStringList{});
        EXPECT_EQ(report.kept.size(), c.expected.size() - c.expected.count(place));
        const bool told = report.restoredText().contains(QStringLiteral("is not known"));
        EXPECT_EQ(told, c.newestUnknown) << report.restoredText().toStdString();
        // A second sweep finds nothing more to do.
        EXPECT_FALSE(PackageWriter::sweepLeftovers(package).tellsAnything());
    }
}

// A save killed after its new package was finished, before it went in; then, before any sweep,
// another package is put at the place (a backup copied back, a copy from another machine) or
// over the package that save had put in. The sweep relates copies only by what their saves
// recorded: the package at the place is replaced only by a newer save of that very package, and
// a leftover it cannot relate to what is there is kept beside it, visibly, never deleted.
TEST(PackageLeftovers, APackagePutAtThePlaceLaterIsReplacedOnlyByANewerSaveOfItsOwn)
{
    struct Case {
        const char* what;
        Step killedAt;
        // Puts something at the place once the save was killed; `root` is the folder.
        std::function<void(const QString& root, const QString& package)> putAtPlace;
        std::map<QString, QByteArray> expected;
    };
    const auto moveIn = [](const QString& from, const QString& package) {
        ASSERT_TRUE(QDir(package).removeRecursively());
        ASSERT_TRUE(QDir().rename(from, package));
    };
    const auto savedElsewhere = [](const QString& root, const QByteArray& edited, int times) {
        EXPECT_TRUE(QDir().mkpath(root + QStringLiteral("/elsewhere")));
        for (int save = 0; save < times; ++save)
            savePackage(root + QStringLiteral("/elsewhere/T.zaltro"), edited);
        return root + QStringLiteral("/elsewhere/T.zaltro");
    };
    const Case cases[] = {
        {"a package without a save record put at the place", Step::Exchange,
         [&](const QString& root, const QString& package) {
             const QString backup = root + QStringLiteral("/backup");
             ASSERT_TRUE(QDir().mkpath(backup));
             testsupport::writeFile(backup + QStringLiteral("/edited.txt"), "backup");
             moveIn(backup, package);
         },
         {{"T.zaltro", "backup"}, {"T (saved copy).zaltro", "new"}, {"first.zaltro", "first"}}},
        {"a copy from another machine, of the generation the save replaced", Step::MarkFinished,
         [&](const QString& root, const QString& package) { moveIn(savedElsewhere(root, "other", 2), package); },
         {{"T.zaltro", "other"}, {"T (saved copy).zaltro", "new"}, {"first.zaltro", "first"}}},
        {"a backup of an earlier state of the same project", Step::Exchange,
         [&](const QString& root, const QString& package) { moveIn(root + QStringLiteral("/first.zaltro"), package); },
         {{"T.zaltro", "first"}, {"T (saved copy).zaltro", "new"}}},
        {"a newer copy from elsewhere over the package the save had put in", Step::RemoveReplaced,
         [&](const QString& root, const QString& package) { moveIn(savedElsewhere(root, "other", 5), package); },
         {{"T.zaltro", "other"}, {"T (older copy).zaltro", "old"}, {"first.zaltro", "first"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir folder;
        const QString root = QFileInfo(folder.path()).canonicalFilePath();
        const QString package = root + QStringLiteral("/T.zaltro");
        // The project's own earlier state, kept by the user as a copy of the package.
        savePackage(package, "first");
        ASSERT_EQ(QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-a"), package, root + QStringLiteral("/first.zaltro")}), 0);
        savePackage(package, "old");
        saveKilledAt(package, "new", {c.killedAt});
        c.putAtPlace(root, package);
        const QuietAlerts alerts;
        const platform::console::Capture console;
        const PackageWriter::SweepReport report = PackageWriter::sweepLeftovers(package);
        EXPECT_TRUE(report.restored.empty()) << "the package at the place was replaced";
        EXPECT_EQ(packagesIn(root), c.expected) << console.lines().join(u'\n').toStdString();
        EXPECT_EQ(hiddenEntriesOf(root), QStringList{});
        EXPECT_EQ(report.kept.size(), 1u);
        for (const PackageWriter::SweepReport::Kept& kept : report.kept)
            EXPECT_TRUE(report.restoredText().contains(kept.path)) << report.restoredText().toStdString();
    }
}
