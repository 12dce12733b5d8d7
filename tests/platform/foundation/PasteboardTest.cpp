// Items whose data is made on a thread of their own: the writer does not wait for them, a reader
// does, and finds them in the order they were written among the others.
#include "platform/foundation/Pasteboard.h"

#include <QSemaphore>
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <vector>

using platform::Pasteboard;

namespace {

Pasteboard::Item itemOf(const char* text) { return {{QStringLiteral("public.text"), QByteArray(text)}}; }

QList<QByteArray> textsOf(const std::vector<Pasteboard::Item>& items)
{
    QList<QByteArray> texts;
    for (const Pasteboard::Item& item : items)
        texts << item.value(QStringLiteral("public.text"));
    return texts;
}

} // namespace

TEST(Pasteboard, ItemsMadeApartAreWaitedForAndKeepTheirPlace)
{
    Pasteboard& board = Pasteboard::named(QStringLiteral("test-made-apart"));
    board.clearContents();
    board.writeItems({itemOf("before")});

    // The items are made only once the test lets them: the write answers before that.
    QSemaphore mayMake;
    const int64_t before = board.changeCount();
    const int64_t written = board.writeItemsMadeApart([&mayMake] {
        mayMake.acquire();
        return std::vector<Pasteboard::Item>{itemOf("made 1"), itemOf("made 2")};
    });
    EXPECT_EQ(written, before + 1);
    EXPECT_EQ(board.changeCount(), written);
    board.writeItems({itemOf("after")});
    mayMake.release();
    EXPECT_EQ(textsOf(board.items()), (QList<QByteArray>{"before", "made 1", "made 2", "after"}));

    // A making that fails adds nothing; a clear lets go of what is still being made.
    const struct {
        const char* what;
        std::function<std::vector<Pasteboard::Item>()> make;
        bool clearedWhileMaking;
        QList<QByteArray> expected;
    } cases[] = {
        {"a making that throws", [] () -> std::vector<Pasteboard::Item> { throw std::runtime_error("no"); }, false, {"first"}},
        {"cleared while making", [] { return std::vector<Pasteboard::Item>{itemOf("late")}; }, true, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        board.clearContents();
        board.writeItems({itemOf("first")});
        QSemaphore go;
        board.writeItemsMadeApart([&go, make = c.make] {
            go.acquire();
            return make();
        });
        if (c.clearedWhileMaking)
            board.clearContents();
        go.release();
        EXPECT_EQ(textsOf(board.items()), c.expected);
    }
    board.clearContents();
}
