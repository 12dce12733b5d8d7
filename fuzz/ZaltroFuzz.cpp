// A mutation driver for the readers of outside input. It feeds mutated copies of seed files to
// one reader in-process for a number of seconds; the input being read is always on disk under
// the work folder ("current" or "current.zaltro"), so when a sanitizer stops the process the
// input that did it is kept. A read that takes longer than the watchdog allows aborts too.
//
//   zaltro_fuzz TARGET SECONDS WORKDIR SEED...
//   targets: package (seeds are package folders), element (element keyed archives), legacy
//   (legacy element and timeline archives), pasteboard (element pasteboard data), image, video
#include "app/ui/support/ZLElementPasteboard.h"
#include "kit/document/ZLDocument.h"
#include "kit/document/ZLProjectModelUpdate.h"
#include "kit/document/legacy/LegacyArchives.h"
#include "kit/document/legacy/MockAnimation.h"
#include "kit/document/legacy/MockZLElement.h"
#include "kit/model/ZLCanvasElement.h"
#include "kit/model/ZLElementArchive.h"
#include "kit/model/ZLProject.h"
#include "platform/av/AudioDecoder.h"
#include "platform/av/MediaAsset.h"
#include "platform/av/VideoFrameReader.h"
#include "platform/graphics/TextBlendingTables.h"
#include "platform/foundation/FileWrapper.h"
#include "platform/foundation/KeyedUnarchiver.h"
#include "platform/foundation/PackageWriter.h"
#include "platform/graphics/ImageCodecs.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QJsonArray>
#include <QJsonObject>
#include <plist/plist.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <random>
#include <thread>

namespace {

// Picks a seed, changes it at random, writes the result to the work folder and hands it to one
// reader, over and over until the time is up. An exception derived from std::exception counts as a
// refusal and the run goes on; what stops it is a crash, a sanitizer, the watchdog thread or a
// package that reading has changed on disk. The random choices come from this one generator, used
// on the main thread alone. It is seeded differently in each process, so a run cannot be repeated
// from its arguments: the input kept on disk is what the replay mode takes.
std::mt19937_64 rng{std::random_device{}()};
bool verbose = false;
// Where a package that was read is saved again; never the package being read.
QString savedPackagePath;

// Gives a number from 0 to n - 1, so below(8) is 0 to 7. For n = 0 it gives 0, which spares
// callers a division by zero but is no valid index: they check for emptiness before they index
// with it.
size_t below(size_t n) { return n == 0 ? 0 : size_t(rng() % n); }

// A file that cannot be opened reads as empty. treeHash relies on this for folders, which add
// their path to the hash but no contents.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Stops the process on failure, since an input that is not on disk could not be kept for a replay.
// The file is closed on return, so a reader that opens the path sees the whole data.
void writeAll(const QString& path, const QByteArray& data)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write %s", qPrintable(path));
    file.write(data);
}

// ---- mutations -------------------------------------------------------------------------

const QList<QByteArray>& hostileTokens()
{
    // Numbers just past the 32-bit and 64-bit limits, texts that are not valid JSON, paths that
    // lead out of a folder, and deep nesting. byteMutation inserts them as raw text at a random
    // place, whatever the format of the data.
    static const QList<QByteArray> tokens = {
        "1e999", "-1e999", "NaN", "-0", "0", "-1", "2147483648", "-2147483649", "4294967296",
        "9223372036854775807", "-9223372036854775808", "18446744073709551616", "1e308", "5e-324",
        "0.5", "true", "null", "[]", "{}", "\"\"", "\"../../../../tmp/escaped\"", "\"/etc/passwd\"",
        "\"..\"", "\".\"", "\"a/b\"", "\"\\u0000\"", "\"\\ud800\"", "[[[[[[[[[[[[[[[[[[[[]]]]]]]]]]]]]]]]]]]]",
        "{\"\":{\"\":{\"\":{}}}}", "\"00000000-0000-0000-0000-000000000000\"", "[1,2]", "[1e999,1e999]",
    };
    return tokens;
}

// Makes one small edit in place, whatever the data holds. The cases that need bytes to work on
// check for them first, so empty data may pass through unchanged. others are the donors for the
// splice in the last case.
void byteMutation(QByteArray& data, const std::vector<QByteArray>& others)
{
    switch (below(8)) {
    case 0:
        if (!data.isEmpty())
            data[qsizetype(below(data.size()))] ^= char(1 << below(8));
        break;
    case 1:
        // Keeps the low eight bits of the random number, so the byte may also come out as it was.
        if (!data.isEmpty())
            data[qsizetype(below(data.size()))] = char(rng());
        break;
    case 2:
        // The new length is 0 to the full size, so this may empty the data or leave it whole.
        data.truncate(qsizetype(below(data.size() + 1)));
        break;
    case 3: {
        const qsizetype at = qsizetype(below(data.size() + 1));
        // Takes out 1 to 16 bytes. Where fewer are left after the position, remove() stops at the
        // end, and at the very end it does nothing.
        data.remove(at, qsizetype(below(16) + 1));
        break;
    }
    case 4: {
        const QByteArray& token = hostileTokens()[qsizetype(below(hostileTokens().size()))];
        data.insert(qsizetype(below(data.size() + 1)), token);
        break;
    }
    case 5: {
        // Interesting integers written over four or eight bytes.
        static const uint64_t values[] = {0, 0xff, 0x7fffffff, 0x80000000, 0xffffffff, 0xffffffffffffffffull, 0x7fffffffffffffffull, 0x10000};
        if (data.size() >= 8) {
            const uint64_t v = values[below(std::size(values))];
            // The last position offered is size - 8, so even the eight-byte write fits: 10 bytes
            // allow positions 0, 1 and 2. The four-byte write takes the first half of the value as
            // it lies in memory.
            const qsizetype at = qsizetype(below(data.size() - 7));
            std::memcpy(data.data() + at, &v, below(2) ? 4 : 8);
        }
        break;
    }
    case 6: {
        if (!data.isEmpty()) {
            const qsizetype at = qsizetype(below(data.size()));
            const qsizetype len = std::min<qsizetype>(data.size() - at, qsizetype(below(64) + 1));
            // Repeats a run of 1 to 64 bytes at another place. mid() makes a copy first, so the
            // insertion does not disturb its own source.
            data.insert(qsizetype(below(data.size() + 1)), data.mid(at, len));
        }
        break;
    }
    default:
        if (!others.empty()) {
            const QByteArray& other = others[below(others.size())];
            // Joins a head of this data to a tail of another seed. Both cuts are drawn
            // independently, so the length can shrink to nothing or grow to the sum of the two.
            data = data.left(qsizetype(below(data.size() + 1))) + other.mid(qsizetype(below(other.size() + 1)));
        }
        break;
    }
}

// Replaces one randomly chosen value of a JSON document by a hostile one, deletes it, or
// repeats it; written by hand so that tokens JSON cannot hold (1e999, NaN) get in as text.
const char* kMark = "\x01MARK\x01";

// Walks the values in document order, parents before children, and marks the one at which
// countdown is 0. In {"a":{"b":1}} a countdown of 2 passes the root and a, then marks b. Returns
// whether it was found. Qt's JSON values are copies, so on the way back each level has to store
// its changed child again.
bool replaceOne(QJsonValue& value, size_t& countdown, int depth)
{
    // Steps past zero when it matches and wraps around, which has no effect because the search
    // ends there.
    if (countdown-- == 0) {
        value = QString::fromLatin1(kMark);
        return true;
    }
    if (value.isObject()) {
        QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it) {
            QJsonValue child = it.value();
            if (replaceOne(child, countdown, depth + 1)) {
                // Drawn again in each object on the way up, so a change deep down can also cost an
                // enclosing entry with the whole branch below it. The iterator is not used after
                // this edit: both ways lead to the return.
                if (below(6) == 0)
                    object.remove(it.key());
                else
                    object[it.key()] = child;
                value = object;
                return true;
            }
        }
    } else if (value.isArray()) {
        QJsonArray array = value.toArray();
        for (qsizetype i = 0; i < array.size(); ++i) {
            QJsonValue child = array[i];
            const QJsonValue original = child;
            if (replaceOne(child, countdown, depth + 1)) {
                // Applies where the marked value is itself an entry of this array. The entry then
                // gets its old value back, so the array differs by its 2000 extra copies alone.
                if (below(8) == 0 && child.toString() == QLatin1String(kMark)) {
                    // Many copies of one entry: huge counts.
                    for (int n = 0; n < 2000; ++n)
                        array.append(original);
                    child = original;
                }
                array[i] = child;
                value = array;
                return true;
            }
        }
    }
    return false;
}

// Counts the value itself and everything below it, the same values replaceOne visits, so a
// countdown smaller than this count finds its target. {"a":[1,2]} counts 4: the object, the array
// and two numbers.
size_t countValues(const QJsonValue& value)
{
    size_t n = 1;
    if (value.isObject())
        for (const QJsonValue& child : value.toObject())
            n += countValues(child);
    else if (value.isArray())
        for (const QJsonValue& child : value.toArray())
            n += countValues(child);
    return n;
}

bool jsonMutation(QByteArray& data)
{
    // Data that does not parse is left untouched and reported with false, so that mutated() can
    // try another kind of edit.
    const QJsonDocument document = QJsonDocument::fromJson(data);
    if (document.isNull())
        return false;
    QJsonValue root = document.isObject() ? QJsonValue(document.object()) : QJsonValue(document.array());
    size_t countdown = below(countValues(root));
    // 0 would select the root, and replacing it by a string would leave neither an object nor an
    // array to write out. With 1 the first child is taken; an empty document has none and stays as
    // it is.
    if (countdown == 0)
        countdown = 1;
    replaceOne(root, countdown, 0);
    QByteArray text = root.isObject() ? QJsonDocument(root.toObject()).toJson(QJsonDocument::Compact)
                                      : QJsonDocument(root.toArray()).toJson(QJsonDocument::Compact);
    QByteArray token = hostileTokens()[qsizetype(below(hostileTokens().size()))];
    if (below(20) == 0)
        token = QByteArray(20000, '[') + QByteArray(20000, ']');
    if (below(20) == 0)
        token = '"' + QByteArray(1 << 20, 'x') + '"';
    text.replace(QByteArray("\"") + kMark + "\"", token);
    data = text;
    return true;
}

// The same for binary property lists (keyed archives), through libplist.
void plistNodes(plist_t node, std::vector<plist_t>& nodes)
{
    // The root comes first, at index 0, and children follow their parent. The list holds bare
    // pointers into the tree, which stop being valid once an edit frees a node.
    nodes.push_back(node);
    const plist_type type = plist_get_node_type(node);
    if (type == PLIST_ARRAY) {
        for (uint32_t i = 0; i < plist_array_get_size(node); ++i)
            plistNodes(plist_array_get_item(node, i), nodes);
    } else if (type == PLIST_DICT) {
        plist_dict_iter it = nullptr;
        plist_dict_new_iter(node, &it);
        // Keys are never asked for: libplist asserts on a key holding a NUL byte.
        plist_t child = nullptr;
        for (plist_dict_next_item(node, it, nullptr, &child); child; plist_dict_next_item(node, it, nullptr, &child))
            plistNodes(child, nodes);
        // The iterator was allocated by the library and is the caller's to release; the child
        // nodes still belong to the tree.
        free(it);
    }
}

// Makes a new node that the caller has to hand over to a tree. objectCount is the length of the
// archive's object table, which UIDs index: with 40 objects case 0 gives 40 to 42, just past the
// end, while case 1 gives 0 to 40, mostly existing objects but often of another kind than
// expected.
plist_t hostilePlistValue(uint32_t objectCount)
{
    switch (below(14)) {
    case 0: return plist_new_uid(objectCount + below(3));
    case 1: return plist_new_uid(below(objectCount + 1));
    case 2: return plist_new_uint(uint64_t(-1));
    case 3: return plist_new_uint(uint64_t(std::numeric_limits<int64_t>::min()));
    case 4: return plist_new_real(std::numeric_limits<double>::quiet_NaN());
    case 5: return plist_new_real(std::numeric_limits<double>::infinity());
    case 6: return plist_new_real(-1e300);
    case 7: return plist_new_string("../../../../tmp/escaped");
    case 8: return plist_new_string("{nan, 1e999}");
    case 9: return plist_new_array();
    case 10: return plist_new_dict();
    case 11: return plist_new_bool(1);
    case 12: return plist_new_data("\0\1\2", 3);
    default: return plist_new_string("");
    }
}

bool plistMutation(QByteArray& data)
{
    plist_t root = nullptr;
    plist_from_bin(data.constData(), uint32_t(data.size()), &root);
    // libplist leaves the root null when it cannot parse the data.
    if (!root)
        return false;
    std::vector<plist_t> nodes;
    plistNodes(root, nodes);
    uint32_t objectCount = 0;
    // A keyed archive keeps its objects in this array. Without it the count stays 0, and the edits
    // still work on plain property lists.
    if (plist_t objects = plist_get_node_type(root) == PLIST_DICT ? plist_dict_get_item(root, "$objects") : nullptr)
        objectCount = plist_array_get_size(objects);
    const int edits = int(below(3)) + 1;
    for (int e = 0; e < edits && nodes.size() > 1; ++e) {
        // Index 0 is the root, which has no parent to change it through, so the choice starts at
        // 1. The loop condition ends the edits once the root is all that is left.
        plist_t target = nodes[1 + below(nodes.size() - 1)];
        plist_t parent = plist_get_parent(target);
        if (!parent)
            continue;
        if (plist_get_node_type(parent) == PLIST_ARRAY) {
            const int index = plist_array_get_item_index(target);
            // One time in five the entry goes and later ones move down, which shifts what the UIDs
            // of the archive point at. Otherwise a new value takes its place, even that of a whole
            // container.
            if (below(5) == 0)
                plist_array_remove_item(parent, uint32_t(index));
            else
                plist_array_set_item(parent, hostilePlistValue(objectCount), uint32_t(index));
        } else if (plist_get_node_type(parent) == PLIST_DICT) {
            // A value of a dictionary changes in place (scalars only: a container keeps its children).
            const plist_type type = plist_get_node_type(target);
            // Uses up one of the edits without changing the tree, so a call can also end with no
            // change.
            if (type == PLIST_ARRAY || type == PLIST_DICT)
                continue;
            switch (below(6)) {
            case 0: plist_set_uid_val(target, objectCount + below(3)); break;
            case 1: plist_set_uint_val(target, uint64_t(-1)); break;
            case 2: plist_set_real_val(target, std::numeric_limits<double>::quiet_NaN()); break;
            case 3: plist_set_string_val(target, "../../../../tmp/escaped"); break;
            case 4: plist_set_bool_val(target, 1); break;
            default: plist_set_uid_val(target, below(objectCount + 1)); break;
            }
        }
        // Removing or replacing an array entry frees its nodes, so the old list may hold dangling
        // pointers. It is collected again before the next target is drawn.
        nodes.clear();
        plistNodes(root, nodes);
    }
    char* out = nullptr;
    uint32_t length = 0;
    plist_to_bin(root, &out, &length);
    // The tree is freed before the result is checked, so neither way out leaks it. When nothing
    // was written, data keeps its old contents.
    plist_free(root);
    if (!out)
        return false;
    data = QByteArray(out, qsizetype(length));
    free(out);
    return true;
}

// Applies one to four rounds to a copy of the seed. JSON gets a JSON edit in 5 of 10 rounds and
// byte edits in the rest; a binary property list gets its own edit in 8 of 10, because the failed
// JSON attempt falls through; other data gets byte edits. The format is tested anew each round, so
// once a byte edit has broken the structure, later rounds go on with bytes.
QByteArray mutated(const QByteArray& seed, const std::vector<QByteArray>& others)
{
    QByteArray data = seed;
    const int rounds = int(below(4)) + 1;
    for (int r = 0; r < rounds; ++r) {
        const size_t pick = below(10);
        if (pick < 5 && jsonMutation(data))
            continue;
        if (pick < 8 && data.startsWith("bplist") && plistMutation(data))
            continue;
        byteMutation(data, others);
    }
    return data;
}

// ---- targets ---------------------------------------------------------------------------

// The hash of every path and file below `root`, to check that a read changed nothing on disk.
QByteArray treeHash(const QString& root)
{
    QCryptographicHash hash(QCryptographicHash::Sha1);
    QStringList paths;
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        paths << it.next();
    // A directory is listed in no fixed order, so without sorting two hashes of the same tree
    // could differ.
    paths.sort();
    for (const QString& path : paths) {
        // The path goes in with the contents, so a file added, removed or renamed changes the hash
        // as well. Times and permissions do not count.
        hash.addData(path.toUtf8());
        hash.addData(readAll(path));
    }
    return hash.result();
}

// Recurses into subfolders. QFile::copy does not overwrite, so the target has to be cleared
// beforehand, as runPackage does.
void copyTree(const QString& from, const QString& to)
{
    QDir().mkpath(to);
    for (const QFileInfo& entry : QDir(from).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
        if (entry.isDir())
            copyTree(entry.filePath(), to + u'/' + entry.fileName());
        else
            QFile::copy(entry.filePath(), to + u'/' + entry.fileName());
    }
}

// Gives paths relative to root: below /w/a the file /w/a/x/b.json becomes x/b.json. The cut takes
// off root and one slash, so root has to come without a slash at its end.
QStringList filesBelow(const QString& root)
{
    QStringList files;
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next().mid(root.size() + 1);
    files.sort();
    return files;
}

// Holds the target and its material. seeds are the paths as given, from which runPackage copies
// whole folders; seedBytes are the contents of the single files, which serve runFile as starting
// points and both kinds of run as donors for splices. Both must be filled before runOnce, since a
// seed is picked without a check for an empty list.
struct Fuzzer {
    QString target;
    QString work;
    std::vector<QString> seeds;
    std::vector<QByteArray> seedBytes;

    // One input: a package on disk for "package", a file for the others.
    void runOnce()
    {
        if (target == QLatin1String("package"))
            runPackage();
        else
            runFile();
    }

    void runPackage()
    {
        const QString seed = seeds[below(seeds.size())];
        const QString current = work + QStringLiteral("/current.zaltro");
        // Clears the previous input, so that its edited files do not mix with the fresh copy of
        // the seed.
        QDir(current).removeRecursively();
        copyTree(seed, current);
        const QStringList files = filesBelow(current);
        const int edits = int(below(2)) + 1;
        for (int e = 0; e < edits && !files.isEmpty(); ++e) {
            // The same file may be drawn twice; it is read again from disk, so the second edit
            // builds on the first.
            const QString path = current + u'/' + files[qsizetype(below(files.size()))];
            writeAll(path, mutated(readAll(path), seedBytes));
        }
        // Taken after the edits and before the read, so a difference afterwards comes from the
        // read or the save. The save goes to savedPackagePath, outside this folder.
        const QByteArray before = treeHash(current);
        readPackage(current);
        if (treeHash(current) != before) {
            std::fprintf(stderr, "FAULT: reading changed the package on disk\n");
            std::abort();
        }
    }

    // Static, so the replay mode can call it on a package without seeds or a work folder.
    // savedPackagePath must be set before, as the folder it names is deleted first.
    static void readPackage(const QString& path)
    {
        try {
            const auto document = ZLDocument::create();
            document->readFromURL(path, QStringLiteral("zaltro"));
            // What was read must save again.
            const QString out = savedPackagePath;
            QDir(out).removeRecursively();
            document->saveToURL(out, QStringLiteral("zaltro"));
            document->close();
            if (verbose)
                std::fprintf(stderr, "read and saved\n");
        } catch (const std::exception& error) {
            if (verbose)
                std::fprintf(stderr, "refused: %s\n", error.what());
        }
    }

    void runFile()
    {
        const QString current = work + QStringLiteral("/current");
        const QByteArray data = mutated(seedBytes[below(seedBytes.size())], seedBytes);
        // Written before the read, so the file is there if the read ends the process. The bytes
        // are also passed on in memory; the video target opens the path, the others use the bytes.
        writeAll(current, data);
        readFile(target, current, data);
    }

    // Reads one input with the chosen reader and drops the result. Where something was decoded,
    // several targets go on to use it, so that the steps after decoding meet the odd values too.
    static void readFile(const QString& target, const QString& path, const QByteArray& data)
    {
        try {
            if (target == QLatin1String("element")) {
                ZLElementArchive::elementFromArchivedData(data);
            } else if (target == QLatin1String("legacy")) {
                if (auto timeline = MockTimeline::fromArchivedData(data))
                    timeline->zltimeline();
                platform::KeyedUnarchiver unarchiver(data, LegacyArchives::registry());
                auto root = std::dynamic_pointer_cast<MockZLElement>(
                    unarchiver.decodeObject(QStringLiteral("root"), {LegacyArchives::elementClassName}));
                if (root) {
                    root->elementAndAllDescendantsIncludingMasks();
                    root->element();
                }
            } else if (target == QLatin1String("pasteboard")) {
                // An element that was read is also written back, which covers both directions of
                // the pasteboard format.
                if (auto element = ZLElementPasteboard::elementFromPasteboardPropertyList(data))
                    ZLElementPasteboard::pasteboardPropertyList(*element);
            } else if (target == QLatin1String("image")) {
                platform::ImageCodecs::decode(data);
                // Reached when decode() did not throw. A GIF is then read a second time for its
                // single frames.
                if (platform::ImageCodecs::sniffFormat(data) == platform::ImageFormat::Gif)
                    platform::ImageCodecs::decodeGifFrames(data);
            } else if (target == QLatin1String("video")) {
                const platform::MediaAsset asset = platform::MediaAsset::open(path);
                if (asset.hasVideo()) {
                    platform::VideoFrameReader reader(path);
                    reader.frameAt(platform::MediaTime::zero());
                    reader.frameAt(platform::MediaTime(1, 3));
                }
                if (asset.hasAudio())
                    platform::AudioDecoder::decode(path, 0.0, 0.5);
            } else {
                // The target name is not checked when the arguments are read, so a misspelt one
                // ends the process here, at the first input.
                qFatal("unknown target");
            }
        } catch (const std::exception& error) {
            if (verbose)
                std::fprintf(stderr, "refused: %s\n", error.what());
        }
    }
};

} // namespace

int main(int argc, char** argv)
{
    // Has to precede the application object, which loads the platform plugin; the run then needs
    // no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    platform::prepareTextBlendingTables();
    if (argc < 5) {
        std::fprintf(stderr, "usage: zaltro_fuzz TARGET SECONDS WORKDIR SEED...\n"
                             "       zaltro_fuzz replay TARGET WORKDIR INPUT\n");
        return 2;
    }
    Fuzzer fuzzer;
    if (qstrcmp(argv[1], "pasteboard-seeds") == 0) {
        // Seeds of the pasteboard target: every element of a package, as the pasteboard holds it.
        const auto document = ZLDocument::create();
        document->readFromURL(QString::fromLocal8Bit(argv[2]), QStringLiteral("zaltro"));
        int n = 0;
        // The files are numbered in the order of the walk: element0.json, element1.json and so on.
        // The output folder has to exist already, as writeAll stops the process if it cannot
        // write.
        for (const auto& element : document->project()->canvas()->elementAndAllDescendants())
            writeAll(QString::fromLocal8Bit(argv[3]) + QStringLiteral("/element%1.json").arg(n++),
                     ZLElementPasteboard::pasteboardPropertyList(*element));
        return 0;
    }
    // Reads one kept input once, without mutation and without the watchdog. verbose is on, so a
    // refusal is printed; it still counts as a replay without fault.
    if (qstrcmp(argv[1], "replay") == 0) {
        fuzzer.target = QString::fromLocal8Bit(argv[2]);
        verbose = true;
        QDir().mkpath(QString::fromLocal8Bit(argv[3]));
        savedPackagePath = QDir(QString::fromLocal8Bit(argv[3])).absoluteFilePath(QStringLiteral("saved.zaltro"));
        const QString input = QString::fromLocal8Bit(argv[4]);
        ZLProjectModelUpdate::setDocumentsDirectoryForTesting(QString::fromLocal8Bit(argv[3]));
        if (fuzzer.target == QLatin1String("package"))
            Fuzzer::readPackage(input);
        else
            Fuzzer::readFile(fuzzer.target, input, readAll(input));
        std::fprintf(stderr, "replayed without fault\n");
        return 0;
    }
    fuzzer.target = QString::fromLocal8Bit(argv[1]);
    // Text that is not a number gives 0, and the loop below then ends before its first run.
    const double seconds = std::atof(argv[2]);
    fuzzer.work = QDir(QString::fromLocal8Bit(argv[3])).absolutePath();
    QDir().mkpath(fuzzer.work);
    savedPackagePath = fuzzer.work + QStringLiteral("/saved.zaltro");
    ZLProjectModelUpdate::setDocumentsDirectoryForTesting(fuzzer.work + QStringLiteral("/documents"));
    for (int i = 4; i < argc; ++i) {
        const QString seed = QString::fromLocal8Bit(argv[i]);
        fuzzer.seeds.push_back(seed);
        // A folder is kept as one seed path, while each file in it adds its bytes to the donors.
        if (QFileInfo(seed).isDir())
            for (const QString& file : filesBelow(seed))
                fuzzer.seedBytes.push_back(readAll(seed + u'/' + file));
        else
            fuzzer.seedBytes.push_back(readAll(seed));
    }

    // Written by the main thread and read by the watchdog, hence atomic. The count goes up as a
    // run begins, so it stands still for as long as that run lasts.
    std::atomic<long> started{0};
    std::atomic<bool> done{false};
    std::thread watchdog([&] {
        long last = -1;
        int still = 0;
        while (!done) {
            std::this_thread::sleep_for(std::chrono::seconds(1));
            const long now = started;
            // Counts the looks, one a second, at which the number of runs had not moved. last
            // starts at -1, so the first look does not count. A run that finishes sets it back to
            // 0 through the next one's start; 20 unchanged looks in a row abort.
            still = (now == last) ? still + 1 : 0;
            last = now;
            if (still >= 20) {
                std::fprintf(stderr, "FAULT: one read took over 20 s\n");
                std::abort();
            }
        }
    });
    // The time is checked between runs, so the last run may go past the end.
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        ++started;
        fuzzer.runOnce();
        // Handles what a read has posted to the event queue; with no event loop running here it
        // would pile up otherwise.
        QCoreApplication::processEvents();
        if (started % 500 == 0)
            std::fprintf(stderr, "%ld executions\n", long(started));
    }
    // The thread has to be joined before its object and the variables it refers to go away. It may
    // still be asleep, so the join can take up to a second.
    done = true;
    watchdog.join();
    std::printf("executions: %ld\n", long(started));
    return 0;
}
