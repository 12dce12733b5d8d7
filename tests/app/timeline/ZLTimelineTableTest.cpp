#include "app/timeline/ZLTimelineTable.h"

#include "app/ui/controls/ZLTableRowView.h"
#include "tests/support/TestSupport.h"

#include <QEvent>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <gtest/gtest.h>
#include <vector>

namespace {

constexpr int rowHeight = 17;

// Rows named by strings: each row view holds a label with its row's name.
struct NamedRows : ZLTimelineTableDelegate {
    QStringList names;
    int selectionChanges = 0;

    int numberOfRowsInTableView(ZLTimelineTable*) override { return int(names.size()); }
    ZLTableRowView* rowViewForRow(ZLTimelineTable* table, int) override
    {
        auto* view = qobject_cast<ZLTableRowView*>(table->makeViewWithIdentifier(QStringLiteral("row")));
        if (!view) {
            view = new ZLTableRowView;
            view->setObjectName(QStringLiteral("row"));
        }
        return view;
    }
    QWidget* viewForRow(ZLTimelineTable* table, int row) override
    {
        auto* label = qobject_cast<QLabel*>(table->makeViewWithIdentifier(QStringLiteral("cell")));
        if (!label) {
            label = new QLabel;
            label->setObjectName(QStringLiteral("cell"));
        }
        label->setText(names[row]);
        return label;
    }
    void tableViewSelectionDidChange(ZLTimelineTable*) override { ++selectionChanges; }
};

// A table in a scroll view `visibleRows` rows tall.
struct TableFixture {
    NamedRows rows; // outlives the table
    QScrollArea scroll;
    ZLTimelineTable* table = new ZLTimelineTable;

    TableFixture(const QStringList& names, const std::set<int>& selected, int visibleRows = 12)
    {
        rows.names = names;
        table->setDelegate(&rows);
        table->setRowHeight(rowHeight);
        scroll.setFrameShape(QFrame::NoFrame);
        scroll.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll.setWidget(table);
        scroll.setWidgetResizable(false);
        scroll.resize(200, visibleRows * rowHeight);
        table->setScrollView(&scroll);
        scroll.show();
        table->reloadData();
        table->selectRowIndexes(selected, false);
        testsupport::pumpEvents();
    }

    // What a person sees: every shown row view from the top down, with its place, name and
    // selection.
    struct Shown {
        QRect geometry;
        QString name;
        bool selected;
        bool operator==(const Shown&) const = default;
    };
    std::vector<Shown> shown() const
    {
        std::vector<Shown> result;
        for (auto* view : table->findChildren<ZLTableRowView*>(Qt::FindDirectChildrenOnly)) {
            if (view->isHidden())
                continue;
            const auto* label = view->findChild<QLabel*>();
            result.push_back({ view->geometry(), label ? label->text() : QString(), view->isSelected() });
        }
        std::sort(result.begin(), result.end(),
                  [](const Shown& a, const Shown& b) { return a.geometry.top() < b.geometry.top(); });
        return result;
    }
};

std::ostream& operator<<(std::ostream& out, const TableFixture::Shown& shown)
{
    return out << shown.name.toStdString() << "@" << shown.geometry.top() << (shown.selected ? "*" : "");
}

struct RowChange {
    const char* name;
    QStringList before;
    std::set<int> selectedBefore;
    bool inserts;
    std::set<int> rows;
    QStringList after;
    std::set<int> selectedAfter;
    int firstMovedRow; // a kept row whose place changes, -1 when none does
};

const RowChange rowChanges[] = {
    { "insert in the middle", { "a", "b", "c", "d" }, { 2 }, true, { 1 }, { "a", "X", "b", "c", "d" }, { 3 }, 2 },
    { "insert two apart", { "a", "b", "c" }, { 0 }, true, { 0, 2 }, { "X", "a", "Y", "b", "c" }, { 1 }, 1 },
    { "insert at the end", { "a", "b" }, { 1 }, true, { 2 }, { "a", "b", "X" }, { 1 }, -1 },
    { "insert into nothing", {}, {}, true, { 0, 1 }, { "X", "Y" }, {}, -1 },
    { "remove in the middle", { "a", "b", "c", "d" }, { 3 }, false, { 1 }, { "a", "c", "d" }, { 2 }, 1 },
    { "remove first and last", { "a", "b", "c", "d" }, { 1 }, false, { 0, 3 }, { "b", "c" }, { 0 }, 0 },
    { "remove a selected row", { "a", "b", "c" }, { 1, 2 }, false, { 1 }, { "a", "c" }, { 1 }, 1 },
    { "remove every row", { "a", "b" }, { 0 }, false, { 0, 1 }, {}, {}, -1 },
};

void change(TableFixture& f, const RowChange& c)
{
    f.rows.names = c.after;
    if (c.inserts)
        f.table->insertRows(c.rows);
    else
        f.table->removeRows(c.rows);
}

// Scrolls the scroll view once to `value` as the watched view is hidden, as the scroll view does
// when the hidden view had the keyboard focus and the focus moves on to a view it then shows.
struct ScrollOnHide : QObject {
    QScrollBar* bar = nullptr;
    int value = 0;
    bool scrolled = false;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Hide && !scrolled) {
            scrolled = true;
            bar->setValue(value);
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

// Rows end exactly where a table freshly loaded with the new rows puts them, with their own
// names and selection, whether they slide or not.
TEST(ZLTimelineTable, InsertedAndRemovedRowsEndWhereAReloadPutsThem)
{
    for (const RowChange& c : rowChanges) {
        SCOPED_TRACE(c.name);
        TableFixture reloaded(c.after, c.selectedAfter);
        for (int duration : { 0, ZLTimelineTable::defaultRowAnimationDuration }) {
            SCOPED_TRACE(duration);
            TableFixture f(c.before, c.selectedBefore);
            f.table->setRowAnimationDuration(duration);
            change(f, c);
            f.table->finishRowAnimations();
            EXPECT_FALSE(f.table->isAnimatingRows());
            EXPECT_EQ(f.table->numberOfRows(), int(c.after.size()));
            EXPECT_EQ(f.table->selectedRowIndexes(), c.selectedAfter);
            EXPECT_EQ(f.shown(), reloaded.shown());
        }
    }
}

TEST(ZLTimelineTable, RowsSlideFromWhereTheyWere)
{
    for (const RowChange& c : rowChanges) {
        SCOPED_TRACE(c.name);
        TableFixture f(c.before, c.selectedBefore);
        std::map<QString, QRect> before;
        for (const auto& shown : f.shown())
            before[shown.name] = shown.geometry;
        change(f, c);
        EXPECT_TRUE(f.table->isAnimatingRows());
        // At the start of the slide every kept row still stands where it was; an inserted row
        // starts one row above its place, under the row before it.
        for (int row = 0; row < f.table->numberOfRows(); ++row) {
            const auto* view = f.table->rowViewAtRow(row);
            ASSERT_TRUE(view) << row;
            const bool inserted = c.inserts && c.rows.count(row);
            const QRect start = inserted ? f.table->rectOfRow(row).translated(0, -rowHeight) : before[c.after[row]];
            EXPECT_EQ(view->pos(), start.topLeft()) << row;
        }
        if (c.firstMovedRow >= 0) {
            EXPECT_NE(f.table->rowViewAtRow(c.firstMovedRow)->pos(), f.table->rectOfRow(c.firstMovedRow).topLeft());
        }
        f.table->finishRowAnimations();
        for (int row = 0; row < f.table->numberOfRows(); ++row) {
            EXPECT_EQ(f.table->rowViewAtRow(row)->geometry(), f.table->rectOfRow(row)) << row;
        }
    }
}

// Views scrolled out of sight during a slide go back for reuse; none of them may go on moving.
TEST(ZLTimelineTable, ScrollingOrReloadingDuringASlideEndsIt)
{
    const QStringList names{ "a", "b", "c", "d", "e", "f", "g", "h", "i", "j" };
    QStringList inserted = names;
    inserted.insert(1, QStringLiteral("X"));
    for (const bool scrolls : { true, false }) {
        SCOPED_TRACE(scrolls);
        TableFixture f(names, {}, 4);
        f.rows.names = inserted;
        f.table->insertRows({ 1 });
        ASSERT_TRUE(f.table->isAnimatingRows());
        if (scrolls)
            f.scroll.verticalScrollBar()->setValue(3 * rowHeight);
        else
            f.table->reloadData();
        EXPECT_FALSE(f.table->isAnimatingRows());
        testsupport::pumpEvents();
        const int first = scrolls ? 3 : 0;
        for (int row = first; row < first + 4; ++row) {
            const auto* view = f.table->rowViewAtRow(row);
            ASSERT_TRUE(view) << row;
            EXPECT_EQ(view->geometry(), f.table->rectOfRow(row)) << row;
            EXPECT_EQ(view->findChild<QLabel*>()->text(), inserted[row]) << row;
        }
    }
}

// Hiding a row scrolled out of sight can scroll the view again (the focus moving on from a field
// in that row), which lays the table out again before the first layout has ended: each row in
// sight still has one view, in its place, and no other view is shown.
TEST(ZLTimelineTable, ALayoutStartedAsARowIsHiddenLeavesEachRowInSightOneView)
{
    QStringList names;
    for (int row = 0; row < 30; ++row)
        names << QString::number(row);
    TableFixture f(names, {}, 3);
    ScrollOnHide scrollBack;
    scrollBack.bar = f.scroll.verticalScrollBar();
    scrollBack.value = rowHeight;
    f.table->rowViewAtRow(0)->installEventFilter(&scrollBack);

    f.scroll.verticalScrollBar()->setValue(10 * rowHeight);
    testsupport::pumpEvents();

    ASSERT_TRUE(scrollBack.scrolled);
    const int first = -f.table->y() / rowHeight;
    EXPECT_EQ(first, 1);
    std::vector<TableFixture::Shown> expected;
    for (int row = first; row < first + 4; ++row)
        expected.push_back({ f.table->rectOfRow(row), names[row], false });
    EXPECT_EQ(f.shown(), expected);
}
