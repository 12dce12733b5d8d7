// Element archives (the pasteboard) and duplication.
#include "kit/assets/ImageSet.h"
#include "kit/assets/ImageSetManager.h"
#include "kit/model/ZLElementArchive.h"
#include "kit/model/ZLGroupElement.h"
#include "kit/model/ZLImageElement.h"
#include "platform/foundation/KeyedCodable.h"
#include "platform/foundation/Uuid.h"
#include "tests/kit/model/ModelTestSupport.h"
#include "tests/support/TestSupport.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryFile>
#include <gtest/gtest.h>

namespace {

using ElementPtr = std::shared_ptr<ZLElement>;

// Returns the raw bytes of a canvas fixture. EXPECT is used because ASSERT cannot leave a function
// that returns a value. If the file does not open, the test is marked failed but runs on with an
// empty array, which the archive reader then has to refuse.
QByteArray fixture(const QString& name)
{
    QFile file(testsupport::sourcePath(QStringLiteral("tests/fixtures/canvas/") + name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
    return file.readAll();
}

// The message of reading `data`, or "" when it reads.
std::string readError(const QByteArray& data)
{
    // The element itself is thrown away, since only success or failure matters here. Just
    // KeyedArchiveError is turned into text, so an exception of an unrelated type leaves this
    // helper and fails the calling test.
    try {
        ZLElementArchive::elementFromArchivedData(data);
    } catch (const platform::KeyedArchiveError& error) {
        return error.what();
    }
    return {};
}

// Being a template, it hands back the same pointer with its concrete type, so callers can go on to
// text or image setters without a cast.
template <class T>
std::shared_ptr<T> named(std::shared_ptr<T> element, const QString& name)
{
    element->setName(name);
    return element;
}

// A group holding a text, an image with a mask, and a Button with a child; odd setup values.
ElementPtr sampleTree()
{
    // The numbers in this tree fall into two kinds. Values such as 40.5, 0.25 and -20 are exact in
    // 32-bit floats and must come back equal. Values such as 1.1, 0.3 and 0.7 are not, so they
    // show where the archive narrows to single precision.
    auto group = named(ZLGroupElement::create(), QStringLiteral("Group"));
    group->setClassType(ZLElementClassTypeCustom);
    group->setCustomClassType(QStringLiteral("MyView"));
    group->setExpanded(true);
    auto text = named(ZLTextElement::create(), QStringLiteral("Label"));
    text->setString(QStringLiteral("Hi"));
    text->setForegroundColor(platform::Color{1, 0, 0, 0.5});
    auto image = named(ZLImageElement::create(), QStringLiteral("Photo"));
    image->setImageIdentifier(platform::newUuidString());
    image->setSize(QSizeF(40.5, 30));
    image->setScale(QPointF(1.1, -2));
    image->setZRotation(0.3);
    image->setOpacity(0.7);
    image->setAnchorPoint(QPointF(0.25, 1));
    image->setPosition(QPointF(10.5, -20));
    image->setLocked(true);
    image->setScalesLocked(true);
    auto mask = named(ZLImageElement::create(), QStringLiteral("Photo_mask"));
    mask->setImageIdentifier(platform::newUuidString());
    image->setMask(mask);
    auto button = named(ZLGroupElement::create(), QStringLiteral("Button"));
    // The child goes in while the group still has its initial class type, and the type becomes
    // Button only afterwards. The round trip has to preserve both the type and the child.
    button->insertSubelement(named(ZLGroupElement::create(), QStringLiteral("Inner")), 0);
    button->setClassType(ZLElementClassTypeButton);
    // Tests fetch these three by position: 0 is the text, 1 the image, 2 the button. Changing the
    // order breaks their casts.
    group->insertSubelement(text, 0);
    group->insertSubelement(image, 1);
    group->insertSubelement(button, 2);
    return group;
}

TEST(ZLElementArchiveTest, TreeRoundTripsWithClassesIdentifiersAndSinglePrecisionValues)
{
    const ElementPtr tree = sampleTree();
    // Writes and reads in one step, so the checks below cover both directions. The original tree
    // stays alive for comparison.
    const ElementPtr read = ZLElementArchive::elementFromArchivedData(ZLElementArchive::archivedData(tree));
    ASSERT_TRUE(read->isGroup());
    // The archive keeps identifiers as they are. Fresh ones are the business of duplication,
    // tested further down.
    EXPECT_EQ(read->identifier(), tree->identifier());
    EXPECT_EQ(read->classType(), ZLElementClassTypeCustom);
    EXPECT_EQ(read->customClassType(), QStringLiteral("MyView"));
    EXPECT_TRUE(read->expanded());
    ASSERT_EQ(read->subelements().size(), 3u);

    // The dynamic cast proves that the concrete class survived: a plain element or group would
    // give null, and the ASSERT stops before it is dereferenced.
    const auto text = std::dynamic_pointer_cast<ZLTextElement>(read->subelements()[0]);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->string(), QStringLiteral("Hi"));
    EXPECT_EQ(text->foregroundColor(), (platform::Color{1, 0, 0, 0.5}));
    // Parent links are not written to the archive, as the next test checks, so the reader has to
    // set them while it rebuilds the tree.
    EXPECT_EQ(text->parentElement(), read);

    const auto source = std::static_pointer_cast<ZLImageElement>(tree->subelements()[1]);
    const auto image = std::dynamic_pointer_cast<ZLImageElement>(read->subelements()[1]);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->identifier(), source->identifier());
    EXPECT_EQ(image->imageIdentifier(), source->imageIdentifier());
    // 1.1 written as a float and read back is about 1.1000000238, which differs from the double
    // 1.1. Comparing with double(1.1f) is therefore exact, while comparing with source->scale()
    // would fail.
    EXPECT_EQ(image->scale(), QPointF(double(1.1f), -2)) << "scales travel as 32-bit floats";
    EXPECT_EQ(image->zRotation(), double(0.3f));
    EXPECT_EQ(image->opacity(), double(0.7f));
    EXPECT_EQ(image->position(), source->position());
    EXPECT_EQ(image->anchorPoint(), source->anchorPoint());
    EXPECT_EQ(image->size(), source->size());
    EXPECT_TRUE(image->locked());
    EXPECT_TRUE(image->scalesLocked());
    ASSERT_NE(image->mask(), nullptr);
    EXPECT_EQ(image->mask()->identifier(), source->mask()->identifier());
    // A mask is not among the subelements, yet its parent is the image it masks.
    EXPECT_EQ(image->mask()->parentElement(), image);
    EXPECT_TRUE(image->mask()->isMask());

    const ElementPtr button = read->subelements()[2];
    EXPECT_EQ(button->classType(), ZLElementClassTypeButton);
    ASSERT_EQ(button->subelements().size(), 1u) << "a Button keeps its children through the pasteboard";
    EXPECT_EQ(button->subelements()[0]->name(), QStringLiteral("Inner"));
}

TEST(ZLElementArchiveTest, TheArchiveOfAChildHoldsItsSubtreeOnlyAndPlistlibReadsIt)
{
    modeltest::ProjectFixture fx;
    // The sibling shares the canvas with the copied child. If the archive followed the child's
    // parent link, the canvas and with it this name would end up in the data.
    auto sibling = fx.add(ZLGroupElement::create(), QStringLiteral("SiblingThatStaysHome"));
    auto child = fx.add(ZLGroupElement::create(), QStringLiteral("Copied"));
    fx.add(ZLTextElement::create(), QStringLiteral("Grandchild"), child);
    const QByteArray data = ZLElementArchive::archivedData(child);
    // The name is plain ASCII, so a byte search finds it if it was archived at all.
    EXPECT_FALSE(data.contains("SiblingThatStaysHome"));
    EXPECT_FALSE(data.contains("parentElement"));

    QTemporaryFile file;
    ASSERT_TRUE(file.open());
    // Opening the temporary file gives it a name, and closing it flushes the bytes. The file stays
    // on disk until the object goes out of scope, so the script can open it by name.
    file.write(data);
    file.close();
    // The script reads the archive independently of the project's own reader. It follows the root
    // reference from $top into $objects, then prints the class names and the root's keys, both
    // sorted so that the archive's internal order does not matter. Class names are not made
    // unique, so a class recorded twice would show up as an extra entry. The name is looked up
    // through a reference, while xScale and isMask are read straight from the root.
    const char* script = R"PY(
import json, plistlib, sys
archive = plistlib.load(open(sys.argv[1], 'rb'))
objects = archive['$objects']
root = objects[archive['$top']['root'].data]
names = sorted(o['$classname'] for o in objects if isinstance(o, dict) and '$classname' in o)
keys = sorted(k for k in root.keys() if k != '$class')
print(json.dumps({'classes': names, 'keys': keys, 'name': objects[root['name'].data],
                  'xScale': root['xScale'], 'isMask': root['isMask']}))
)PY";
    QProcess python;
    python.start(QStringLiteral("python3"), {QStringLiteral("-c"), QString::fromUtf8(script), file.fileName()});
    // False if python3 cannot be started or has not ended after 30 seconds, so a machine without
    // it on the path fails here.
    ASSERT_TRUE(python.waitForFinished(30000));
    // An uncaught Python exception, such as a missing key, gives a non-zero exit code, and its
    // traceback becomes the failure message.
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    const QJsonObject out = QJsonDocument::fromJson(python.readAllStandardOutput()).object();
    EXPECT_EQ(out.value(u"classes").toArray(),
              (QJsonArray{"NSArray", "ZaltroKit.ZLGroupElement", "ZaltroKit.ZLTextElement"}));
    // The full key list is compared, so adding or dropping an archived key means updating it. The
    // mask key is there although this group has no mask, and parentElement is absent.
    EXPECT_EQ(out.value(u"keys").toArray(),
              (QJsonArray{"anchorPoint", "customType", "expanded", "hidden", "identifier", "isMask", "locked", "mask",
                          "name", "opacity", "position", "scalesLocked", "size", "subelements", "type", "xScale",
                          "yScale", "zRotation"}));
    EXPECT_EQ(out.value(u"name").toString(), QStringLiteral("Copied"));
    EXPECT_EQ(out.value(u"xScale").toDouble(), 1.0);
    EXPECT_EQ(out.value(u"isMask").toBool(), false);
    ASSERT_NE(sibling, nullptr);
}

TEST(ZLElementArchiveTest, ArchiveOfAnotherWriterReads)
{
    // The expected values below are those stored in the fixture, so this test pins the format
    // itself. The round trip alone would still pass if writer and reader changed together.
    const ElementPtr root = ZLElementArchive::elementFromArchivedData(fixture(QStringLiteral("element_tree.plist")));
    EXPECT_EQ(root->identifier(), QStringLiteral("00000000-0000-4000-8000-00000000000B"));
    EXPECT_EQ(root->classType(), ZLElementClassTypeCustom);
    EXPECT_EQ(root->customClassType(), QStringLiteral("MyView"));
    EXPECT_EQ(root->scale(), QPointF(double(1.1f), 2.0));
    EXPECT_EQ(root->size(), QSizeF(40, 30));
    EXPECT_EQ(root->position(), QPointF(10, 20));
    EXPECT_TRUE(root->locked());
    ASSERT_EQ(root->subelements().size(), 3u);

    const auto label = std::dynamic_pointer_cast<ZLTextElement>(root->subelements()[0]);
    ASSERT_NE(label, nullptr);
    // A generated identifier cannot be predicted, so just its form is checked.
    EXPECT_TRUE(platform::isCanonicalUuidString(label->identifier())) << "no identifier: a fresh one";
    EXPECT_EQ(label->classType(), ZLElementClassTypeDefault) << "no type: Default";
    EXPECT_EQ(label->customClassType(), QString());
    EXPECT_EQ(label->string(), QStringLiteral("Hi"));
    EXPECT_EQ(label->alignmentMode(), ZLTextElement::AlignmentMode::center);

    const auto photo = std::dynamic_pointer_cast<ZLImageElement>(root->subelements()[1]);
    ASSERT_NE(photo, nullptr);
    ASSERT_NE(photo->mask(), nullptr);
    EXPECT_EQ(photo->mask()->imageIdentifier(), QStringLiteral("00000000-0000-4000-8000-0000000003F6"));

    const ElementPtr button = root->subelements()[2];
    EXPECT_EQ(button->classType(), ZLElementClassTypeButton);
    ASSERT_EQ(button->subelements().size(), 1u);
    // Upper-casing the stored identifier would also give a canonical one. Comparing in lower case
    // rules that out and shows that a new identifier was made.
    const QString inner = button->subelements()[0]->identifier();
    EXPECT_TRUE(platform::isCanonicalUuidString(inner)) << "a lower-case identifier is replaced";
    EXPECT_NE(inner.toLower(), QStringLiteral("00000000-0000-4000-8000-000000abcdef"));
}

TEST(ZLElementArchiveTest, HostileArchivesAreRefusedWithAClearError)
{
    // Each fixture is paired with a fragment of the message it must cause, so an archive refused
    // for the wrong reason fails as well.
    const struct {
        const char* fixture;
        const char* message;
    } cases[] = {
        {"element_self_child.plist", "contains itself"},
        {"element_shared_child.plist", "occurs more than once"},
        {"element_doubled_chain.plist", "occurs more than once"},
        {"element_child_is_mask.plist", "occurs more than once"},
        {"element_mask_not_image.plist", "is not an image element"},
        {"element_unknown_class.plist", "is not allowed"},
        {"element_deep.plist", "deeper than"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fixture);
        // An archive that reads without error gives an empty message, in which no fragment is
        // found. The second read after the stream operator runs only when the check fails, to
        // print the actual message.
        EXPECT_NE(readError(fixture(QString::fromLatin1(c.fixture))).find(c.message), std::string::npos)
            << readError(fixture(QString::fromLatin1(c.fixture)));
    }
    // Empty data and a bare header followed by junk must also end in a KeyedArchiveError. The
    // wording is left open.
    EXPECT_FALSE(readError(QByteArray()).empty());
    EXPECT_FALSE(readError(QByteArray("bplist00 not really")).empty());
}

// ---------------------------------------------------------------------------------------------
// Duplication

struct DuplicationFixture : modeltest::ProjectFixture {
    // Only the set's identifier and its 200 by 100 size play a part, so the pixels are left
    // unfilled.
    std::shared_ptr<ImageSet> maskSet = std::make_shared<ImageSet>(QImage(200, 100, QImage::Format_ARGB32),
                                                                   ImageSet::Scale::x1, ImageSet::Format::png);
    // The base fixture is built first, so the project already exists here. Registering the set is
    // what lets a copied mask find its image again.
    DuplicationFixture() { project->imageSetManager()->addImageSet(maskSet); }
};

TEST(ZLElementDuplicationTest, AGroupIsCopiedDeeplyWithFreshIdentifiersAndTheSameLook)
{
    DuplicationFixture fx;
    auto group = fx.add(ZLGroupElement::create(), QStringLiteral("Group"));
    group->setPosition(QPointF(300, 200));
    group->setZRotation(0.5);
    auto image = fx.add(ZLImageElement::create(), QStringLiteral("Photo"), group);
    image->setSize(QSizeF(80, 60));
    image->setScale(QPointF(2, 0.5));
    image->setAnchorPoint(QPointF(0, 0));
    image->setPosition(QPointF(-10, 15));
    image->setOpacity(0.4);
    image->setLocked(true);
    // This creates the mask element, which is why the next line can use image->mask() at once.
    image->setMaskImage(fx.maskSet);
    image->mask()->setPosition(QPointF(7, 8));
    auto text = fx.add(ZLTextElement::create(), QStringLiteral("Label"), group);
    text->setString(QStringLiteral("Hello"));
    text->setFontSize(20);
    auto button = fx.add(ZLGroupElement::create(), QStringLiteral("Button"), group);
    fx.add(ZLGroupElement::create(), QStringLiteral("Face"), button);
    button->setClassType(ZLElementClassTypeButton);

    // Copies the whole subtree, then leaves it to the caller to insert the result.
    const ElementPtr copy = ZLElement::elementByDuplicatingElement(group);
    EXPECT_EQ(copy->parentElement(), nullptr) << "the copy is not inserted";
    EXPECT_EQ(copy->project(), fx.project);
    ASSERT_TRUE(copy->isGroup());
    ASSERT_EQ(copy->subelements().size(), 3u);

    QSet<QString> sourceIdentifiers;
    for (const ElementPtr& e : group->elementAndAllDescendantsIncludingMasks())
        sourceIdentifiers.insert(e->identifier());
    const auto copies = copy->elementAndAllDescendantsIncludingMasks();
    // The six are the group, the photo, its mask, the label, the button and the face. Fixing the
    // count keeps the loop below from passing because a copy is missing.
    EXPECT_EQ(copies.size(), 6u);
    for (const ElementPtr& e : copies) {
        EXPECT_TRUE(platform::isCanonicalUuidString(e->identifier()));
        EXPECT_FALSE(sourceIdentifiers.contains(e->identifier())) << e->name().toStdString();
    }

    const auto imageCopy = std::dynamic_pointer_cast<ZLImageElement>(copy->subelements()[0]);
    ASSERT_NE(imageCopy, nullptr);
    EXPECT_EQ(imageCopy->name(), QStringLiteral("Photo 2")) << "the source is still in the tree";
    // The source was locked, but its copy starts unlocked so that it can be edited.
    EXPECT_FALSE(imageCopy->locked());
    EXPECT_EQ(imageCopy->opacity(), 0.4);
    // The same look: every corner lands where the source's does once both hang at the same place.
    fx.canvas()->insertSubelement(copy, 0);
    // Corners are given in the photo's own space. For example (80, 60) is scaled by (2, 0.5) to
    // (160, 30) and lands at (150, 45) in the group, before the group's own rotation. Comparing
    // canvas points checks position, scale, anchor and rotation together.
    for (const QPointF& corner : {QPointF(0, 0), QPointF(80, 0), QPointF(80, 60), QPointF(0, 60)}) {
        const QPointF a = image->convertToCanvas(corner);
        const QPointF b = imageCopy->convertToCanvas(corner);
        EXPECT_NEAR(a.x(), b.x(), 1e-9);
        EXPECT_NEAR(a.y(), b.y(), 1e-9);
    }
    ASSERT_NE(imageCopy->mask(), nullptr);
    // The copied mask refers to the same image set, so the image is shared and not duplicated.
    EXPECT_EQ(imageCopy->mask()->imageIdentifier(), fx.maskSet->identifier());
    EXPECT_EQ(imageCopy->mask()->position(), QPointF(7, 8));
    EXPECT_EQ(imageCopy->mask()->size(), image->mask()->size());
    EXPECT_EQ(imageCopy->mask()->scale(), image->mask()->scale());
    // Unlike the photo, the mask keeps its name without a number.
    EXPECT_EQ(imageCopy->mask()->name(), image->mask()->name());

    const auto textCopy = std::dynamic_pointer_cast<ZLTextElement>(copy->subelements()[1]);
    ASSERT_NE(textCopy, nullptr);
    EXPECT_EQ(textCopy->string(), QStringLiteral("Hello"));
    EXPECT_EQ(textCopy->fontSize(), 20.0);

    const ElementPtr buttonCopy = copy->subelements()[2];
    EXPECT_EQ(buttonCopy->classType(), ZLElementClassTypeButton);
    EXPECT_EQ(buttonCopy->subelements().size(), 1u) << "a Button's copy keeps its copied children";
}

TEST(ZLElementDuplicationTest, AMaskWhoseImageSetIsGoneIsNotCopied)
{
    DuplicationFixture fx;
    auto image = fx.add(ZLImageElement::create(), QStringLiteral("Photo"));
    auto mask = ZLImageElement::create();
    // This identifier belongs to no registered image set, so the mask's image cannot be looked up
    // while duplicating.
    mask->setImageIdentifier(platform::newUuidString());
    image->setMask(mask);
    const ElementPtr copy = ZLElement::elementByDuplicatingElement(image);
    EXPECT_EQ(copy->mask(), nullptr);
    // The element handed to the duplication keeps its plain name here, whereas the photo nested in
    // the group above became "Photo 2".
    EXPECT_EQ(copy->name(), QStringLiteral("Photo"));
}

} // namespace
