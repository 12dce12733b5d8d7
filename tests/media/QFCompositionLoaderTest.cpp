/*
 * Checks that the composition loader starts empty, keeps what it is given, and that starting a
 * load alters none of it.
 */
#include "media/composition/QFAVCompositionLoader.h"

#include <gtest/gtest.h>

namespace {

// Overrides nothing: the interface can be used as it is, and the tests only need an object to
// point at.
class RecordingDelegate : public QFAVCompositionLoaderDelegate {
};

TEST(QFCompositionLoaderTest, StartsEmptyAndStartingALoadChangesNothing)
{
    QFAVCompositionLoader loader;
    EXPECT_EQ(loader.loadingDelegate(), nullptr);
    EXPECT_FALSE(loader.cancelled());
    EXPECT_FALSE(loader.forExport());
    EXPECT_FALSE(loader.title().has_value());

    auto delegate = std::make_shared<RecordingDelegate>();
    loader.setLoadingDelegate(delegate);
    loader.setCancelled(true);
    loader.setForExport(true);
    loader.setTitle(QStringLiteral("Bounce"));
    loader.startCompositionLoading();
    EXPECT_EQ(loader.loadingDelegate(), delegate);
    EXPECT_TRUE(loader.cancelled());
    EXPECT_TRUE(loader.forExport());
    EXPECT_EQ(loader.title(), QStringLiteral("Bounce"));
    // The local variable is the one owner; pointers returned by loadingDelegate() were
    // temporaries.
    EXPECT_EQ(delegate.use_count(), 1) << "the loader holds its delegate weakly";
}

TEST(QFCompositionLoaderTest, ADelegateThatIsGoneReadsAsNone)
{
    QFAVCompositionLoader loader;
    {
        auto delegate = std::make_shared<RecordingDelegate>();
        loader.setLoadingDelegate(delegate);
        // Not stored in a variable, which could outlive the block and keep the delegate alive.
        ASSERT_NE(loader.loadingDelegate(), nullptr);
    }
    EXPECT_EQ(loader.loadingDelegate(), nullptr);
}

} // namespace
