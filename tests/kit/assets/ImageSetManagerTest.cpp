// The image library: mask templates from the resources, unique names, additions and removals
// told to the delegate, lookups by name and identifier.
#include "kit/assets/ImageSetManager.h"
#include "platform/foundation/Console.h"
#include "tests/kit/assets/BundleTestSupport.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using ImageType = ImageSet::ImageType;
using ImageSetPtr = std::shared_ptr<ImageSet>;

// Puts an image library through its public calls: sets enter with add, leave with deleteImageSet
// or removeImageSet, and a delegate writes down what it is told and by which manager. Two tables
// carry the behaviour, one from identifier to set and one from name to identifier, and several
// tests drive them apart on purpose to pin down what a call does then. Tests of the tables use a
// Library whose bundle yields no templates; template tests load the bundled resources or a
// doctored copy. Recorded events pile up, so tests often clear them after setup and before the
// step they check.
class RecordingImageDelegate : public ImageManagerDelegate {
public:
    void didAddWithImage(const ImageSetPtr& image, ImageSetManager& manager) override
    {
        // The name is read when the call arrives, so the text shows what the set is called at that
        // moment, which can differ from the name it was added under.
        events << QStringLiteral("add ") + image->name();
        managers << &manager;
    }
    void didRemoveWithImage(const ImageSetPtr& image, ImageSetManager& manager) override
    {
        events << QStringLiteral("remove ") + image->name();
        managers << &manager;
    }
    QStringList events;
    QList<ImageSetManager*> managers;
};

struct Library {
    ImageSetManager manager{ZaltroBundle(QString())};
    // This pointer keeps the recorder alive for the whole test. The manager must not be counted on
    // to do so, as the test without a delegate shows.
    std::shared_ptr<RecordingImageDelegate> delegate = std::make_shared<RecordingImageDelegate>();

    Library() { manager.setDelegate(delegate); }
    ImageSetPtr image(const QString& name, ImageType type = ImageType::regular())
    {
        // A set takes its name from the file name without the extension, so "logo" goes in as
        // "logo.png" and comes out as "logo". The set is not in the library yet; the caller
        // decides how to add it.
        auto set = std::make_shared<ImageSet>(type, QImage(4, 4, QImage::Format_ARGB32), name + QStringLiteral(".png"));
        return set;
    }
    ImageSetPtr added(const QString& name, ImageType type = ImageType::regular())
    {
        ImageSetPtr set = image(name, type);
        // The default second argument leaves an older set of the same name in place: two "logo"
        // sets added this way can later both be removed by identifier.
        manager.add(set);
        return set;
    }
};

QStringList names(const std::vector<ImageSetPtr>& sets)
{
    QStringList result;
    for (const ImageSetPtr& set : sets)
        result << set->name();
    return result;
}

QStringList sorted(QStringList list)
{
    // The manager hands out its sets in a QHash, which has no dependable order, so lists of
    // several added names are sorted before they are compared. The list is passed by value, so the
    // caller's copy keeps its order.
    list.sort();
    return list;
}

TEST(ImageSetManagerTest, MaskTemplatesAreLoadedFromTheResourcesInTemplateOrder)
{
    const ImageSetManager manager(testsupport::bundledResources());
    // An assertion rather than an expectation, because a wrong count makes the rest pointless, and
    // the loop at the end indexes fourteen entries in both managers.
    ASSERT_EQ(manager.templateImageSets().size(), 14u);
    EXPECT_EQ(names(manager.templateImageSets()), ImageSetManager::maskTemplateNames());
    for (const ImageSetPtr& set : manager.templateImageSets()) {
        SCOPED_TRACE(set->name().toStdString());
        EXPECT_EQ(set->imageType().kind(), ImageType::Kind::maskTemplate);
        // Template name and set name agree only at first. setName changes the set name alone, and
        // the template name goes on saying where the mask came from.
        EXPECT_EQ(set->imageType().templateName(), set->name());
        EXPECT_EQ(set->scale(), ImageSet::Scale::scale2X);
        EXPECT_EQ(set->format(), ImageSet::Format::png);
        EXPECT_FALSE(set->cgImage().isNull());
    }
    // Loading templates does not add them to the library: all of them are still unused, and the
    // three lists of added sets are empty.
    EXPECT_EQ(names(manager.unusedTemplates()), ImageSetManager::maskTemplateNames());
    EXPECT_TRUE(manager.allImageSets().empty());
    EXPECT_TRUE(manager.allMasks().empty());
    EXPECT_TRUE(manager.allNonMasks().empty());

    // Every manager loads its own templates, with new identifiers.
    const ImageSetManager other(testsupport::bundledResources());
    ASSERT_EQ(other.templateImageSets().size(), 14u);
    for (size_t i = 0; i < 14; ++i) {
        EXPECT_NE(other.templateImageSets()[i]->identifier(), manager.templateImageSets()[i]->identifier());
    }
}

TEST(ImageSetManagerTest, TemplatesThatAreMissingOrUnreadableAreLeftOutSilently)
{
    QTemporaryDir root;
    const QDir masks(root.filePath(QStringLiteral("default_masks")));
    ASSERT_TRUE(QDir().mkpath(masks.path()));
    const QDir source(testsupport::bundledResources().resourceDirectory() + QStringLiteral("/default_masks"));
    for (const QString& name : ImageSetManager::maskTemplateNames()) {
        const QString file = name + QStringLiteral("@2x.png");
        // This template gets no file at all, which covers the missing case.
        if (name == QLatin1String("star blur"))
            continue;
        // Here the file exists under the right name but holds text, so opening works and decoding
        // fails. QFile closes when it leaves this block, which puts the text on disk before the
        // manager reads it.
        if (name == QLatin1String("gradient2")) {
            QFile text(masks.filePath(file));
            ASSERT_TRUE(text.open(QIODevice::WriteOnly));
            text.write("no image");
            continue;
        }
        ASSERT_TRUE(QFile::copy(source.filePath(file), masks.filePath(file)));
    }
    // The capture must start before the manager is built, since the templates are loaded during
    // construction and a warning printed then would otherwise be missed.
    platform::console::Capture console;
    const ImageSetManager manager{ZaltroBundle(root.path())};
    // Two names are taken out and the order of the others is kept, so a gap neither shifts nor
    // replaces its neighbours.
    QStringList expected = ImageSetManager::maskTemplateNames();
    expected.removeAll(QStringLiteral("star blur"));
    expected.removeAll(QStringLiteral("gradient2"));
    EXPECT_EQ(names(manager.templateImageSets()), expected);
    EXPECT_EQ(names(manager.unusedTemplates()), expected);
    EXPECT_TRUE(console.lines().isEmpty());

    EXPECT_TRUE(ImageSetManager(ZaltroBundle(QString())).templateImageSets().empty());
}

TEST(ImageSetManagerTest, AnAddedTemplateIsNoLongerOffered)
{
    ImageSetManager manager(testsupport::bundledResources());
    auto delegate = std::make_shared<RecordingImageDelegate>();
    manager.setDelegate(delegate);
    // An ordinary image takes the name "circle" first, which forces the template added below to
    // find another name.
    manager.add(std::make_shared<ImageSet>(ImageType::regular(), QImage(2, 2, QImage::Format_ARGB32), QStringLiteral("circle.png")));

    const ImageSetPtr circle = manager.templateImageSets()[2];
    // The rename has to come before add, because the name index stores the name a set has at that
    // moment. Added first, the template would have taken over the entry of the ordinary "circle".
    circle->setName(manager.uniqueImageSetName(circle->name()));
    EXPECT_EQ(circle->name(), QStringLiteral("circle_1"));
    manager.add(circle, false);

    QStringList expected = ImageSetManager::maskTemplateNames();
    expected.removeAll(QStringLiteral("circle"));
    // The set is now called "circle_1", yet the template "circle" is gone from the offer, so the
    // match cannot rest on the current name.
    EXPECT_EQ(names(manager.unusedTemplates()), expected);
    EXPECT_EQ(names(manager.allMasks()), QStringList{QStringLiteral("circle_1")});
    EXPECT_EQ(names(manager.allNonMasks()), QStringList{QStringLiteral("circle")});
    EXPECT_EQ(delegate->events, (QStringList{"add circle", "add circle_1"}));

    // A template restored with another identifier and name still hides its template.
    ImageSet::Metadata record = manager.templateImageSets()[4]->metadata();
    // The record is a copy, so these changes leave the template itself alone. Its image type still
    // carries the template name "star", which is the link that remains once identifier and name
    // differ.
    record.identifier = QStringLiteral("another");
    record.name = QStringLiteral("my star");
    manager.add(std::make_shared<ImageSet>(QImage(2, 2, QImage::Format_ARGB32), record));
    expected.removeAll(QStringLiteral("star"));
    EXPECT_EQ(names(manager.unusedTemplates()), expected);
}

TEST(ImageSetManagerTest, MasksAndOrdinaryImagesAreListedApart)
{
    Library library;
    library.added(QStringLiteral("photo"));
    library.added(QStringLiteral("cutout"), ImageType::mask());
    library.added(QStringLiteral("ring"), ImageType::maskTemplate(QStringLiteral("circle")));
    EXPECT_EQ(sorted(names(library.manager.allImageSets())), (QStringList{"cutout", "photo", "ring"}));
    // A set made from a template counts as a mask, so "ring" is listed beside the plain mask
    // "cutout".
    EXPECT_EQ(sorted(names(library.manager.allMasks())), (QStringList{"cutout", "ring"}));
    EXPECT_EQ(names(library.manager.allNonMasks()), QStringList{"photo"});
    EXPECT_EQ(sorted(library.manager.allImageNames()), (QStringList{"cutout", "photo", "ring"}));
}

TEST(ImageSetManagerTest, UniqueNamesCountUpFromTheBase)
{
    const struct {
        QStringList taken;
        const char* base;
        const char* expected;
    } cases[] = {
        {{}, "logo", "logo"},
        {{"logo"}, "logo", "logo_1"},
        {{"logo", "logo_1"}, "logo", "logo_2"},
        {{"logo_1"}, "logo", "logo"},
        {{"logo_1"}, "logo_1", "logo_1_1"},
        {{"logo", "logo_1", "logo_3"}, "logo", "logo_2"},
        {{"Logo"}, "logo", "logo"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.taken.join(',').toStdString() + " / " + c.base);
        // Each row gets its own library, so names taken in one row cannot affect the next.
        Library library;
        for (const QString& name : c.taken)
            library.added(name);
        // The base is tried as it is, then with _1, _2 and so on until a name is free. With
        // "logo", "logo_1" and "logo_3" taken the answer is "logo_2", the first gap and not the
        // highest number plus one. A number already in the base is not counted up: "logo_1"
        // becomes "logo_1_1".
        EXPECT_EQ(library.manager.uniqueImageSetName(QLatin1String(c.base)), QLatin1String(c.expected));
    }
}

TEST(ImageSetManagerTest, AddingUnderATakenNameReplacesOnlyTheIndexUnlessAsked)
{
    Library library;
    const ImageSetPtr a = library.added(QStringLiteral("logo"));
    const ImageSetPtr b = library.image(QStringLiteral("logo"));
    // The index holds one identifier per name, so b takes over the entry "logo", while a keeps its
    // own place in the identifier table.
    library.manager.add(b, false);
    EXPECT_EQ(library.manager.allImageSets().size(), 2u);
    EXPECT_EQ(library.manager.imageSetIdentifier(QStringLiteral("logo")), b->identifier());
    EXPECT_EQ(library.manager.imageSetByIdentifier(a->identifier()), a);
    EXPECT_EQ(library.delegate->events, (QStringList{"add logo", "add logo"}));
    // A later delete by that name removes the newer set; the older one stays, unreachable by name.
    EXPECT_EQ(library.manager.deleteImageSet(QStringLiteral("logo")), b);
    EXPECT_TRUE(library.manager.imageSetExistsWithIdentifier(a->identifier()));
    EXPECT_FALSE(library.manager.imageSetExistsWithName(QStringLiteral("logo")));

    Library replacing;
    const ImageSetPtr c = replacing.added(QStringLiteral("logo"));
    replacing.delegate->events.clear();
    const ImageSetPtr d = replacing.image(QStringLiteral("logo"));
    replacing.manager.add(d, true);
    // The old set is reported as removed before the new one is reported as added, so a listener
    // that keys its entries by name can handle the two in turn.
    EXPECT_EQ(replacing.delegate->events, (QStringList{"remove logo", "add logo"}));
    // The vectors compare shared pointers, so this asks for the very object d and not just a set
    // that looks like it.
    EXPECT_EQ(replacing.manager.allImageSets(), std::vector<ImageSetPtr>{d});
    EXPECT_FALSE(replacing.manager.imageSetByIdentifier(c->identifier()));
    for (ImageSetManager* manager : replacing.delegate->managers) {
        EXPECT_EQ(manager, &replacing.manager);
    }
}

TEST(ImageSetManagerTest, DeletingByNameRemovesFromBothTablesOnce)
{
    Library library;
    const ImageSetPtr logo = library.added(QStringLiteral("logo"));
    library.delegate->events.clear();

    // An unknown name gives a null pointer and no event, so callers must check the result before
    // using it.
    EXPECT_EQ(library.manager.deleteImageSet(QStringLiteral("missing")), nullptr);
    EXPECT_TRUE(library.delegate->events.isEmpty());

    EXPECT_EQ(library.manager.deleteImageSet(QStringLiteral("logo")), logo);
    EXPECT_EQ(library.delegate->events, QStringList{"remove logo"});
    EXPECT_TRUE(library.manager.imageSetsByIdentifier().isEmpty());
    EXPECT_TRUE(library.manager.imageIdentifiersByName().isEmpty());
    EXPECT_EQ(library.manager.deleteImageSet(QStringLiteral("logo")), nullptr);
    EXPECT_EQ(library.delegate->events.size(), 1);

    // A name whose set is gone from the identifier table stays in the index and removes nothing.
    library.manager.setImageIdentifiersByName({{QStringLiteral("ghost"), QStringLiteral("nowhere")}});
    // The delete gets from "ghost" to "nowhere" in the index, finds no set there and stops. The
    // event count is still 1 from the earlier delete of "logo".
    EXPECT_EQ(library.manager.deleteImageSet(QStringLiteral("ghost")), nullptr);
    EXPECT_TRUE(library.manager.imageSetExistsWithName(QStringLiteral("ghost")));
    EXPECT_EQ(library.delegate->events.size(), 1);
}

TEST(ImageSetManagerTest, TheNameIndexKeepsTheNameASetWasAddedUnder)
{
    Library library;
    const ImageSetPtr logo = library.added(QStringLiteral("logo"));
    // setName touches only the set; the manager's index does not follow. Whoever renames a set
    // already in the library has to bring the index up to date as well.
    logo->setName(QStringLiteral("badge"));
    EXPECT_TRUE(library.manager.imageSetExistsWithName(QStringLiteral("logo")));
    EXPECT_FALSE(library.manager.imageSetExistsWithName(QStringLiteral("badge")));
    EXPECT_EQ(library.manager.imageSetIdentifier(QStringLiteral("badge")), std::nullopt);
    EXPECT_EQ(library.manager.imageSetIdentifier(QStringLiteral("logo")), logo->identifier());
}

TEST(ImageSetManagerTest, NamesMatchUnderCanonicalEquivalenceAndOtherwiseExactly)
{
    Library library;
    // Both strings show the same word, but the first holds é as one character and the second as e
    // plus a combining accent. A plain QString comparison would call them different.
    const QString composed = QStringLiteral("caf\u00e9");
    const QString decomposed = QStringLiteral("cafe\u0301");
    const ImageSetPtr cafe = library.added(composed);
    EXPECT_TRUE(library.manager.imageSetExistsWithName(decomposed));
    EXPECT_EQ(library.manager.imageSetIdentifier(decomposed), cafe->identifier());
    EXPECT_FALSE(library.manager.imageSetExistsWithName(QStringLiteral("CAF\u00c9")));
    // The suffix goes on the spelling the caller passed in: the result is still decomposed, even
    // though the name it clashed with is composed.
    EXPECT_EQ(library.manager.uniqueImageSetName(decomposed), decomposed + QStringLiteral("_1"));
    EXPECT_EQ(library.manager.deleteImageSet(decomposed), cafe);
}

TEST(ImageSetManagerTest, TableSettersReplaceOneTableSilentlyAndCopiesAreDetached)
{
    Library library;
    const ImageSetPtr logo = library.added(QStringLiteral("logo"));
    library.delegate->events.clear();

    QHash<QString, ImageSetPtr> copy = library.manager.imageSetsByIdentifier();
    copy.clear();
    EXPECT_EQ(library.manager.allImageSets().size(), 1u);

    // Only the identifier table is emptied, and the name still leads to an identifier without a
    // set. Code that swaps tables has to set both to keep them in step.
    library.manager.setImageSetsByIdentifier({});
    EXPECT_TRUE(library.manager.allImageSets().empty());
    EXPECT_TRUE(library.manager.imageSetExistsWithName(QStringLiteral("logo")));
    library.manager.setImageSetsByIdentifier({{logo->identifier(), logo}});
    library.manager.setImageIdentifiersByName({});
    EXPECT_TRUE(library.manager.imageSetExistsWithIdentifier(logo->identifier()));
    EXPECT_FALSE(library.manager.imageSetExistsWithName(QStringLiteral("logo")));
    EXPECT_TRUE(library.delegate->events.isEmpty());
}

TEST(ImageSetManagerTest, WithoutADelegateChangesHappenAllTheSame)
{
    ImageSetManager manager{ZaltroBundle(QString())};
    auto set = std::make_shared<ImageSet>(ImageType::regular(), QImage(1, 1, QImage::Format_ARGB32), QStringLiteral("a.png"));
    // Asking for replacement when the name is free is harmless: the set is simply added.
    manager.add(set, true);
    EXPECT_EQ(manager.imageSetByIdentifier(set->identifier()), set);
    EXPECT_EQ(manager.deleteImageSet(QStringLiteral("a")), set);
    {
        // The local pointer is the only owner here, so the recorder is destroyed at the end of
        // this block while the manager still has it set.
        auto delegate = std::make_shared<RecordingImageDelegate>();
        manager.setDelegate(delegate);
    }
    manager.add(set);   // the delegate is gone: nobody is told, nothing fails
    EXPECT_TRUE(manager.imageSetExistsWithName(QStringLiteral("a")));
}

TEST(ImageSetManagerTest, RemovingByIdentifierClearsTheNameThatLeadsToTheSet)
{
    Library library;
    const ImageSetPtr a = library.added(QStringLiteral("logo"));
    const ImageSetPtr b = library.added(QStringLiteral("logo"));
    library.delegate->events.clear();
    library.manager.removeImageSet(a->identifier());   // the index leads to b: it stays
    EXPECT_EQ(library.manager.imageSetIdentifier(QStringLiteral("logo")), b->identifier());
    // This time the index does lead to the removed set, so the name goes with it. Clearing by name
    // alone would already have cut b off when a was removed.
    library.manager.removeImageSet(b->identifier());
    EXPECT_FALSE(library.manager.imageSetExistsWithName(QStringLiteral("logo")));
    // A second removal of the same identifier does nothing and reports nothing, which is why two
    // events are expected after three calls.
    library.manager.removeImageSet(b->identifier());
    EXPECT_EQ(library.delegate->events, (QStringList{"remove logo", "remove logo"}));
}

} // namespace
