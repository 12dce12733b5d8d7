// Dropped element data: which entries read back, and a drop pastes what was dropped while the
// drag pasteboard keeps the user's last copy.
#include "app/editor/ZLDDroppedFiles.h"
#include "kit/model/ZLElement.h"
#include "kit/model/ZLGroupElement.h"
#include "kit/model/ZLTextElement.h"
#include "platform/foundation/Pasteboard.h"
#include "tests/app/editor/EditorTestSupport.h"

#include <QFile>
#include <QImage>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>

#include <sys/stat.h>

namespace {

// Checks how element drag data is written and read back, how a drop is pasted into a document, and
// which dropped files count as images. The reading tests work on bare QMimeData with elements that
// belong to no document, and compare results by name. The paste test needs a document fixture,
// because it goes through the window controller and compares the canvas with the drag pasteboard.
// The file test builds its pipe, link and pictures in a temporary folder.
std::shared_ptr<ZLElement> looseText(const QString& name)
{
    auto text = ZLTextElement::create();
    text->setName(name);
    return text;
}

// Lists the top level only, in order; a group's children have to be compared separately.
QStringList namesOf(const std::vector<std::shared_ptr<ZLElement>>& elements)
{
    QStringList names;
    for (const auto& element : elements)
        names << element->name();
    return names;
}

TEST(ZLDDroppedFilesTest, EveryEntryThatReadsBackIsTakenInOrder)
{
    const QString type = ZLElementPasteboard::elementType();
    const QByteArray a = ZLElementPasteboard::pasteboardPropertyList(*looseText("A"));
    const QByteArray b = ZLElementPasteboard::pasteboardPropertyList(*looseText("B"));
    auto group = ZLGroupElement::create();
    group->setName(QStringLiteral("G"));
    group->insertSubelement(looseText("Inside"), 0);

    struct Case {
        const char* what;
        std::vector<std::pair<QString, QByteArray>> entries;
        QStringList expected;
    };
    // Entries are read from the bare type upwards until a position is missing: with "-2" but no
    // "-1" only A is found, and "-1" alone gives nothing. An entry that is present but garbled is
    // passed over without ending the run, so B still comes through.
    const std::vector<Case> cases = {
        {"one element", {{type, a}}, {"A"}},
        {"two elements", {{type, a}, {type + "-1", b}}, {"A", "B"}},
        {"a group with its child", {{type, ZLElementPasteboard::pasteboardPropertyList(*group)}}, {"G"}},
        {"a garbled first entry", {{type, QByteArray("{\"version\": 1, \"element\": ")}, {type + "-1", b}}, {"B"}},
        {"an empty entry", {{type, QByteArray()}}, {}},
        {"a gap before the second entry", {{type, a}, {type + "-2", b}}, {"A"}},
        {"no first entry", {{type + "-1", b}}, {}},
        {"another type", {{QStringLiteral("text/plain"), a}}, {}},
        {"a path for a name", {{type, ZLElementPasteboard::pasteboardPropertyList(*looseText("../../etc/passwd"))}}, {"../../etc/passwd"}},
    };
    for (const Case& c : cases) {
        QMimeData data;
        for (const auto& [format, bytes] : c.entries)
            data.setData(format, bytes);
        const auto elements = ZLDDroppedFiles::droppedElements(data);
        EXPECT_EQ(namesOf(elements), c.expected) << c.what;
        // Carrying elements means that at least one reads back, not merely that the type is
        // present: the empty entry answers false.
        EXPECT_EQ(ZLDDroppedFiles::carriesElements(data), !c.expected.isEmpty()) << c.what;
        for (const auto& element : elements) {
            EXPECT_EQ(element->parentElement(), nullptr) << c.what;
        }
    }
    // Written drag data reads back whole.
    const auto written = ZLDDroppedFiles::elementDragData({looseText("X"), nullptr, group});
    const auto readBack = ZLDDroppedFiles::droppedElements(*written);
    // The null element is left out without using up a position. A gap there would end the reading
    // after X and lose G.
    EXPECT_EQ(namesOf(readBack), (QStringList{"X", "G"}));
    ASSERT_EQ(readBack.size(), 2u);
    EXPECT_EQ(namesOf(readBack[1]->subelements()), (QStringList{"Inside"}));
}

// The image records of a drag from another program are read only up to the bound of one drop.
TEST(ZLDDroppedFilesTest, ImageRecordsAreReadWithinTheBoundOfADrop)
{
    // Two records fit within the bound and a third does not: with a bound of 100 each would be 49
    // bytes, making 98 for two and 147 for three.
    const QByteArray large(ZLDDroppedFiles::maximumDropSize / 2 - 1, ' ');
    QMimeData data;
    for (int position = 0; position < 3; ++position)
        data.setData(ZLElementPasteboard::imageType() + u'-' + QString::number(position), large);
    EXPECT_EQ(ZLDDroppedFiles::droppedImages(data).size(), 2u);
}

TEST(ZLDDroppedFilesTest, ADropPastesTheDroppedElementsAndKeepsTheLastCopy)
{
    editortest::DocumentFixture fx;
    auto copied = fx.addElement("Copied", {100, 100}, {50, 50});
    // Puts Copied on the drag pasteboard, which the drop below must leave as it is.
    fx.wc->copyElements({copied});
    const auto data = ZLDDroppedFiles::elementDragData({looseText("Dropped"), looseText("Also")});

    ASSERT_TRUE(ZLDDroppedFiles::pasteDroppedElements(*fx.wc, *data));
    QStringList children = namesOf(fx.canvas()->subelements());
    // Sorted so that the check does not depend on where the paste inserts the elements.
    children.sort();
    EXPECT_EQ(children, (QStringList{"Also", "Copied", "Dropped"}));
    EXPECT_EQ(namesOf(ZLElementPasteboard::readElements(platform::Pasteboard::drag())), (QStringList{"Copied"}));

    // Data without an element changes nothing.
    QMimeData garbled;
    garbled.setData(ZLElementPasteboard::elementType(), QByteArray("not json"));
    EXPECT_FALSE(ZLDDroppedFiles::pasteDroppedElements(*fx.wc, garbled));
    // Still the one copied and two dropped elements from before.
    EXPECT_EQ(fx.canvas()->subelements().size(), 3u);
    EXPECT_EQ(namesOf(ZLElementPasteboard::readElements(platform::Pasteboard::drag())), (QStringList{"Copied"}));
}

// Another program names the files of a drop: only regular files holding an image count, and
// looking never waits on a pipe or reads a device.
TEST(ZLDDroppedFilesTest, OnlyRegularImageFilesAreReadableImages)
{
    QTemporaryDir dir;
    const QString picture = dir.filePath(QStringLiteral("picture.png"));
    QImage(4, 4, QImage::Format_RGB32).save(picture);
    const QString pipe = dir.filePath(QStringLiteral("pipe.png"));
    // Opening a pipe for reading blocks until something writes to it, and nothing here does, so a
    // check that opened it plainly would hang the test.
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const QString zeros = dir.filePath(QStringLiteral("zeros.png"));
    // A symbolic link with an image's name, whose target supplies zeros without end; the check has
    // to judge the target, not the link.
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), zeros));
    const QString text = dir.filePath(QStringLiteral("notes.png"));
    {
        // The inner scope closes the file, so its text is on disk before the cases read it.
        QFile file(text);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not an image");
    }

    const struct {
        const char* name;
        QStringList files;
        bool readable;
    } cases[] = {
        {"an image", {picture}, true},
        {"a pipe", {pipe}, false},
        {"a device", {QStringLiteral("/dev/zero")}, false},
        {"a link to a device", {zeros}, false},
        {"a folder", {dir.path()}, false},
        {"a missing file", {dir.filePath(QStringLiteral("missing.png"))}, false},
        {"text named as an image", {text}, false},
        {"a pipe before an image", {pipe, picture}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QMimeData data;
        QList<QUrl> urls;
        for (const QString& file : c.files)
            urls << QUrl::fromLocalFile(file);
        data.setUrls(urls);
        // The list keeps each path in order, unreadable ones included; sorting out the images is
        // left to the next call.
        EXPECT_EQ(ZLDDroppedFiles::localFiles(data), c.files);
        // One readable image is enough: the pipe ahead of the picture must be passed over, not end
        // the search.
        EXPECT_EQ(ZLDDroppedFiles::anyReadableImage(c.files), c.readable);
    }
}

} // namespace
