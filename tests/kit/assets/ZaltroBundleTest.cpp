// Resources found by name, type and sub-folder.
#include "kit/assets/ZaltroBundle.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Fills a temporary folder with files and checks which name, type and sub-folder triples a bundle
// over it resolves. A hit must be the absolute path of a regular file; otherwise the lookup gives
// nullopt. The second test turns to the application's own shared bundles.
TEST(ZaltroBundleTest, ResourcesAreFoundOnlyWhereTheyAreFiles)
{
    QTemporaryDir root;
    // This also creates default_masks itself, which the circle file below needs because QFile does
    // not make parent folders.
    ASSERT_TRUE(QDir().mkpath(root.filePath(QStringLiteral("default_masks/star@2x.png"))));   // a folder, not a file
    for (const char* file : {"default_masks/circle@2x.png", "blank.m4v", "README"}) {
        QFile resource(root.filePath(QString::fromUtf8(file)));
        ASSERT_TRUE(resource.open(QIODevice::WriteOnly));
    }
    const ZaltroBundle bundle(root.path());
    const struct {
        const char* name;
        const char* type;
        const char* folder;
        const char* expected;   // relative to the root; null for none
    } cases[] = {
        {"circle@2x", "png", "default_masks", "default_masks/circle@2x.png"},
        {"blank", "m4v", "", "blank.m4v"},
        {"README", "", "", "README"},
        {"circle@2x", "png", "", nullptr},
        {"circle@2x", "jpeg", "default_masks", nullptr},
        {"star@2x", "png", "default_masks", nullptr},
        {"circle@2x", "png", "missing", nullptr},
        {"", "", "", nullptr},
    };
    // Each row is looked up alone. The star@2x row names a path that does exist, so only the check
    // for a file can turn it down.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.folder) + "/" + c.name + "." + c.type);
        const std::optional<QString> path = bundle.pathForResource(QString::fromUtf8(c.name), QString::fromUtf8(c.type), QString::fromUtf8(c.folder));
        if (c.expected)
            EXPECT_EQ(path, QFileInfo(root.filePath(QString::fromUtf8(c.expected))).absoluteFilePath());
        else
            EXPECT_EQ(path, std::nullopt);
    }
    // With a null root, even the name found above gives nothing.
    EXPECT_EQ(ZaltroBundle(QString()).pathForResource(QStringLiteral("blank"), QStringLiteral("m4v")), std::nullopt);
}

TEST(ZaltroBundleTest, TheApplicationFindsItsOwnMaskTemplates)
{
    // The test program lives in the build tree; its resources are those of the source tree.
    EXPECT_TRUE(ZaltroBundle::mainBundle().pathForResource(QStringLiteral("circle inverse blur@2x"), QStringLiteral("png"),
                                                           QStringLiteral("default_masks")));
    // Comparing addresses shows that each call returns the same object and not an equal copy.
    EXPECT_EQ(&ZaltroBundle::mainBundle(), &ZaltroBundle::mainBundle());
    EXPECT_EQ(ZaltroBundle::zaltroKitBundle().resourceDirectory(), ZaltroBundle::mainBundle().resourceDirectory());
}

} // namespace
