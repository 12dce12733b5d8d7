// Drops from another program, driven as drag events on the real canvas and outline: the data is
// read once per drag however often the drag moves, and a drop larger than one drop may be is
// refused with a message and adds nothing. Elements dragged from another project's window bring
// the images they show.
#include "app/editor/ZLDDroppedFiles.h"
#include "app/editor/ZLDEditorView.h"
#include "app/editor/ZLDEditorViewController.h"
#include "app/editor/ZLElementsViewController.h"
#include "kit/assets/ImageSet.h"
#include "kit/assets/ImageSetManager.h"
#include "kit/model/ZLImageElement.h"
#include "kit/model/ZLTextElement.h"
#include "platform/foundation/Alert.h"
#include "tests/app/editor/EditorTestSupport.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QColor>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <gtest/gtest.h>

namespace {

// Drag data of another program: counts how often an element entry is fetched.
class FetchCountingData : public QMimeData {
public:
    // Mutable because the fetch hook that counts is const.
    mutable int fetches = 0;

protected:
    QVariant retrieveData(const QString& type, QMetaType preferred) const override
    {
        // A prefix match, so the numbered entries after the first are counted as well as the bare
        // type.
        if (type.startsWith(ZLElementPasteboard::elementType()))
            ++fetches;
        return QMimeData::retrieveData(type, preferred);
    }
};

// Position 0 uses the bare element type and later ones add a suffix, so position 1 is stored under
// the type followed by "-1". Calling this with positions 0, 1, 2 and so on builds one drag of
// several elements.
void addDroppedText(QMimeData& data, int position, const QString& name)
{
    auto text = ZLTextElement::create();
    text->setName(name);
    const QString type = ZLElementPasteboard::elementType();
    data.setData(position == 0 ? type : type + u'-' + QString::number(position), ZLElementPasteboard::pasteboardPropertyList(*text));
}

// Enters, moves `moves` times, then drops on `target` at `point`; answers whether the drop was taken.
bool dragAndDrop(QWidget* target, const QMimeData& data, const QPoint& point, int moves)
{
    // The events hold only a pointer to the data, so it must outlive the whole gesture. sendEvent
    // delivers at once, without the event loop.
    QDragEnterEvent enter(point, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    for (int move = 0; move < moves; ++move) {
        // The x offset cycles through 0, 1 and 2, so successive moves report different points
        // while staying on the same spot of the pane.
        QDragMoveEvent event(point + QPoint(move % 3, 0), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &event);
        // Moves are expected to be accepted even in the drags that end in a refusal; only the
        // drop's answer tells the two apart.
        EXPECT_TRUE(event.isAccepted()) << "move " << move;
    }
    QDropEvent drop(QPointF(point), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    return drop.isAccepted();
}

// Replaces the alert presenter while it lives: each message is recorded and answered at once with
// a default response, so no test waits for a user. The presenter captures this object, so the
// destructor must put the previous one back.
class DropAlerts {
public:
    DropAlerts()
    {
        m_previous = platform::alerts::setPresenter([this](const platform::Alert& alert) {
            asked.append(alert.messageText);
            return platform::AlertResponse();
        });
    }
    ~DropAlerts() { platform::alerts::setPresenter(m_previous); }
    QStringList asked;

private:
    platform::alerts::Presenter m_previous;
};

enum class DropPane { Canvas, Outline };

// Adds an outline pane to the canvas pane, both on the same window controller, so a drop on either
// shows up in the same canvas. The outline is a member of the derived struct and is therefore
// destroyed before the base closes the window controller and document.
struct DropPaneFixture : editortest::CanvasFixture {
    std::unique_ptr<ZLElementsViewController> outlinePane = std::make_unique<ZLElementsViewController>();
    DropPaneFixture()
    {
        outlinePane->resize(300, 400);
        outlinePane->setWc(wc.get());
        outlinePane->show();
        settle();
    }
    QWidget* target(DropPane pane) const
    {
        // The outline gets its events on the viewport, since that is the widget of a Qt scroll
        // area that receives drags.
        return pane == DropPane::Canvas ? static_cast<QWidget*>(view) : outlinePane->outlineView()->viewport();
    }
    // The canvas point is the middle of the default 1000 by 800 canvas, converted to view
    // coordinates; the outline point is already in viewport pixels.
    QPoint point(DropPane pane) const { return pane == DropPane::Canvas ? at({500, 400}) : QPoint(20, 200); }
};

} // namespace

TEST(ZLDDropBounds, EachPaneReadsADragOnceHoweverOftenItMoves)
{
    for (const DropPane pane : {DropPane::Canvas, DropPane::Outline}) {
        SCOPED_TRACE(int(pane));
        DropPaneFixture fx;
        FetchCountingData data;
        addDroppedText(data, 0, QStringLiteral("First"));
        addDroppedText(data, 1, QStringLiteral("Second"));
        ASSERT_TRUE(dragAndDrop(fx.target(pane), data, fx.point(pane), 40));
        // Two entries give two fetches over the enter, 40 moves and the drop. Reading on each of
        // those 42 events would give 84.
        EXPECT_EQ(data.fetches, 2) << "one fetch per entry for the whole drag";
        QStringList names;
        for (const auto& child : fx.canvas()->subelements())
            names << child->name();
        EXPECT_TRUE(names.contains(QStringLiteral("First")) && names.contains(QStringLiteral("Second"))) << names.join(u',').toStdString();
        // The next drag is read anew, even with the same data object.
        const std::size_t before = fx.canvas()->subelements().size();
        ASSERT_TRUE(dragAndDrop(fx.target(pane), data, fx.point(pane), 5));
        // The counter runs on from the first drag: 2 + 2 = 4. Data remembered by its object's
        // address would leave it at 2.
        EXPECT_EQ(data.fetches, 4);
        EXPECT_EQ(fx.canvas()->subelements().size(), before + 2);
    }
}

TEST(ZLDDropBounds, ADropBeyondTheBoundsIsRefusedWithAMessage)
{
    struct Case {
        const char* what;
        std::function<void(QMimeData&)> fill;
    };
    const Case cases[] = {
        {"more elements than a drop takes",
         [](QMimeData& data) {
             const QByteArray small = ZLElementPasteboard::pasteboardPropertyList(*ZLTextElement::create());
             const QString type = ZLElementPasteboard::elementType();
             // The inclusive bound makes one entry more than the maximum count.
             for (int position = 0; position <= ZLElementPasteboard::maximumElementCount; ++position)
                 data.setData(position == 0 ? type : type + u'-' + QString::number(position), small);
         }},
        {"more bytes than a drop takes",
         [](QMimeData& data) {
             const QString type = ZLElementPasteboard::elementType();
             // Each entry is one byte under the limit for a single element, so it is the sum that
             // goes over, not one entry.
             const QByteArray large(ZLElementPasteboard::maximumDataSize - 1, ' ');
             // Adds the fewest entries whose total passes the drop limit. With entries of 9 bytes
             // and a limit of 30, positions 0 to 3 pass the test (27 <= 30), giving 4 entries and
             // 36 bytes.
             for (int position = 0; position * (ZLElementPasteboard::maximumDataSize - 1) <= ZLDDroppedFiles::maximumDropSize; ++position)
                 data.setData(position == 0 ? type : type + u'-' + QString::number(position), large);
         }},
    };
    for (const Case& c : cases) {
        for (const DropPane pane : {DropPane::Canvas, DropPane::Outline}) {
            SCOPED_TRACE(std::string(c.what) + (pane == DropPane::Canvas ? " on the canvas" : " on the outline"));
            DropPaneFixture fx;
            // Declared after the fixture, so the previous presenter is back before the panes and
            // document are torn down.
            DropAlerts alerts;
            FetchCountingData data;
            c.fill(data);
            const std::size_t before = fx.canvas()->subelements().size();
            EXPECT_FALSE(dragAndDrop(fx.target(pane), data, fx.point(pane), 3));
            // The message may come after the drop event has returned, so events are pumped until
            // it is there.
            EXPECT_TRUE(testsupport::pumpEventsUntil([&] { return !alerts.asked.isEmpty(); }));
            // Comparing the whole list also proves that the message is shown just once, and that
            // both kinds of excess use the same words.
            EXPECT_EQ(alerts.asked, QStringList{QStringLiteral("The dragged elements are too large to drop.")});
            EXPECT_EQ(fx.canvas()->subelements().size(), before) << "nothing added";
        }
    }
}

// Elements dragged out of one project's window and dropped on either pane of another's bring the
// images they and their masks show, also once the first window has closed.
TEST(ZLDDropBounds, ElementsDraggedFromAnotherProjectBringTheImagesTheyShow)
{
    for (const DropPane pane : {DropPane::Canvas, DropPane::Outline}) {
        SCOPED_TRACE(int(pane));
        // Held by pointer so that the first project can be closed before the drop, while the drag
        // data lives on.
        auto source = std::make_unique<editortest::DocumentFixture>();
        const auto picture = std::dynamic_pointer_cast<ZLImageElement>(source->addElement(QStringLiteral("Pic"), {100, 100}, {40, 30}));
        ASSERT_TRUE(picture);
        QImage shape(10, 10, QImage::Format_ARGB32_Premultiplied);
        shape.fill(Qt::blue);
        const auto shapeSet = std::make_shared<ImageSet>(ImageSet::ImageType::mask(), shape, QStringLiteral("Shape.png"));
        source->project()->imageSetManager()->add(shapeSet);
        auto mask = ZLImageElement::create();
        mask->setImageIdentifier(shapeSet->identifier());
        picture->setMask(mask);
        const QString pictureIdentifier = picture->imageIdentifier();
        const auto data = ZLDDroppedFiles::elementDragData({picture});
        // Closes the source window and document. From here on the drag data itself has to supply
        // the images.
        source.reset();

        DropPaneFixture fx;
        ASSERT_TRUE(dragAndDrop(fx.target(pane), *data, fx.point(pane), 3));
        std::shared_ptr<ZLImageElement> dropped;
        // The dropped element is looked up by name because the paste gives no pointer to it.
        for (const auto& child : fx.canvas()->subelements()) {
            if (child->name() == QStringLiteral("Pic"))
                dropped = std::dynamic_pointer_cast<ZLImageElement>(child);
        }
        ASSERT_TRUE(dropped && dropped->mask());
        ASSERT_TRUE(dropped->imageSet());
        // The image keeps its identifier across projects, so the element's reference still
        // resolves in the new one.
        EXPECT_EQ(dropped->imageSet()->identifier(), pictureIdentifier);
        // Dark cyan is the fill addElement gives its pictures; point (5, 5) lies inside both the
        // 40 by 30 picture and the 10 by 10 mask.
        EXPECT_EQ(dropped->imageSet()->cgImage().pixelColor(5, 5), QColor(Qt::darkCyan));
        ASSERT_TRUE(dropped->mask()->imageSet());
        // The mask's image must arrive as a mask, not as an ordinary picture.
        EXPECT_EQ(dropped->mask()->imageSet()->imageType().kind(), ImageSet::ImageType::Kind::mask);
        EXPECT_EQ(dropped->mask()->imageSet()->cgImage().pixelColor(5, 5), QColor(Qt::blue));
    }
}
