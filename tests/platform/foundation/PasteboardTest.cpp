// Items whose data is made on a thread of their own: the writer does not wait for them, a reader
// does, and finds them in the order they were written among the others.
#include "platform/foundation/Pasteboard.h"

#include <QScopeGuard>
#include <QSemaphore>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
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

// A gate that a function made apart waits at until the test opens it. The function holds a share
// of it: a run made apart may still be running once the test has moved on (a clear does not wait
// for it), and must find the gate there, not the stack of a scope that has ended.
class Gate {
public:
    void open() const { m_passes->release(); }
    void pass() const { m_passes->acquire(); }

private:
    std::shared_ptr<QSemaphore> m_passes = std::make_shared<QSemaphore>();
};

} // namespace

TEST(Pasteboard, ItemsMadeApartAreWaitedForAndKeepTheirPlace)
{
    Pasteboard& board = Pasteboard::named(QStringLiteral("test-made-apart"));
    board.clearContents();
    board.writeItems({itemOf("before")});

    // The items are made only once the test lets them: the write answers before that.
    const Gate mayMake;
    const int64_t before = board.changeCount();
    const int64_t written = board.writeItemsMadeApart([mayMake] {
        mayMake.pass();
        return std::vector<Pasteboard::Item>{itemOf("made 1"), itemOf("made 2")};
    });
    EXPECT_EQ(written, before + 1);
    EXPECT_EQ(board.changeCount(), written);
    board.writeItems({itemOf("after")});
    mayMake.open();
    EXPECT_EQ(textsOf(board.items()), (QList<QByteArray>{"before", "made 1", "made 2", "after"}));

    // A making that fails adds nothing; a clear lets go of what is still being made, which is
    // finished alone: the test waits for its end, so that no making outlives the test.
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
        const Gate go;
        const Gate ended;
        board.writeItemsMadeApart([go, ended, make = c.make] {
            go.pass();
            const auto end = qScopeGuard([ended] { ended.open(); });
            return make();
        });
        if (c.clearedWhileMaking)
            board.clearContents();
        go.open();
        EXPECT_EQ(textsOf(board.items()), c.expected);
        ended.pass();
    }
    board.clearContents();
}

// A run made apart that names the types it carries keeps a reader of another type from waiting
// for it: the read of one type answers while that run is still being made, with the items of
// every run written at once or made already that carry the type, in their order. Items of such a
// run that carry a type it did not name are dropped.
TEST(Pasteboard, ReadersOfOneTypeWaitOnlyForRunsThatMayCarryIt)
{
    const QString text = QStringLiteral("public.text");
    const QString png = QStringLiteral("public.png");
    Pasteboard& board = Pasteboard::named(QStringLiteral("test-typed-runs"));
    board.clearContents();
    board.writeItems({itemOf("first"), {{png, QByteArray("picture 0")}}});
    board.writeItemsMadeApart([] { return std::vector<Pasteboard::Item>{itemOf("made")}; }, {text});

    const Gate mayMakePictures;
    board.writeItemsMadeApart(
        [mayMakePictures, png] {
            mayMakePictures.pass();
            return std::vector<Pasteboard::Item>{{{png, QByteArray("picture 1")}}, itemOf("not named")};
        },
        {png});
    board.writeItems({itemOf("last")});

    // Answers while the pictures are still being made (it would wait forever otherwise).
    EXPECT_EQ(textsOf(board.items(text)), (QList<QByteArray>{"first", "made", "last"}));
    mayMakePictures.open();

    QList<QByteArray> pictures;
    for (const Pasteboard::Item& item : board.items(png))
        pictures << item.value(png);
    EXPECT_EQ(pictures, (QList<QByteArray>{"picture 0", "picture 1"}));
    EXPECT_EQ(textsOf(board.items(text)), (QList<QByteArray>{"first", "made", "last"}))
        << "the item of a type its run did not name is dropped";
    EXPECT_EQ(board.items().size(), 5u);
    board.clearContents();
}
