// The layer outline: rows in reverse model order, selection both ways (locked rows, the order in
// which a range joins), expansion, visibility and lock buttons, mask buttons, renaming, and
// drag and drop with its drop index, refusals and one undo step per move.
#include "app/editor/MaskSelectionButton.h"
#include "app/editor/ZLElementsOutlineModel.h"
#include "app/editor/ZLElementsViewController.h"
#include "app/editor/ZLLockTableCell.h"
#include "app/editor/ZLVisibilityTableViewCell.h"
#include "app/ui/controls/ElementCellView.h"
#include "app/ui/controls/ZLElementRowAppearance.h"
#include "app/ui/controls/ZLHeaderView.h"
#include "app/ui/controls/ZLTableRowView.h"
#include "app/ui/support/ZLDImage.h"
#include "app/ui/theme/ZLDThemeDark.h"
#include "app/ui/theme/ZLDThemeLight.h"
#include "app/ui/theme/ZLDThemeManager.h"
#include "kit/model/ZLImageElement.h"
#include "tests/app/editor/EditorTestSupport.h"

#include <QLabel>
#include <functional>
#include <QAbstractItemModelTester>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUrl>

#include <set>

namespace {

using Elements = std::vector<std::shared_ptr<ZLElement>>;

struct OutlineFixture : editortest::DocumentFixture {
    std::unique_ptr<ZLElementsViewController> pane = std::make_unique<ZLElementsViewController>();
    std::shared_ptr<ZLElement> a = addElement("A", {100, 100}, {50, 50});
    std::shared_ptr<ZLElement> b = addElement("B", {200, 100}, {50, 50});
    std::shared_ptr<ZLElement> c = addElement("C", {300, 100}, {50, 50});

    OutlineFixture()
    {
        pane->resize(300, 400);
        pane->setWc(wc.get());
        pane->show();
        settle();
    }
    ZLElementsOutlineModel& model() const { return *pane->outlineModel(); }
    QStringList rowNames(const QModelIndex& parent = QModelIndex()) const
    {
        QStringList names;
        for (int row = 0; row < model().rowCount(parent); ++row)
            names << model().data(model().index(row, ZLElementsOutlineModel::NameColumn, parent), Qt::DisplayRole).toString();
        return names;
    }
    QStringList childNames(const std::shared_ptr<ZLElement>& parent = nullptr) const
    {
        QStringList names;
        for (const auto& child : (parent ? parent : std::static_pointer_cast<ZLElement>(canvas()))->subelements())
            names << child->name();
        return names;
    }
    QObject* outlineSource() const { return pane->outlineView(); }
    std::shared_ptr<ZLElement> group(const QString& name, const Elements& children)
    {
        auto g = addElement(name, {500, 500}, {100, 100}, nullptr, true);
        undo()->disableUndoRegistration();
        for (const auto& child : children) {
            child->removeFromParentElement();
            g->insertSubelement(child, g->subelements().size());
        }
        undo()->enableUndoRegistration();
        pane->reload();
        return g;
    }
};

TEST(ZLElementsViewControllerTest, RowsListTheFrontMostElementFirst)
{
    OutlineFixture fx;
    EXPECT_EQ(fx.rowNames(), (QStringList{"C", "B", "A"}));
    EXPECT_EQ(fx.model().elementForIndex(fx.model().index(0, 0)), fx.c);
    EXPECT_EQ(fx.model().indexForElement(fx.a.get()).row(), 2);
    EXPECT_EQ(fx.pane->headerView()->titleTextField()->text(), QStringLiteral("Elements"));
    // New elements show up at once.
    fx.addElement("D", {10, 10}, {5, 5});
    EXPECT_EQ(fx.rowNames(), (QStringList{"D", "C", "B", "A"}));
}

TEST(ZLElementsViewControllerTest, DragAAboveCMakesItFrontMostInOneMoveStep)
{
    OutlineFixture fx;
    const std::size_t before = fx.undoSteps();
    QMimeData data;
    editortest::putElement(data, *fx.a);
    fx.pane->writeItems({fx.a});
    ASSERT_EQ(fx.pane->validateDrop(data, fx.outlineSource(), nullptr, 0), Qt::MoveAction);
    EXPECT_TRUE(fx.pane->acceptDrop(data, fx.outlineSource(), nullptr, 0));
    EXPECT_EQ(fx.childNames(), (QStringList{"B", "C", "A"}));
    EXPECT_EQ(fx.rowNames(), (QStringList{"A", "C", "B"}));
    fx.settle();
    EXPECT_EQ(fx.undoSteps(), before + 1);
    EXPECT_EQ(fx.undo()->undoActionName(), QStringLiteral("Move"));
    fx.undo()->undo();
    EXPECT_EQ(fx.childNames(), (QStringList{"A", "B", "C"}));

    // C just below A's row (child index 3) goes to the back.
    fx.pane->writeItems({fx.c});
    EXPECT_TRUE(fx.pane->acceptDrop(data, fx.outlineSource(), nullptr, 3));
    EXPECT_EQ(fx.childNames(), (QStringList{"C", "A", "B"}));
}

TEST(ZLElementsViewControllerTest, DropIndexIsLoweredOnlyWithinTheSameParent)
{
    OutlineFixture fx;
    auto g = fx.group("G", {fx.b, fx.c}); // canvas: A, G(B, C); rows: G, A
    QMimeData data;
    editortest::putElement(data, *fx.b);
    // B (index 0 in G) dropped between G's row and A's row: model index 1 of the canvas.
    fx.pane->writeItems({fx.b});
    EXPECT_TRUE(fx.pane->acceptDrop(data, fx.outlineSource(), nullptr, 1));
    EXPECT_EQ(fx.childNames(), (QStringList{"A", "B", "G"}));
    EXPECT_EQ(fx.childNames(g), (QStringList{"C"}));
    // Onto a group: behind its existing children.
    fx.pane->writeItems({fx.a});
    EXPECT_TRUE(fx.pane->acceptDrop(data, fx.outlineSource(), g, -1));
    EXPECT_EQ(fx.childNames(g), (QStringList{"A", "C"}));
}

TEST(ZLElementsViewControllerTest, DropsThatTakeNothingAreRefused)
{
    OutlineFixture fx;
    auto g = fx.group("G", {fx.c});
    fx.b->setClassType(1); // a button takes no children
    QTemporaryDir dir;
    const QString text = dir.filePath("notes.txt");
    QFile file(text);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("words");
    file.close();
    const QString png = dir.filePath("picture.png");
    QImage(4, 4, QImage::Format_ARGB32).save(png);

    QMimeData elements;
    editortest::putElement(elements, *fx.a);
    QMimeData emptyElement;
    emptyElement.setData(ZLElementPasteboard::elementType(), QByteArray());
    QMimeData garbledElement;
    garbledElement.setData(ZLElementPasteboard::elementType(), QByteArray("{\"version\": 1, \"element\": [\"../\"]"));
    QMimeData oldFormatElement;
    oldFormatElement.setData(QStringLiteral("io.zaltro.zlelement"), ZLElementPasteboard::pasteboardPropertyList(*fx.a));
    QMimeData textFile;
    textFile.setUrls({QUrl::fromLocalFile(text)});
    QMimeData image;
    image.setUrls({QUrl::fromLocalFile(png)});
    QMimeData plain;
    plain.setText("hello");
    QWidget otherWindow;
    QWidget sameWindowView(fx.pane.get());

    fx.pane->writeItems({g});
    struct Case {
        const QMimeData* data;
        const QObject* source;
        std::shared_ptr<ZLElement> parent;
        Qt::DropAction expected;
        const char* what;
    };
    const Case cases[] = {
        {&elements, fx.outlineSource(), fx.b, Qt::IgnoreAction, "onto a button"},
        {&elements, fx.outlineSource(), fx.c, Qt::IgnoreAction, "a group into its own child"},
        {&elements, fx.outlineSource(), g, Qt::IgnoreAction, "a group onto itself"},
        {&elements, fx.outlineSource(), nullptr, Qt::MoveAction, "a move inside the outline"},
        {&elements, &sameWindowView, nullptr, Qt::IgnoreAction, "another view of the same window"},
        {&elements, &otherWindow, nullptr, Qt::CopyAction, "another window"},
        {&emptyElement, &otherWindow, nullptr, Qt::IgnoreAction, "an element without data"},
        {&garbledElement, &otherWindow, nullptr, Qt::IgnoreAction, "an element that does not read"},
        {&oldFormatElement, &otherWindow, nullptr, Qt::IgnoreAction, "an element under another type"},
        {&textFile, nullptr, nullptr, Qt::IgnoreAction, "a file that is no image"},
        {&image, nullptr, nullptr, Qt::MoveAction, "an image file"},
        {&plain, nullptr, nullptr, Qt::IgnoreAction, "data of no known type"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fx.pane->validateDrop(*c.data, c.source, c.parent, 0), c.expected) << c.what;
    }
    EXPECT_FALSE(fx.pane->acceptDrop(textFile, nullptr, nullptr, 0));
    EXPECT_FALSE(fx.pane->acceptDrop(plain, &otherWindow, nullptr, 0));
    EXPECT_FALSE(fx.pane->acceptDrop(garbledElement, &otherWindow, nullptr, 0));
    EXPECT_TRUE(fx.pane->acceptDrop(image, nullptr, nullptr, 0));

    // Elements from another window: what was dropped is pasted, not the drag pasteboard.
    fx.wc->copyElements({fx.b});
    const std::size_t before = fx.canvas()->subelements().size();
    EXPECT_TRUE(fx.pane->acceptDrop(elements, &otherWindow, nullptr, 0));
    EXPECT_EQ(fx.canvas()->subelements().size(), before + 1);
    EXPECT_TRUE(fx.childNames().contains(QStringLiteral("A 2"))) << fx.childNames().join(',').toStdString();
    EXPECT_FALSE(fx.childNames().contains(QStringLiteral("B 2"))) << fx.childNames().join(',').toStdString();
}

TEST(ZLElementsViewControllerTest, ARangeJoinsTheSelectionFromTheEndFarthestFromTheSelection)
{
    OutlineFixture fx;
    auto d = fx.addElement("D", {1, 1}, {5, 5});
    auto e = fx.addElement("E", {1, 1}, {5, 5});
    auto f = fx.addElement("F", {1, 1}, {5, 5});
    auto g = fx.addElement("G", {1, 1}, {5, 5}); // rows: G F E D C B A (row 0 .. 6)
    fx.pane->proposeSelection({fx.b, fx.c, d}); // rows 5, 4, 3 with nothing selected: bottom first
    EXPECT_EQ(fx.selection()->selectedElements(), (Elements{fx.b, fx.c, d}));

    fx.selection()->selectElements({fx.a}); // row 6
    fx.pane->proposeSelection({e, d, fx.c, fx.b, fx.a});
    EXPECT_EQ(fx.selection()->selectedElements(), (Elements{fx.a, fx.b, fx.c, d, e}));
    (void)f;
    (void)g;
}

TEST(ZLElementsViewControllerTest, LockedRowsStayOutOfTheModelSelection)
{
    OutlineFixture fx;
    fx.b->setLocked(true);
    fx.selection()->selectElements({fx.a});
    fx.pane->proposeSelection({fx.b});
    EXPECT_TRUE(fx.selection()->selectedElements().empty());
    // Locking a selected element through its button deselects it.
    fx.selection()->selectElements({fx.c});
    ZLLockButton* lock = fx.pane->lockCellForElement(fx.c.get())->lockButton();
    QTest::mouseClick(lock, Qt::LeftButton, {}, lock->rect().center());
    fx.settle();
    EXPECT_TRUE(fx.c->locked());
    EXPECT_TRUE(fx.selection()->selectedElements().empty());
}

TEST(ZLElementsViewControllerTest, CanvasSelectionExpandsCollapsedGroupsAndHighlightsTheRow)
{
    OutlineFixture fx;
    auto g = fx.group("G", {fx.c});
    ASSERT_FALSE(g->expanded());
    fx.selection()->selectElements({fx.c});
    EXPECT_TRUE(g->expanded());
    EXPECT_EQ(fx.pane->highlightedElements(), (Elements{fx.c}));
    // Clicking a row selects its element in the model.
    const QModelIndex aRow = fx.model().indexForElement(fx.a.get(), ZLElementsOutlineModel::NameColumn);
    QTest::mouseClick(fx.pane->outlineView()->viewport(), Qt::LeftButton, {}, fx.pane->outlineView()->visualRect(aRow).center());
    EXPECT_EQ(fx.selection()->selectedElements(), (Elements{fx.a}));
}

// A selection made on the canvas opens every closed group above each selected row, however the
// rows lie: runs of one group, groups inside groups, parents taken in turn; nothing else opens.
TEST(ZLElementsViewControllerTest, SelectionOpensEveryClosedGroupAboveItsRows)
{
    OutlineFixture fx;
    auto x1 = fx.addElement("X1", {1, 1}, {5, 5});
    auto x2 = fx.addElement("X2", {1, 1}, {5, 5});
    auto y1 = fx.addElement("Y1", {1, 1}, {5, 5});
    auto z1 = fx.addElement("Z1", {1, 1}, {5, 5});
    auto inner1 = fx.group("I1", {x1, x2});
    auto inner2 = fx.group("I2", {y1});
    auto outer = fx.group("O", {inner1, inner2});
    auto other = fx.group("P", {z1});
    const Elements groups{outer, inner1, inner2, other};
    struct Case {
        const char* what;
        Elements selected;
        Elements opened;
    };
    const Case cases[] = {
        {"one row two groups deep", {x1}, {outer, inner1}},
        {"a run of one group, then its sibling group", {x1, x2, y1}, {outer, inner1, inner2}},
        {"sibling groups the other way round", {y1, x2}, {outer, inner1, inner2}},
        {"two parents taken in turn", {x1, z1, x2}, {outer, inner1, other}},
        {"a top-level row first", {fx.a, y1}, {outer, inner2}},
        {"a group's own row", {inner2}, {outer}},
    };
    for (const Case& c : cases) {
        fx.selection()->deselectAllElements();
        for (const auto& g : groups)
            g->setExpanded(false);
        fx.settle();
        fx.selection()->selectElements(c.selected);
        fx.settle();
        for (const auto& g : groups) {
            const bool opened = std::find(c.opened.begin(), c.opened.end(), g) != c.opened.end();
            EXPECT_EQ(g->expanded(), opened) << c.what << " " << g->name().toStdString();
            EXPECT_EQ(fx.pane->outlineView()->isExpanded(fx.model().indexForElement(g.get(), 0)), opened)
                << c.what << " " << g->name().toStdString();
        }
        std::set<std::shared_ptr<ZLElement>> shown;
        for (const QModelIndex& row : fx.pane->outlineView()->selectionModel()->selectedRows())
            shown.insert(fx.model().elementForIndex(row));
        EXPECT_EQ(shown, std::set<std::shared_ptr<ZLElement>>(c.selected.begin(), c.selected.end())) << c.what;
    }
}

// Clicks on the real buttons of the visibility and lock cells: each toggles its flag on the element
// and its descendants in one undo step, the cells follow the model (also through undo), and the
// click selects nothing.
TEST(ZLElementsViewControllerTest, RowButtonsToggleInOneUndoStepAndCellsFollowTheModel)
{
    enum class Button { Visibility, Lock };
    struct Case {
        Button button;
        const char* what;
    };
    const Case cases[] = {{Button::Visibility, "visibility"}, {Button::Lock, "lock"}};
    for (const Case& c : cases) {
        OutlineFixture fx;
        auto g = fx.group("G", {fx.c});
        g->setExpanded(true);
        fx.pane->reload();
        fx.settle();
        const auto flag = [&c](const ZLElement& element) { return c.button == Button::Visibility ? element.hidden() : element.locked(); };
        // What each cell shows: true when it shows the flag set (eye off, or locked).
        const auto cellShowsFlag = [&](const std::shared_ptr<ZLElement>& element) {
            if (c.button == Button::Visibility) {
                ZLVisibilityTableViewCell* cell = fx.pane->visibilityCellForElement(element.get());
                EXPECT_NE(cell, nullptr) << c.what;
                return cell && !cell->buttonState();
            }
            ZLLockTableCell* cell = fx.pane->lockCellForElement(element.get());
            EXPECT_NE(cell, nullptr) << c.what;
            return cell && cell->lockButton()->locked();
        };
        const auto click = [&](const std::shared_ptr<ZLElement>& element) {
            QAbstractButton* button = nullptr;
            if (c.button == Button::Visibility)
                button = fx.pane->visibilityCellForElement(element.get())->visibilityButton();
            else
                button = fx.pane->lockCellForElement(element.get())->lockButton();
            ASSERT_TRUE(button->isVisible()) << c.what;
            QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
            fx.settle();
        };

        const std::size_t before = fx.undoSteps();
        click(fx.b);
        EXPECT_TRUE(flag(*fx.b)) << c.what;
        EXPECT_TRUE(cellShowsFlag(fx.b)) << c.what;
        EXPECT_FALSE(cellShowsFlag(fx.a)) << c.what;
        EXPECT_TRUE(fx.selection()->selectedElements().empty()) << c.what;
        EXPECT_EQ(fx.undoSteps(), before + 1) << c.what;

        // A group takes its children along; its child's cell shows it.
        click(g);
        EXPECT_TRUE(flag(*fx.c)) << c.what;
        EXPECT_TRUE(cellShowsFlag(fx.c)) << c.what;
        EXPECT_EQ(fx.undoSteps(), before + 2) << c.what;

        fx.undo()->undo();
        fx.settle();
        EXPECT_FALSE(flag(*g)) << c.what;
        EXPECT_FALSE(flag(*fx.c)) << c.what;
        EXPECT_FALSE(cellShowsFlag(fx.c)) << c.what;
        fx.undo()->undo();
        fx.settle();
        EXPECT_FALSE(flag(*fx.b)) << c.what;
        EXPECT_FALSE(cellShowsFlag(fx.b)) << c.what;

        // A second click turns it back.
        click(fx.a);
        click(fx.a);
        EXPECT_FALSE(flag(*fx.a)) << c.what;
        EXPECT_FALSE(cellShowsFlag(fx.a)) << c.what;
    }
}

// A lock or hide of many elements at once (the menu's command on a selection) and its undo and
// redo: every row's cell shows the element's state after each.
TEST(ZLElementsViewControllerTest, CellsFollowALockOrHideOfManyAndItsUndo)
{
    for (const bool lock : {true, false}) {
        SCOPED_TRACE(lock ? "lock" : "hide");
        OutlineFixture fx;
        const Elements all{fx.a, fx.b, fx.c};
        const auto cellsShow = [&](bool value) {
            for (const auto& element : all) {
                const bool shown = lock ? fx.pane->lockCellForElement(element.get())->lockButton()->locked()
                                        : !fx.pane->visibilityCellForElement(element.get())->buttonState();
                if (shown != value)
                    return false;
            }
            return true;
        };
        (lock ? &ZLElement::setLockedOfElements : &ZLElement::setHiddenOfElements)(all, true);
        fx.settle();
        EXPECT_TRUE(cellsShow(true));
        fx.undo()->undo();
        fx.settle();
        EXPECT_TRUE(cellsShow(false));
        fx.undo()->redo();
        fx.settle();
        EXPECT_TRUE(cellsShow(true));
    }
}

// The eye shows the theme's images: on for a visible element, off for a hidden one, the selected
// variants on a selected row, and a theme change brings the new theme's images.
TEST(ZLElementsViewControllerTest, VisibilityImagesFollowStateRowSelectionAndTheme)
{
    OutlineFixture fx;
    ZLDThemeManager& themes = ZLDThemeManager::sharedManager();
    fx.b->setHidden(true);
    fx.selection()->selectElements({fx.a});
    fx.settle();
    struct Case {
        const char* theme;
        std::shared_ptr<ZLElement> element;
        bool selected;
        bool on;
    };
    const Case cases[] = {
        {"Light", fx.a, true, true}, {"Light", fx.b, false, false}, {"Light", fx.c, false, true},
        {"Dark", fx.a, true, true},  {"Dark", fx.b, false, false},  {"Dark", fx.c, false, true},
    };
    for (const Case& c : cases) {
        themes.selectThemeWithName(QString::fromLatin1(c.theme));
        fx.settle();
        const std::shared_ptr<ZLDTheme> theme = ZLDThemeManager::currentTheme();
        const QString label = QStringLiteral("%1 %2").arg(QString::fromLatin1(c.theme), c.element->name());
        ZLVisibilityTableViewCell* cell = fx.pane->visibilityCellForElement(c.element.get());
        ASSERT_NE(cell, nullptr) << label.toStdString();
        auto* row = qobject_cast<ZLTableRowView*>(cell->parentWidget());
        ASSERT_NE(row, nullptr) << label.toStdString();
        EXPECT_EQ(row->isSelected(), c.selected) << label.toStdString();
        EXPECT_EQ(cell->representedElement(), c.element);
        EXPECT_EQ(cell->buttonState(), c.on) << label.toStdString();
        const QImage off = c.selected ? theme->visibilityOFFSelected() : theme->visibilityOFF();
        const QImage on = c.selected ? theme->visibilityONSelected() : theme->visibilityON();
        EXPECT_EQ(ZLDImage::nameOfImage(cell->image()), ZLDImage::nameOfImage(off)) << label.toStdString();
        EXPECT_EQ(ZLDImage::nameOfImage(cell->alternateImage()), ZLDImage::nameOfImage(on)) << label.toStdString();
        EXPECT_EQ(ZLDImage::nameOfImage(cell->shownImage()), ZLDImage::nameOfImage(c.on ? on : off)) << label.toStdString();
        EXPECT_FALSE(ZLDImage::nameOfImage(cell->shownImage()).isEmpty()) << label.toStdString();
        // The lock cell sits in a row view of the same row.
        auto* lockRow = qobject_cast<ZLTableRowView*>(fx.pane->lockCellForElement(c.element.get())->parentWidget());
        ASSERT_NE(lockRow, nullptr);
        EXPECT_EQ(lockRow->isSelected(), c.selected) << label.toStdString();
    }
    // Selecting another row moves the selected look with it.
    fx.selection()->selectElements({fx.c});
    fx.settle();
    EXPECT_EQ(fx.pane->visibilityCellForElement(fx.c.get())->backgroundStyle(), ZLDBackgroundStyle::Emphasized);
    EXPECT_EQ(fx.pane->visibilityCellForElement(fx.a.get())->backgroundStyle(), ZLDBackgroundStyle::Normal);
    themes.selectThemeWithName(QStringLiteral("Light"));
}

TEST(ZLElementsViewControllerTest, MaskButtonSelectsShowsAndHidesTheMask)
{
    OutlineFixture fx;
    auto owner = fx.addElement("Owner", {100, 100}, {50, 50});
    auto mask = ZLImageElement::create();
    owner->setMask(mask);
    fx.pane->reload();
    EXPECT_EQ(ZLElementsViewController::maskState(*owner, false), 1);

    fx.selection()->selectElements({mask});
    fx.pane->didClickMaskButtonOn(owner, true); // Shift on a shown, selected mask
    EXPECT_FALSE(fx.selection()->elementIsSelected(mask));
    EXPECT_TRUE(mask->hidden());
    EXPECT_EQ(ZLElementsViewController::maskState(*owner, false), 2);

    fx.selection()->selectElements({fx.a});
    fx.pane->didClickMaskButtonOn(owner, false); // plain click on a hidden mask
    EXPECT_FALSE(mask->hidden());
    EXPECT_EQ(fx.selection()->selectedElements(), (Elements{mask}));
    EXPECT_EQ(ZLElementsViewController::maskState(*owner, true), 0);
    EXPECT_FALSE(ZLElementsViewController::maskState(*fx.a, false).has_value());
}

TEST(ZLElementsViewControllerTest, RenamingGivesANameNoOtherElementBears)
{
    OutlineFixture fx;
    const QModelIndex row = fx.model().indexForElement(fx.b.get(), ZLElementsOutlineModel::NameColumn);
    EXPECT_TRUE(fx.model().setData(row, QStringLiteral("A"), Qt::EditRole));
    EXPECT_EQ(fx.b->name(), QStringLiteral("A 2"));
    EXPECT_TRUE(fx.model().setData(row, QStringLiteral("  Bee\n"), Qt::EditRole));
    EXPECT_EQ(fx.b->name(), QStringLiteral("Bee"));

}

TEST(ZLElementsViewControllerTest, RenamingInTheCellIsOneStepAndEndsNotEditable)
{
    OutlineFixture fx;
    ElementCellView* cell = fx.pane->cellForElement(fx.c.get());
    ASSERT_NE(cell, nullptr);
    QLineEdit* name = cell->layerName();
    EXPECT_TRUE(name->isReadOnly());

    fx.selection()->selectElements({fx.c});
    fx.pane->renameTopSelectedRow();
    EXPECT_FALSE(name->isReadOnly());
    EXPECT_EQ(name->selectedText(), QStringLiteral("C"));
    const std::size_t before = fx.undoSteps();
    name->setText(QStringLiteral("A"));
    emit name->editingFinished();
    EXPECT_EQ(fx.c->name(), QStringLiteral("A 2"));
    EXPECT_EQ(name->text(), QStringLiteral("A 2"));
    EXPECT_TRUE(name->isReadOnly());
    fx.settle();
    EXPECT_EQ(fx.undoSteps(), before + 1);
    // Ending again without editing renames nothing.
    emit name->editingFinished();
    fx.settle();
    EXPECT_EQ(fx.undoSteps(), before + 1);
    // Nothing selected: no cell becomes editable.
    fx.selection()->deselectAllElements();
    fx.pane->renameTopSelectedRow();
    EXPECT_TRUE(name->isReadOnly());
}

TEST(ZLElementsViewControllerTest, EveryRowShowsItsElementInAnElementCell)
{
    OutlineFixture fx;
    auto g = fx.group("G", {fx.c});
    auto mask = ZLImageElement::create();
    fx.b->setMask(mask);
    fx.a->setLocked(true);
    fx.pane->reload();
    struct Case {
        std::shared_ptr<ZLElement> element;
        double opacity;
        bool maskShown;
    };
    const Case cases[] = {{fx.a, 0.5, false}, {fx.b, 1.0, true}, {g, 1.0, false}, {fx.c, 1.0, false}};
    for (const Case& c : cases) {
        ElementCellView* cell = fx.pane->cellForElement(c.element.get());
        ASSERT_NE(cell, nullptr) << c.element->name().toStdString();
        EXPECT_EQ(cell->representedElement(), c.element);
        EXPECT_EQ(cell->layerName()->text(), c.element->name());
        EXPECT_EQ(cell->delegate(), fx.pane.get());
        EXPECT_DOUBLE_EQ(ZLElementRowAppearance::opacityOf(*cell), c.opacity) << c.element->name().toStdString();
        EXPECT_EQ(cell->maskButton()->isVisibleTo(cell), c.maskShown) << c.element->name().toStdString();
        EXPECT_NE(cell->itemImage()->pixmap().cacheKey(), QPixmap().cacheKey()) << c.element->name().toStdString();
    }
    EXPECT_EQ(fx.pane->cellForElement(mask.get()), nullptr);
    EXPECT_EQ(fx.pane->cellForElement(fx.canvas().get()), nullptr);

    // The row of a selected element is drawn selected with the mode's colour; a renamed
    // element's cell shows the new name.
    fx.selection()->selectElements({fx.b});
    auto* row = qobject_cast<ZLTableRowView*>(fx.pane->cellForElement(fx.b.get())->parentWidget());
    ASSERT_NE(row, nullptr);
    EXPECT_TRUE(row->isSelected());
    EXPECT_EQ(row->fillColor(), ZLDThemeManager::currentTheme()->setupSelectedColor());
    EXPECT_FALSE(qobject_cast<ZLTableRowView*>(fx.pane->cellForElement(g.get())->parentWidget())->isSelected());
    fx.b->setName(QStringLiteral("Bee"));
    EXPECT_EQ(fx.pane->cellForElement(fx.b.get())->layerName()->text(), QStringLiteral("Bee"));

    // A click on the name selects the row (the field passes it to the outline). The click goes
    // through the window, which delivers it as the platform would.
    QLineEdit* gName = fx.pane->cellForElement(g.get())->layerName();
    QWidget* window = fx.pane->window();
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, gName->mapTo(window, gName->rect().center()));
    EXPECT_EQ(fx.selection()->selectedElements(), (Elements{g}));
}

TEST(ZLElementsViewControllerTest, ClicksOnTheCellsMaskButtonSelectAndHideTheMask)
{
    OutlineFixture fx;
    auto mask = ZLImageElement::create();
    fx.b->setMask(mask);
    fx.pane->reload();
    auto* button = qobject_cast<MaskSelectionButton*>(fx.pane->cellForElement(fx.b.get())->maskButton());
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->maskState(), 1u);

    fx.selection()->selectElements({fx.a});
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    EXPECT_EQ(fx.selection()->selectedElements(), (Elements{mask}));
    EXPECT_EQ(button->maskState(), 0u);
    EXPECT_EQ(button->selectionColor(), ZLDThemeManager::currentTheme()->setupSelectedColor());

    QTest::mouseClick(button, Qt::LeftButton, Qt::ShiftModifier, button->rect().center());
    EXPECT_TRUE(fx.selection()->selectedElements().empty());
    EXPECT_TRUE(mask->hidden());
    EXPECT_EQ(button->maskState(), 2u);
}

TEST(ZLElementsViewControllerTest, ExpansionIsStoredInTheElements)
{
    OutlineFixture fx;
    auto g = fx.group("G", {fx.c});
    const QModelIndex row = fx.model().indexForElement(g.get(), 0);
    fx.pane->outlineView()->expand(row);
    EXPECT_TRUE(g->expanded());
    fx.pane->outlineView()->collapse(row);
    EXPECT_FALSE(g->expanded());
    g->setExpanded(true);
    fx.pane->reload();
    EXPECT_TRUE(fx.pane->outlineView()->isExpanded(fx.model().indexForElement(g.get(), 0)));
}

TEST(ZLElementsViewControllerTest, ContextMenuHasRename)
{
    OutlineFixture fx;
    QStringList titles;
    for (QAction* action : fx.pane->contextMenu()->actions())
        titles << action->text();
    EXPECT_EQ(titles, (QStringList{"Duplicate", "Duplicate In Place", "Delete", "Group", "Ungroup", "Rename", "Delete Mask", "Show Mask"}));
    EXPECT_EQ(fx.pane->outlineView()->focusPolicy(), Qt::NoFocus);
}

// The outline's rows from the top of the view down to its bottom edge.
std::vector<QModelIndex> rowsInSight(ZLElementsOutlineView* view)
{
    std::vector<QModelIndex> rows;
    for (QModelIndex row = view->indexAt(QPoint(0, 0)); row.isValid() && view->visualRect(row).top() < view->viewport()->height();
         row = view->indexBelow(row))
        rows.push_back(row);
    return rows;
}

} // namespace

TEST(ZLElementsViewControllerTest, RowColoursFollowTheThemeAndTheMode)
{
    OutlineFixture fx;
    ZLDThemeManager& themes = ZLDThemeManager::sharedManager();
    themes.selectThemeWithName(QStringLiteral("Light"));
    const QPalette& palette = fx.pane->outlineView()->palette();
    EXPECT_EQ(palette.color(QPalette::Base), ZLDThemeLight().unselectedColor());
    EXPECT_EQ(palette.color(QPalette::Highlight), ZLDThemeLight().setupSelectedColor());

    themes.selectThemeWithName(QStringLiteral("Dark"));
    EXPECT_EQ(fx.pane->outlineView()->palette().color(QPalette::Base), ZLDThemeDark().unselectedColor());

    fx.selectAnimation();
    fx.settle();
    EXPECT_EQ(fx.pane->outlineView()->palette().color(QPalette::Highlight), ZLDThemeDark().animateSelectedColor());
    themes.selectThemeWithName(QStringLiteral("Light"));
}

namespace {

// The outline's rows below `parent` as text: name, then the children in brackets; an open group
// is marked with "+".
QString outlineShape(const QAbstractItemModel& model, const QTreeView* view, const QModelIndex& parent = QModelIndex())
{
    QStringList rows;
    for (int row = 0; row < model.rowCount(parent); ++row) {
        const QModelIndex index = model.index(row, 0, parent);
        QString text = model.index(row, ZLElementsOutlineModel::NameColumn, parent).data(Qt::DisplayRole).toString();
        if (view && view->isExpanded(index))
            text += QLatin1Char('+');
        if (model.rowCount(index) > 0)
            text += QLatin1Char('[') + outlineShape(model, view, index) + QLatin1Char(']');
        rows << text;
    }
    return rows.join(QLatin1Char(' '));
}

// The shape a freshly built outline gives the same project, groups opened as their elements say.
QString freshOutlineShape(const std::shared_ptr<ZLProject>& project, const ZLElement* root, const ZLElementsOutlineModel& fresh,
                          const QModelIndex& parent = QModelIndex())
{
    QStringList rows;
    for (int row = 0; row < fresh.rowCount(parent); ++row) {
        const QModelIndex index = fresh.index(row, 0, parent);
        const std::shared_ptr<ZLElement> element = fresh.elementForIndex(index);
        QString text = element->name();
        // A row is open in the view when its element is stored open and every row above it is.
        bool open = element->isGroup() && element->expanded();
        for (auto up = element->parentElement(); open && up && up.get() != root; up = up->parentElement())
            open = up->expanded();
        if (open)
            text += QLatin1Char('+');
        if (fresh.rowCount(index) > 0)
            text += QLatin1Char('[') + freshOutlineShape(project, root, fresh, index) + QLatin1Char(']');
        rows << text;
    }
    return rows.join(QLatin1Char(' '));
}

// The outline the pane shows, and the one a model built afresh on the same project shows.
QString shownOutline(OutlineFixture& fx) { return outlineShape(fx.model(), fx.pane->outlineView()); }
QString freshOutline(OutlineFixture& fx)
{
    ZLElementsOutlineModel fresh;
    fresh.setProject(fx.project());
    return freshOutlineShape(fx.project(), fx.canvas().get(), fresh);
}

} // namespace

// Edits of the tree reach the outline row by row: after each one (and its undo and redo) the
// rows, their nesting and which groups are open equal those of an outline built afresh, the
// cells in sight show their rows' elements, and the outline was never rebuilt. Qt's model checker
// watches every change the model announces and checks the whole model after each edit.
TEST(ZLElementsViewControllerTest, EditsKeepTheOutlineEqualToAFreshOne)
{
    OutlineFixture fx;
    auto d = fx.addElement("D", {1, 1}, {5, 5});
    auto e = fx.addElement("E", {1, 1}, {5, 5});
    const QAbstractItemModelTester watcher(&fx.model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    int resets = 0;
    QObject::connect(&fx.model(), &QAbstractItemModel::modelReset, [&resets] { ++resets; });
    fx.settle();

    using Step = std::function<void(OutlineFixture&)>;
    struct Case {
        const char* what;
        Step step;
    };
    const auto undo = [](OutlineFixture& f) { f.undo()->undo(); };
    const auto redo = [](OutlineFixture& f) { f.undo()->redo(); };
    const Case cases[] = {
        {"insert at the front", [](OutlineFixture& f) { f.addElement("F", {1, 1}, {5, 5}); }},
        {"insert at the back", [](OutlineFixture& f) { f.canvas()->insertSubelement(ZLElement::create(), 0); }},
        {"group two", [&](OutlineFixture& f) {
             f.selection()->selectElements({f.b, d});
             f.wc->groupElements();
         }},
        {"undo the group", undo},
        {"redo the group", redo},
        {"open the group", [&](OutlineFixture& f) { f.b->parentElement()->setExpanded(true); }},
        {"move into the group", [&](OutlineFixture& f) { f.project()->moveItems({e}, f.b->parentElement(), 0); }},
        {"move out to the front", [&](OutlineFixture& f) { f.project()->moveItems({f.b}, nullptr, int32_t(f.canvas()->subelementCount())); }},
        {"undo the move", undo},
        {"undo the move into the group", undo},
        {"redo it", redo},
        {"paste into the group", [&](OutlineFixture& f) {
             f.wc->copyElements({f.c});
             f.selection()->selectElements({e});
             f.wc->paste();
         }},
        {"delete a group's member", [&](OutlineFixture& f) {
             f.selection()->selectElements({d});
             f.wc->deleteSelection();
         }},
        {"undo the delete", undo},
        {"ungroup", [&](OutlineFixture& f) {
             f.selection()->selectElements({f.b->parentElement()});
             f.wc->ungroupElements();
         }},
        {"undo the ungroup", undo},
        {"rename in the outline", [&](OutlineFixture& f) {
             f.model().setData(f.model().indexForElement(d.get()), QStringLiteral("Renamed"), Qt::EditRole);
         }},
        {"undo the rename", undo},
        {"close the group in the outline", [&](OutlineFixture& f) {
             f.pane->outlineView()->collapse(f.model().indexForElement(f.b->parentElement().get(), 0));
         }},
        {"open it in the outline", [&](OutlineFixture& f) {
             f.pane->outlineView()->expand(f.model().indexForElement(f.b->parentElement().get(), 0));
         }},
        {"select a member and a top row", [&](OutlineFixture& f) { f.selection()->selectElements({f.b, f.a}); }},
        {"delete everything", [](OutlineFixture& f) {
             for (const auto& child : f.canvas()->subelements())
                 child->removeFromParentElement();
         }},
        {"undo it", undo},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.step(fx);
        fx.settle();
        const QAbstractItemModelTester check(&fx.model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
        EXPECT_EQ(shownOutline(fx), freshOutline(fx))
            << c.what;
        for (const auto& element : fx.canvas()->elementAndAllDescendants()) {
            if (element->isCanvas())
                continue;
            const QModelIndex row = fx.model().indexForElement(element.get(), 0);
            ASSERT_TRUE(row.isValid()) << c.what << " " << element->name().toStdString();
            EXPECT_EQ(fx.model().elementForIndex(row), element) << c.what;
            if (ElementCellView* cell = fx.pane->cellForElement(element.get())) {
                EXPECT_EQ(cell->representedElement(), element) << c.what;
            }
        }
    }
    EXPECT_EQ(resets, 0);
}

// The outline selects the rows of the selected elements whatever order the selection lists
// them in: in order, turned round (as after a move that reverses them), scattered, across parents.
TEST(ZLElementsViewControllerTest, TheOutlineSelectsTheSelectionInAnyOrder)
{
    OutlineFixture fx;
    auto d = fx.addElement("D", {1, 1}, {5, 5});
    auto e = fx.addElement("E", {1, 1}, {5, 5});
    auto f = fx.addElement("F", {1, 1}, {5, 5});
    auto g = fx.group(QStringLiteral("G"), {e, f});
    g->setExpanded(true);
    fx.settle();
    struct Case {
        const char* what;
        Elements selected;
    };
    const Case cases[] = {
        {"in order", {fx.a, fx.b, fx.c, d}},
        {"turned round", {d, fx.c, fx.b, fx.a}},
        {"scattered", {fx.c, fx.a, d}},
        {"across parents", {f, fx.a, e, fx.c}},
        {"across parents, turned round", {fx.c, e, fx.a, f}},
    };
    for (const Case& c : cases) {
        fx.selection()->deselectAllElements();
        fx.selection()->selectElements(c.selected);
        fx.settle();
        std::set<std::shared_ptr<ZLElement>> shown;
        for (const QModelIndex& row : fx.pane->outlineView()->selectionModel()->selectedRows())
            shown.insert(fx.model().elementForIndex(row));
        EXPECT_EQ(shown, std::set<std::shared_ptr<ZLElement>>(c.selected.begin(), c.selected.end())) << c.what;
    }
}

// Rebuilding the rows, and unbinding and binding the document again, keep the model whole for
// Qt's model checker and the views.
TEST(ZLElementsViewControllerTest, ResetsKeepTheOutlineModelWhole)
{
    OutlineFixture fx;
    auto g = fx.group("G", {fx.b, fx.c});
    g->setExpanded(true);
    fx.pane->reload();
    const QAbstractItemModelTester watcher(&fx.model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    fx.pane->reload();
    EXPECT_EQ(outlineShape(fx.model(), fx.pane->outlineView()), QStringLiteral("G+[C B] A"));
    fx.pane->setWc(nullptr);
    EXPECT_EQ(fx.model().rowCount(), 0);
    fx.pane->setWc(fx.wc.get());
    fx.settle();
    const QAbstractItemModelTester check(&fx.model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_EQ(outlineShape(fx.model(), fx.pane->outlineView()), QStringLiteral("G+[C B] A"));
}

// Elements a command drops are let go of in the turns after it, not inside it: the copies of an
// undone insertion, whose last references the redo step and the outline's rows that went hold
// (also the rows alone, for elements taken out without an undo step). The rows, the tree and the
// command's undo are as before.
TEST(ZLElementsViewControllerTest, ElementsACommandDropsGoInTheTurnsAfterIt)
{
    for (const bool undone : {true, false}) {
        SCOPED_TRACE(undone ? "an undone insertion" : "taken out without an undo step");
        OutlineFixture fx;
        std::vector<std::weak_ptr<ZLElement>> dropped;
        {
            const auto group = ZLGroupElement::create();
            const auto inGroup = ZLImageElement::create();
            const auto image = ZLImageElement::create();
            group->insertSubelement(inGroup, 0);
            dropped = {group, inGroup, image};
            if (!undone)
                fx.undo()->disableUndoRegistration();
            fx.canvas()->insertSubelements({{group, 3}, {image, 4}});
            fx.settle();
            if (undone)
                fx.undo()->undo();
            else
                fx.canvas()->removeSubelementsAtIndexes({3, 4});
            fx.undo()->enableUndoRegistration();
            fx.model().bringRowsUpToDate();
            fx.settle();
        }
        for (const auto& element : dropped)
            ASSERT_FALSE(element.expired());

        fx.c->removeFromParentElement();
        fx.model().bringRowsUpToDate();
        for (const auto& element : dropped)
            EXPECT_FALSE(element.expired()) << "let go of inside the command";
        fx.settle();
        for (const auto& element : dropped)
            EXPECT_TRUE(element.expired());
        EXPECT_EQ(outlineShape(fx.model(), fx.pane->outlineView()), QStringLiteral("B A"));
        fx.settle();
        fx.undo()->undo();
        fx.model().bringRowsUpToDate();
        EXPECT_EQ(outlineShape(fx.model(), fx.pane->outlineView()), QStringLiteral("C B A"));
        EXPECT_EQ(fx.childNames(), (QStringList{"A", "B", "C"}));
    }
}

// A theme change or a switch of mode changes how the rows look, not which rows there are: the
// rows stay (no reset, the scroll position kept), and the cells in sight show their elements with
// the theme's pictures and the colour of the theme and mode.
TEST(ZLElementsViewControllerTest, ThemesAndModesRestyleTheRowsInPlace)
{
    OutlineFixture fx;
    auto g = fx.group("G", {fx.b, fx.c});
    g->setExpanded(true);
    fx.pane->reload();
    for (int i = 0; i < 200; ++i)
        fx.addElement(QStringLiteral("E%1").arg(i), {1, 1}, {5, 5});
    fx.settle();
    ZLElementsOutlineView* view = fx.pane->outlineView();
    view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum() / 2);
    fx.settle();
    const int scrolled = view->verticalScrollBar()->value();
    const QString shape = outlineShape(fx.model(), view);
    const QSignalSpy resets(&fx.model(), &QAbstractItemModel::modelReset);
    const auto animation = ZLAnimation::create();
    fx.project()->animationsManager()->addAnimation(animation);
    ZLDThemeManager& themes = ZLDThemeManager::sharedManager();
    const ZLDThemeDark dark;
    const ZLDThemeLight light;
    struct Step {
        const char* what;
        std::function<void()> act;
        const ZLDTheme& theme;
        bool animate;
    };
    const Step steps[] = {
        {"dark", [&] { themes.selectThemeWithName(QStringLiteral("Dark")); }, dark, false},
        {"animate", [&] { fx.project()->animationsManager()->setSelectedAnimation(animation); }, dark, true},
        {"light", [&] { themes.selectThemeWithName(QStringLiteral("Light")); }, light, true},
        {"setup", [&] { fx.project()->animationsManager()->setSelectedAnimation(nullptr); }, light, false},
    };
    for (const Step& step : steps) {
        step.act();
        fx.settle();
        const ZLDTheme& theme = step.theme;
        const QColor selected = step.animate ? theme.animateSelectedColor() : theme.setupSelectedColor();
        EXPECT_EQ(resets.count(), 0) << step.what;
        EXPECT_EQ(view->verticalScrollBar()->value(), scrolled) << step.what;
        EXPECT_EQ(outlineShape(fx.model(), view), shape) << step.what;
        EXPECT_EQ(view->palette().color(QPalette::Highlight), selected) << step.what;
        int inSight = 0;
        for (const QModelIndex& row : rowsInSight(view)) {
            ++inSight;
            const std::shared_ptr<ZLElement> element = fx.model().elementForIndex(row);
            ElementCellView* cell = fx.pane->cellForElement(element.get());
            ASSERT_NE(cell, nullptr) << step.what;
            EXPECT_TRUE(cell->isVisible()) << step.what;
            EXPECT_EQ(cell->layerName()->text(), element->name()) << step.what;
            auto* rowView = qobject_cast<ZLTableRowView*>(cell->parentWidget());
            ASSERT_NE(rowView, nullptr) << step.what;
            EXPECT_EQ(rowView->disclosureOpenImage(), theme.disclosureOpen()) << step.what;
            EXPECT_EQ(rowView->selectionColor(), selected) << step.what;
            EXPECT_EQ(rowView->unselectionColor(), theme.unselectedColor()) << step.what;
        }
        EXPECT_GT(inSight, 3) << step.what;
    }
    EXPECT_NE(dark.unselectedColor(), light.unselectedColor());
    EXPECT_NE(dark.disclosureOpen(), light.disclosureOpen());
}

// Only the rows in sight carry cells; scrolling hands the cells of rows that leave to the rows
// that come, and every row in sight shows its own element.
TEST(ZLElementsViewControllerTest, OnlyRowsInSightHaveCellsAndScrollingReusesThem)
{
    OutlineFixture fx;
    for (int i = 0; i < 300; ++i)
        fx.addElement(QStringLiteral("E%1").arg(i), {1, 1}, {5, 5});
    fx.settle();
    ZLElementsOutlineView* view = fx.pane->outlineView();
    const auto rowViews = [&] { return view->viewport()->findChildren<ZLTableRowView*>(Qt::FindDirectChildrenOnly).size(); };
    const auto checkRowsInSight = [&](const char* where) {
        int inSight = 0;
        for (const QModelIndex& row : rowsInSight(view)) {
            ++inSight;
            const std::shared_ptr<ZLElement> element = fx.model().elementForIndex(row);
            ElementCellView* cell = fx.pane->cellForElement(element.get());
            ASSERT_NE(cell, nullptr) << where;
            EXPECT_TRUE(cell->isVisible()) << where;
            EXPECT_EQ(cell->layerName()->text(), element->name()) << where;
            EXPECT_EQ(cell->parentWidget()->geometry().center().y(), view->visualRect(row).center().y()) << where;
        }
        EXPECT_GT(inSight, 3) << where;
        EXPECT_EQ(fx.pane->rowsWithCells(), std::size_t(inSight)) << where;
    };
    checkRowsInSight("at the top");
    const qsizetype made = rowViews();
    EXPECT_LT(made, 3 * 60);
    view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum() / 2);
    fx.settle();
    checkRowsInSight("in the middle");
    view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum());
    fx.settle();
    checkRowsInSight("at the bottom");
    EXPECT_EQ(rowViews(), made);
}

// Without a window controller the outline is empty and hears nothing more from the old document.
TEST(ZLElementsViewControllerTest, UnbindingLeavesTheOldDocumentAlone)
{
    OutlineFixture fx;
    const std::size_t listeners = fx.selection()->selectionListeners().size();
    fx.pane->setWc(nullptr);
    EXPECT_EQ(fx.selection()->selectionListeners().size(), listeners - 1);
    EXPECT_EQ(fx.model().rowCount(), 0);
    EXPECT_EQ(fx.model().project(), nullptr);
    EXPECT_EQ(fx.pane->cellForElement(fx.a.get()), nullptr);
    fx.addElement("D", {1, 1}, {5, 5});
    fx.selection()->selectElements({fx.a});
    fx.a->setName(QStringLiteral("Ay"));
    fx.settle();
    EXPECT_EQ(fx.model().rowCount(), 0);
    EXPECT_TRUE(fx.pane->outlineView()->selectionModel()->selectedRows().isEmpty());
    // Bound again, it shows the document as it is now.
    fx.pane->setWc(fx.wc.get());
    EXPECT_EQ(fx.rowNames(), (QStringList{"D", "C", "B", "Ay"}));
    EXPECT_EQ(fx.selection()->selectionListeners().size(), listeners);
    EXPECT_EQ(fx.pane->highlightedElements(), (Elements{fx.a}));
}

namespace {

// Counts the calls a selection listener receives.
struct CountingSelectionListener : ZLElementSelectionManagerListener {
    int calls = 0;
    void elementSelectionManagerDidSelectElement(ZLElementSelectionManager&, const std::shared_ptr<ZLElement>&) override { ++calls; }
    void elementSelectionManagerDidDeselectElement(ZLElementSelectionManager&, const std::shared_ptr<ZLElement>&) override { ++calls; }
    void elementSelectionManagerDidChangeSelection(ZLElementSelectionManager&, const std::vector<ZLElementSelectionChange>&) override
    {
        ++calls;
    }
};

} // namespace

// A gesture's selection reaches listeners as one change: Select All, a range of rows in the
// outline, and a new range replacing it.
TEST(ZLElementsViewControllerTest, OneGestureIsOneSelectionChange)
{
    OutlineFixture fx;
    auto d = fx.addElement("D", {1, 1}, {5, 5});
    auto listener = std::make_shared<CountingSelectionListener>();
    fx.selection()->addSelectionListener(listener);
    struct Case {
        const char* what;
        std::function<void()> gesture;
        Elements selection;
    };
    // Rows: D C B A. A range as a Shift-click makes it.
    const auto selectRows = [&](const std::shared_ptr<ZLElement>& from, const std::shared_ptr<ZLElement>& to) {
        const QItemSelection rows(fx.model().indexForElement(from.get(), 0), fx.model().indexForElement(to.get(), 0));
        fx.pane->outlineView()->selectionModel()->select(rows, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    };
    const Case cases[] = {
        {"Select All", [&] { fx.wc->selectAll(); }, {fx.a, fx.b, fx.c, d}},
        {"a range of rows", [&] { selectRows(fx.c, fx.b); }, {fx.b, fx.c}},
        {"another range", [&] { selectRows(d, fx.a); }, {fx.a, fx.b, fx.c, d}},
        {"one row", [&] { selectRows(d, d); }, {d}},
    };
    for (const Case& c : cases) {
        listener->calls = 0;
        c.gesture();
        fx.settle();
        EXPECT_EQ(listener->calls, 1) << c.what;
        Elements selected = fx.selection()->selectedElements();
        std::sort(selected.begin(), selected.end(), [](const auto& x, const auto& y) { return x->name() < y->name(); });
        EXPECT_EQ(selected, c.selection) << c.what;
        EXPECT_EQ(fx.pane->highlightedElements().size(), c.selection.size()) << c.what;
    }
    fx.selection()->removeSelectionListener(listener.get());
}

namespace {

// Every change of rows the outline model announced to its views.
struct RowAnnouncements {
    int inserts = 0;
    int removals = 0;
    int layouts = 0;
    int resets = 0;

    explicit RowAnnouncements(const QAbstractItemModel& model)
    {
        QObject::connect(&model, &QAbstractItemModel::rowsInserted, [this] { ++inserts; });
        QObject::connect(&model, &QAbstractItemModel::rowsRemoved, [this] { ++removals; });
        QObject::connect(&model, &QAbstractItemModel::layoutChanged, [this] { ++layouts; });
        QObject::connect(&model, &QAbstractItemModel::modelReset, [this] { ++resets; });
    }
    int total() const { return inserts + removals + layouts + resets; }
};

// The outline shows the selection manager's selection: Qt's selection model, the highlighted
// elements and the row views of the rows in sight all say the same as the manager.
void expectShownSelectionIsTheManagers(OutlineFixture& fx, const char* what)
{
    ZLElementsOutlineView* view = fx.pane->outlineView();
    std::size_t selectedRows = 0;
    for (const auto& element : fx.canvas()->elementAndAllDescendants()) {
        if (element->isCanvas())
            continue;
        const QModelIndex row = fx.model().indexForElement(element.get(), 0);
        ASSERT_TRUE(row.isValid()) << what << " " << element->name().toStdString();
        const bool selected = fx.selection()->elementIsSelected(element);
        EXPECT_EQ(view->selectionModel()->isSelected(row), selected) << what << " " << element->name().toStdString();
        selectedRows += selected ? 1 : 0;
    }
    EXPECT_EQ(fx.pane->highlightedElements().size(), selectedRows) << what;
    EXPECT_EQ(selectedRows, fx.selection()->selectedElements().size()) << what;
    int inSight = 0;
    for (QModelIndex row = view->indexAt(QPoint(0, 0)); row.isValid() && view->visualRect(row).top() < view->viewport()->height();
         row = view->indexBelow(row)) {
        const std::shared_ptr<ZLElement> element = fx.model().elementForIndex(row);
        ElementCellView* cell = fx.pane->cellForElement(element.get());
        ASSERT_NE(cell, nullptr) << what;
        const auto* rowView = qobject_cast<const ZLTableRowView*>(cell->parentWidget());
        ASSERT_NE(rowView, nullptr) << what;
        EXPECT_EQ(rowView->isSelected(), fx.selection()->elementIsSelected(element)) << what << " " << element->name().toStdString();
        ++inSight;
    }
    EXPECT_GE(inSight, std::min(3, fx.model().rowCount())) << what;
}

// After a change: the rows pass Qt's model checks, equal those of an outline built afresh, and
// show the selection manager's selection.
void expectOutlineAsAFreshOne(OutlineFixture& fx, const char* what)
{
    const QAbstractItemModelTester check(&fx.model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_EQ(shownOutline(fx), freshOutline(fx));
    expectShownSelectionIsTheManagers(fx, what);
}

// Runs commands that move, make or remove every element of a flat canvas of `count` elements, and
// their undo and redo, checking the outline after each; gives how many changes of rows the
// outline announced for each.
std::vector<int> announcementsOfCommandsOnEveryElement(int count)
{
    OutlineFixture fx;
    for (int i = 0; i < count; ++i)
        fx.addElement(QStringLiteral("E%1").arg(i), {1, 1}, {5, 5});
    fx.settle();
    const QAbstractItemModelTester watcher(&fx.model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    RowAnnouncements announced(fx.model());

    struct Edit {
        const char* what;
        std::function<void(OutlineFixture&)> step;
        // A move of rows within one parent: announced as one change of the rows at most.
        bool oneChange = false;
    };
    const auto undo = [](OutlineFixture& f) { f.undo()->undo(); };
    const auto redo = [](OutlineFixture& f) { f.undo()->redo(); };
    // Every third element, scattered through the rows, so that the moves reorder them.
    const auto selectEveryThird = [](OutlineFixture& f) {
        std::vector<std::shared_ptr<ZLElement>> every;
        const auto children = f.canvas()->subelements();
        for (std::size_t i = 0; i < children.size(); i += 3)
            every.push_back(children[i]);
        f.selection()->selectElements(every);
    };
    const Edit edits[] = {
        {"bring every third to the front", [&](OutlineFixture& f) {
             selectEveryThird(f);
             f.wc->moveElementsToFront();
         }, true},
        {"undo bringing them to the front", undo, true},
        {"redo bringing them to the front", redo, true},
        {"send every third to the back", [&](OutlineFixture& f) {
             selectEveryThird(f);
             f.wc->moveElementsToBack();
         }, true},
        {"undo sending them to the back", undo, true},
        {"redo sending them to the back", redo, true},
        {"bring all forward", [](OutlineFixture& f) {
             f.wc->selectAll();
             f.wc->moveElementsForward();
         }, true},
        {"undo bringing all forward", undo, true},
        {"redo bringing all forward", redo, true},
        {"send every third backward", [&](OutlineFixture& f) {
             selectEveryThird(f);
             f.wc->moveElementsBackward();
         }, true},
        {"undo sending them backward", undo, true},
        {"redo sending them backward", redo, true},
        {"duplicate all", [](OutlineFixture& f) {
             f.wc->selectAll();
             f.wc->duplicateElements();
         }},
        {"undo the duplicate", undo},
        {"redo the duplicate", redo},
        {"delete all", [](OutlineFixture& f) {
             f.wc->selectAll();
             f.wc->deleteSelection();
         }},
        {"undo the delete", undo},
        {"redo the delete", redo},
        {"undo it again", undo},
        {"paste all", [](OutlineFixture& f) {
             f.wc->copyElements(f.canvas()->subelements());
             f.selection()->deselectAllElements();
             f.wc->paste();
         }},
        {"undo the paste", undo},
        {"redo the paste", redo},
        {"group all", [](OutlineFixture& f) {
             f.wc->selectAll();
             f.wc->groupElements();
         }},
        {"undo the group", undo},
        {"redo the group", redo},
        {"ungroup", [](OutlineFixture& f) {
             f.selection()->selectElements({f.canvas()->subelements().back()});
             f.wc->ungroupElements();
         }},
        {"undo the ungroup", undo},
        {"redo the ungroup", redo},
    };
    std::vector<int> announcements;
    for (const Edit& edit : edits) {
        SCOPED_TRACE(edit.what);
        const int before = announced.total();
        edit.step(fx);
        fx.settle();
        announcements.push_back(announced.total() - before);
        if (edit.oneChange) {
            EXPECT_LE(announcements.back(), 1);
        }
        expectOutlineAsAFreshOne(fx, edit.what);
    }
    EXPECT_EQ(announced.resets, 0);
    return announcements;
}

} // namespace

// Commands that make, remove or move every selected element, and their undo and redo, reach the
// outline as changes of its rows once per command, not once per element: Qt's model checker
// watches every announcement, the outline then equals one built afresh and shows the selection
// manager's selection, and the same commands on twice as many elements announce no more changes.
TEST(ZLElementsViewControllerTest, CommandsOnEveryElementChangeTheRowsOncePerCommand)
{
    const std::vector<int> announced = announcementsOfCommandsOnEveryElement(90);
    EXPECT_EQ(announcementsOfCommandsOnEveryElement(180), announced);
}

namespace {

// `groups` groups of `size` elements each, opened when `expanded`; gives the children whose
// place in their group `picked` accepts, group by group.
Elements makeGroups(OutlineFixture& fx, int groups, int size, bool expanded, const std::function<bool(int)>& picked)
{
    Elements chosen;
    for (int g = 0; g < groups; ++g) {
        Elements children;
        for (int i = 0; i < size; ++i)
            children.push_back(fx.addElement(QStringLiteral("G%1E%2").arg(g).arg(i), {1, 1}, {5, 5}));
        const auto group = fx.group(QStringLiteral("G%1").arg(g), children);
        if (expanded)
            group->setExpanded(true);
        for (int i = 0; i < size; ++i) {
            if (picked(i))
                chosen.push_back(children[std::size_t(i)]);
        }
    }
    return chosen;
}

// Neither the back-most nor the front-most child of a group of nine: a move forward or backward
// stays inside its group.
bool isSpreadInNine(int i) { return i == 1 || i == 4 || i == 7; }

} // namespace

// Commands that reorder the children of many groups at once (a selection spread over every
// group) lay the rows of all those groups out anew in one change of layout, not one per group
// (also beside rows that came and went, when the command takes elements out of their groups):
// each change of layout walks every persistent index, and a spread selection holds thousands.
// The outline then equals one built afresh and shows the selection manager's selection.
TEST(ZLElementsViewControllerTest, ReordersInManyGroupsAreOneChangeOfLayout)
{
    OutlineFixture fx;
    const Elements spread = makeGroups(fx, 5, 9, true, isSpreadInNine);
    fx.settle();
    const QAbstractItemModelTester watcher(&fx.model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    RowAnnouncements announced(fx.model());

    using Step = std::function<void(OutlineFixture&)>;
    struct Case {
        const char* what;
        Step step;
        // Every selected element stays in its group (to the front and to the back take them out).
        bool reordersOnly = true;
    };
    const auto undo = [](OutlineFixture& f) { f.undo()->undo(); };
    const auto redo = [](OutlineFixture& f) { f.undo()->redo(); };
    const auto onSpread = [&spread](void (ZLDWindowController::*command)()) {
        return [&spread, command](OutlineFixture& f) {
            f.selection()->selectElements(spread);
            f.settle();
            (f.wc.get()->*command)();
        };
    };
    const Case cases[] = {
        {"bring forward", onSpread(&ZLDWindowController::moveElementsForward)},
        {"undo it", undo},
        {"redo it", redo},
        {"send backward", onSpread(&ZLDWindowController::moveElementsBackward)},
        {"undo sending backward", undo},
        {"bring to the front", onSpread(&ZLDWindowController::moveElementsToFront), false},
        {"undo bringing to the front", undo, false},
        {"redo bringing to the front", redo, false},
        {"send to the back", onSpread(&ZLDWindowController::moveElementsToBack), false},
        {"undo sending to the back", undo, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const RowAnnouncements before = announced;
        c.step(fx);
        fx.settle();
        if (c.reordersOnly) {
            EXPECT_EQ(announced.layouts - before.layouts, 1);
            EXPECT_EQ(announced.inserts - before.inserts + announced.removals - before.removals, 0);
        } else {
            EXPECT_LE(announced.layouts - before.layouts, 1);
        }
        expectOutlineAsAFreshOne(fx, c.what);
    }
    EXPECT_EQ(announced.resets, 0);
}

namespace {

// Brings three elements of each of `groups` open groups of nine to the front of the canvas (out
// of their groups, three runs of rows going from each), sends them to the back, with the undo
// and redo of each; gives the changes of rows the outline announced for each step, checking after
// each that the outline equals one built afresh and shows the selection manager's selection.
std::vector<int> announcementsOfRunsLeavingManyGroups(int groups)
{
    OutlineFixture fx;
    const Elements spread = makeGroups(fx, groups, 9, true, isSpreadInNine);
    fx.settle();
    const QAbstractItemModelTester watcher(&fx.model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    RowAnnouncements announced(fx.model());
    const auto onSpread = [&spread](void (ZLDWindowController::*command)()) {
        return [&spread, command](OutlineFixture& f) {
            f.selection()->selectElements(spread);
            f.settle();
            (f.wc.get()->*command)();
        };
    };
    const auto undo = [](OutlineFixture& f) { f.undo()->undo(); };
    const auto redo = [](OutlineFixture& f) { f.undo()->redo(); };
    const std::pair<const char*, std::function<void(OutlineFixture&)>> steps[] = {
        {"bring to the front", onSpread(&ZLDWindowController::moveElementsToFront)},
        {"undo bringing to the front", undo},
        {"redo bringing to the front", redo},
        {"undo it again", undo},
        {"send to the back", onSpread(&ZLDWindowController::moveElementsToBack)},
        {"undo sending to the back", undo},
        {"redo sending to the back", redo},
    };
    std::vector<int> announcements;
    for (const auto& [what, step] : steps) {
        SCOPED_TRACE(what);
        const int before = announced.total();
        step(fx);
        fx.settle();
        announcements.push_back(announced.total() - before);
        expectOutlineAsAFreshOne(fx, what);
    }
    EXPECT_EQ(announced.resets, 0);
    return announcements;
}

} // namespace

// Runs of rows that leave (or come back to) many groups in one command are announced one by one
// only up to a few in all: each announcement goes through every persistent index of the views.
// Twice as many groups announce no more changes of rows, and the outline equals a fresh one.
TEST(ZLElementsViewControllerTest, RunsOfRowsInManyGroupsAreAnnouncedAFewInAll)
{
    const std::vector<int> fewer = announcementsOfRunsLeavingManyGroups(8);
    EXPECT_EQ(announcementsOfRunsLeavingManyGroups(16), fewer);
}

// With a selection of scattered rows (the copies of a duplicate lie between their sources),
// clicks in the outline still toggle and replace what the selection manager holds.
TEST(ZLElementsViewControllerTest, ClicksChangeAScatteredSelection)
{
    OutlineFixture fx;
    for (int i = 0; i < 20; ++i)
        fx.addElement(QStringLiteral("E%1").arg(i), {1, 1}, {5, 5});
    fx.wc->selectAll();
    fx.wc->duplicateElements();
    fx.settle();
    const Elements copies = fx.selection()->selectedElements();
    ASSERT_EQ(copies.size(), 23u);
    ZLElementsOutlineView* view = fx.pane->outlineView();
    const auto clickRow = [&](int row, Qt::KeyboardModifiers modifiers) {
        const QRect rect = view->visualRect(fx.model().index(row, ZLElementsOutlineModel::NameColumn));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, modifiers, rect.center());
        fx.settle();
    };
    // Row 0 is the copy of the front-most element, row 1 its source.
    const std::shared_ptr<ZLElement> firstCopy = fx.model().elementForIndex(fx.model().index(0, 0));
    const std::shared_ptr<ZLElement> firstSource = fx.model().elementForIndex(fx.model().index(1, 0));
    ASSERT_TRUE(fx.selection()->elementIsSelected(firstCopy));
    ASSERT_FALSE(fx.selection()->elementIsSelected(firstSource));

    clickRow(0, Qt::ControlModifier);
    EXPECT_FALSE(fx.selection()->elementIsSelected(firstCopy));
    EXPECT_EQ(fx.selection()->selectedElements().size(), copies.size() - 1);
    clickRow(1, Qt::ControlModifier);
    EXPECT_TRUE(fx.selection()->elementIsSelected(firstSource));
    EXPECT_EQ(fx.selection()->selectedElements().size(), copies.size());
    expectShownSelectionIsTheManagers(fx, "after Ctrl-clicks");
    clickRow(1, Qt::NoModifier);
    EXPECT_EQ(fx.selection()->selectedElements(), (Elements{firstSource}));
    expectShownSelectionIsTheManagers(fx, "after a click");
}

// Copies scattered through the children of several open groups (as a duplicate of every other
// child of each makes them), their undo and their redo: the rows of all the groups change in one
// change of layout, not in one per group, and the outline then equals one built afresh.
TEST(ZLElementsViewControllerTest, ScatteredCopiesInManyGroupsChangeTheLayoutOnce)
{
    OutlineFixture fx;
    Elements everyOther;
    for (int g = 0; g < 4; ++g) {
        const auto group = fx.addElement(QStringLiteral("G%1").arg(g), {500, 500}, {100, 100}, nullptr, true);
        for (int i = 0; i < 40; ++i) {
            const auto child = fx.addElement(QStringLiteral("G%1 E%2").arg(g).arg(i), {1, 1}, {5, 5}, group);
            if (i % 2 == 0)
                everyOther.push_back(child);
        }
        group->setExpanded(true);
    }
    fx.pane->reload();
    fx.settle();
    const QAbstractItemModelTester watcher(&fx.model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    RowAnnouncements announced(fx.model());
    const std::pair<const char*, std::function<void()>> steps[] = {
        {"duplicate", [&] {
             fx.selection()->selectElements(everyOther);
             fx.wc->duplicateElements();
         }},
        {"undo", [&] { fx.undo()->undo(); }},
        {"redo", [&] { fx.undo()->redo(); }},
    };
    for (const auto& [what, step] : steps) {
        SCOPED_TRACE(what);
        const int layouts = announced.layouts;
        const int total = announced.total();
        step();
        fx.settle();
        EXPECT_EQ(announced.layouts - layouts, 1);
        EXPECT_EQ(announced.total() - total, 1);
        EXPECT_EQ(shownOutline(fx), freshOutline(fx));
        expectShownSelectionIsTheManagers(fx, what);
    }
}

namespace {

// Ungroups `groups` open groups of two elements each one after the other in one undo step (one
// change of the tree per group and per removal, as a command of many steps makes them), undoes
// and redoes it; gives how many times the outline brought its rows up to date for each of the
// three, checking after each that the outline equals a fresh one, its groups open as stored.
std::vector<int> rowUpdatesOfUngroupingOpenGroups(int groups)
{
    OutlineFixture fx;
    for (int g = 0; g < groups; ++g) {
        const auto first = fx.addElement(QStringLiteral("E%1a").arg(g), {1, 1}, {5, 5});
        const auto second = fx.addElement(QStringLiteral("E%1b").arg(g), {9, 9}, {5, 5});
        fx.group(QStringLiteral("G%1").arg(g), {first, second})->setExpanded(true);
    }
    fx.pane->reload();
    fx.settle();
    int updates = 0;
    QObject::connect(&fx.model(), &ZLElementsOutlineModel::rowsFollowedTree, [&updates] { ++updates; });

    std::vector<int> counted;
    const std::function<void()> steps[] = {
        [&] {
            Elements every;
            for (const auto& child : fx.canvas()->subelements()) {
                if (child->isGroup())
                    every.push_back(child);
            }
            fx.undo()->beginUndoGrouping();
            for (const auto& group : every)
                fx.project()->ungroupElements({group});
            fx.undo()->endUndoGrouping();
        },
        [&] { fx.undo()->undo(); },
        [&] { fx.undo()->redo(); },
    };
    for (const auto& step : steps) {
        const int before = updates;
        step();
        fx.settle();
        counted.push_back(updates - before);
        EXPECT_EQ(shownOutline(fx), freshOutline(fx));
    }
    return counted;
}

} // namespace

// Many changes of the tree in one turn (ungrouping many open groups, its undo and its redo) bring
// the outline's rows up to date a number of times that does not grow with the number of groups
// (each time goes through every row of the canvas), and the rows end as a fresh outline has
// them, every group open as stored.
TEST(ZLElementsViewControllerTest, ManyChangesInATurnBringTheRowsUpToDateAFewTimes)
{
    const std::vector<int> fewer = rowUpdatesOfUngroupingOpenGroups(100);
    const std::vector<int> more = rowUpdatesOfUngroupingOpenGroups(200);
    ASSERT_EQ(more.size(), fewer.size());
    for (std::size_t i = 0; i < more.size(); ++i)
        EXPECT_LE(more[i], fewer[i]) << "step " << i;
}

namespace {

// Groups every other element of each of `groups` groups of 40 (one move of the tree), undoes and
// redoes it; gives the changes of layout the outline announced for each of the three, checking
// after each that the outline equals a fresh one.
std::vector<int> layoutsOfScatteredChangesInGroups(int groups)
{
    OutlineFixture fx;
    const Elements everyOther = makeGroups(fx, groups, 40, false, [](int i) { return i % 2 == 0; });
    fx.settle();
    const QAbstractItemModelTester watcher(&fx.model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    RowAnnouncements announced(fx.model());
    std::vector<int> layouts;
    const std::function<void()> steps[] = {
        [&] {
            fx.selection()->selectElements(everyOther);
            fx.wc->groupElements();
        },
        [&] { fx.undo()->undo(); },
        [&] { fx.undo()->redo(); },
    };
    for (const auto& step : steps) {
        const int before = announced.layouts;
        step();
        fx.settle();
        layouts.push_back(announced.layouts - before);
        EXPECT_EQ(shownOutline(fx), freshOutline(fx));
    }
    return layouts;
}

} // namespace

// Scattered rows that come or go in many groups in one change of the tree (every other element of
// each grouped, its undo and redo) are one change of layout for all the groups, not one per
// group: twice as many groups announce no more.
TEST(ZLElementsViewControllerTest, ScatteredChangesInManyGroupsAreOneChangeOfLayout)
{
    const std::vector<int> fewer = layoutsOfScatteredChangesInGroups(10);
    EXPECT_EQ(layoutsOfScatteredChangesInGroups(20), fewer);
}

// Commands that move the children of many parents in one change of the tree lay the rows of all
// those parents out in one change of layout, and a row whose element moved from one of them to
// another goes over with the rows below it: Qt's persistent indexes of it (and below it) follow
// it to its new place rather than being dropped for a row made again. After each command, its
// undo and its redo, the rows and the open groups equal those of a fresh outline, and every
// persistent index still valid points at its element's row.
TEST(ZLElementsViewControllerTest, RowsMovedBetweenParentsInOneChangeGoOverWithTheirRows)
{
    OutlineFixture fx;
    // Twenty open groups of three between single elements; every fifth holds an open group of two.
    Elements groups;
    Elements secondOfEach;
    Elements frontHalf; // the front ten groups and the elements between them: neighbouring rows
    for (int g = 0; g < 20; ++g) {
        Elements members;
        if (g % 5 == 0) {
            auto inner = fx.group(QStringLiteral("S%1").arg(g), {fx.addElement(QStringLiteral("S%1a").arg(g), {2, 2}, {5, 5}),
                                                                 fx.addElement(QStringLiteral("S%1b").arg(g), {3, 3}, {5, 5})});
            inner->setExpanded(true);
            members.push_back(inner);
        }
        while (members.size() < 3)
            members.push_back(fx.addElement(QStringLiteral("M%1-%2").arg(g).arg(members.size()), {10.0 + g, 10.0 + double(members.size())}, {5, 5}));
        secondOfEach.push_back(members[1]);
        groups.push_back(fx.group(QStringLiteral("G%1").arg(g), members));
        groups.back()->setExpanded(true);
        auto between = fx.addElement(QStringLiteral("X%1").arg(g), {4, 4}, {5, 5});
        if (g >= 10)
            frontHalf.insert(frontHalf.end(), {groups.back(), between});
    }
    fx.pane->reload();
    fx.settle();
    ASSERT_EQ(shownOutline(fx), freshOutline(fx));
    const QAbstractItemModelTester watcher(&fx.model(), QAbstractItemModelTester::FailureReportingMode::Fatal);

    const auto onSelection = [&fx](const Elements& selected, void (ZLDWindowController::*command)()) {
        return [&fx, selected, command] {
            fx.selection()->selectElements(selected);
            fx.settle();
            (fx.wc.get()->*command)();
        };
    };
    const auto undo = [&fx] { fx.undo()->undo(); };
    const auto redo = [&fx] { fx.undo()->redo(); };
    struct Case {
        const char* what;
        std::function<void()> step;
        // The rows of the elements that moved to another parent (and the rows below them) that
        // keep their persistent indexes.
        int rowsGoingOver;
    };
    // 20 groups' 60 members, 8 rows below the 4 inner groups; the second of each group; the ten
    // front groups and ten single elements with the 34 rows below them; the 20 groups with their
    // 68 rows below them.
    const Case cases[] = {
        {"ungroup every group", onSelection(groups, &ZLDWindowController::ungroupElements), 68},
        {"undo the ungroup", undo, 0},
        {"redo the ungroup", redo, 68},
        {"undo it again", undo, 0},
        {"group the second of each group", onSelection(secondOfEach, &ZLDWindowController::groupElements), 20},
        {"undo the group", undo, 20},
        {"redo the group", redo, 20},
        {"undo it again", undo, 20},
        {"a new open group takes the second of each group", [&fx, &secondOfEach] {
             auto open = ZLGroupElement::create();
             open->setName(QStringLiteral("Open"));
             open->setExpanded(true);
             fx.canvas()->insertSubelement(open, fx.canvas()->subelementCount());
             fx.project()->moveItems(secondOfEach, open, 0);
         }, 20},
        {"undo it", undo, 20},
        {"group the rows of the front half", onSelection(frontHalf, &ZLDWindowController::groupElements), 54},
        {"undo that group", undo, 54},
        {"group every group", onSelection(groups, &ZLDWindowController::groupElements), 20 + 68},
        {"undo the group of groups", undo, 20 + 68},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::pair<std::shared_ptr<ZLElement>, std::shared_ptr<ZLElement>>> parents; // element, parent before
        std::vector<QPersistentModelIndex> rows;
        for (const auto& element : fx.canvas()->elementAndAllDescendants()) {
            if (element->isCanvas())
                continue;
            parents.emplace_back(element, element->parentElement());
            rows.emplace_back(fx.model().indexForElement(element.get(), 0));
        }
        c.step();
        fx.settle();
        // The rows equal a fresh outline's, and every row in sight is open as its element is
        // stored (a row below a closed one keeps what the view last knew of it).
        ZLElementsOutlineModel fresh;
        fresh.setProject(fx.project());
        EXPECT_EQ(outlineShape(fx.model(), nullptr).toStdString(), outlineShape(fresh, nullptr).toStdString());
        for (const auto& element : fx.canvas()->elementAndAllDescendants()) {
            bool inSight = !element->isCanvas();
            for (auto up = element->parentElement(); inSight && up && !up->isCanvas(); up = up->parentElement())
                inSight = fx.pane->outlineView()->isExpanded(fx.model().indexForElement(up.get(), 0));
            if (inSight && element->isGroup())
                EXPECT_EQ(fx.pane->outlineView()->isExpanded(fx.model().indexForElement(element.get(), 0)), element->expanded())
                    << element->name().toStdString();
        }
        // An element counts as gone over when it or an element above it moved to another parent.
        std::set<const ZLElement*> moved;
        for (const auto& [element, parent] : parents) {
            if (element->parentElement() != parent && element->parentElement() && parent)
                moved.insert(element.get());
        }
        int wentOver = 0;
        for (std::size_t i = 0; i < parents.size(); ++i) {
            const ZLElement* element = parents[i].first.get();
            if (!rows[i].isValid())
                continue;
            EXPECT_EQ(QModelIndex(rows[i]), fx.model().indexForElement(element, 0)) << element->name().toStdString();
            bool underMoved = false;
            for (const ZLElement* up = element; up && !underMoved; up = up->parentAddress())
                underMoved = moved.count(up) > 0;
            wentOver += underMoved ? 1 : 0;
        }
        EXPECT_EQ(wentOver, c.rowsGoingOver);
    }
}
