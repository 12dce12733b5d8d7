/*
 * Checks a render state that holds one of three alternatives, building each through its factory
 * and reading all accessors back, including those of the other alternatives, which must give a
 * zero fraction or a default result instead of failing.
 */
#include "media/composition/QFRenderState.h"

#include <QString>
#include <gtest/gtest.h>

namespace {

using State = QFRenderState<QString>;

TEST(QFRenderStateTest, EachAlternativeCarriesItsOwnValueAndIndex)
{
    struct Case {
        const char* name;
        State state;
        int index;
        float fraction;
        QString result;
    };
    const Case cases[] = {
        {"progress", State::progress(0.25f), 0, 0.25f, QString()},
        {"completed", State::completed(QStringLiteral("/tmp/myMovie.mov")), 1, 0.0f, QStringLiteral("/tmp/myMovie.mov")},
        {"cancelled", State::cancelled(), 2, 0.0f, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(int(c.state.kind()), c.index);
        EXPECT_EQ(c.state.isProgress(), c.index == 0);
        EXPECT_EQ(c.state.isCompleted(), c.index == 1);
        EXPECT_EQ(c.state.isCancelled(), c.index == 2);
        EXPECT_EQ(c.state.fraction(), c.fraction);
        EXPECT_EQ(c.state.result(), c.result);
    }
}

TEST(QFRenderStateTest, CompletedFramesKeepTheirOrder)
{
    // The images differ in width as well as colour, 2 by 1 against 3 by 1, so a swapped pair
    // cannot compare equal.
    QImage red(2, 1, QImage::Format_ARGB32_Premultiplied);
    red.fill(Qt::red);
    QImage blue(3, 1, QImage::Format_ARGB32_Premultiplied);
    blue.fill(Qt::blue);
    const auto state = QFRenderState<QFRenderedImages>::completed({red, blue});
    // Fatal on a mismatch, because the next lines index elements 0 and 1.
    ASSERT_EQ(state.result().size(), 2u);
    EXPECT_EQ(state.result()[0], red);
    EXPECT_EQ(state.result()[1], blue);
}

} // namespace
