// A number field shows what the document holds: for every numeric field of the inspector and
// texts generated around each bound (decimals, negatives, -0, exponents, thousands separators,
// texts that are no number), the text the field shows once the value is taken reads as a number,
// typed back it changes nothing, and the package a save writes, read again, holds the same. A text
// that is no number puts the shown value back at once and changes nothing.
#include "tests/app/shell/TypedFieldSession.h"

#include "app/inspector/ZLEditedNumber.h"
#include "app/inspector/ZLSharedFieldValue.h"
#include "app/inspector/ZLScrubbyTextField.h"
#include "app/shell/ZLDCommandRouter.h"
#include "app/shell/ZLDWindowController.h"
#include "app/shell/ZLDocumentController.h"
#include "app/ui/support/ZLDFieldEdits.h"
#include "kit/document/ZLDocument.h"
#include "kit/model/ZLCanvasElement.h"
#include "kit/model/ZLElement.h"
#include "kit/model/ZLElementSelectionManager.h"
#include "kit/model/ZLProject.h"
#include "kit/model/ZLTextElement.h"
#include "platform/foundation/Console.h"

#include <QAction>
#include <QFileInfo>
#include <QLineEdit>
#include <QLocale>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

namespace fieldtest {
namespace {

// Texts around each bound a field meets: its decimals, the largest number it takes, single
// precision's whole numbers, the numbers a field writes in full, the largest double.
QStringList generatedTexts()
{
    QStringList texts = {QStringLiteral("0"),       QStringLiteral("-0"),       QStringLiteral("0.1"),    QStringLiteral("0.333"),
                         QStringLiteral("0.0004"),  QStringLiteral("0.0006"),   QStringLiteral("250.5"),  QStringLiteral("-12.5"),
                         QStringLiteral("720.5"),   QStringLiteral("359.9999"), QStringLiteral("1e3"),    QStringLiteral("1.5E2"),
                         QStringLiteral("1,000"),   QStringLiteral(" 12 "),     QStringLiteral("+5"),     QStringLiteral("12.34567"),
                         QStringLiteral("abc"),     QStringLiteral("-"),        QStringLiteral("1e999"),  QStringLiteral("0,5"),
                         QStringLiteral(""),        QStringLiteral("12abc"),    QStringLiteral("."),      QStringLiteral("nan"),
                         QStringLiteral("inf")};
    const double bounds[] = {1.0, 360.0, ZLSharedFieldValue::kLargestTaken, 16777217.0, 1e15, 1e308};
    for (const double bound : bounds)
        for (const double offset : {0.0, 0.5, -0.0004, 0.0006})
            for (const double sign : {1.0, -1.0}) {
                const double value = sign * (bound + offset * std::max(1.0, bound * 1e-16));
                texts.append(QLocale::c().toString(value, 'g', 17));
            }
    texts.removeDuplicates();
    return texts;
}

bool isNumberText(const QString& text) { return ZLEditedNumber::parse(text).has_value(); }

QByteArray packageText(const QString& path)
{
    const auto stored = ZLDocument::create();
    try {
        stored->readFromURL(path, ZLDocumentController::documentTypeName());
    } catch (const std::exception& failure) {
        return QByteArray("(unreadable: ") + failure.what() + ')';
    }
    const QByteArray text = projectText(*stored);
    stored->close();
    return text;
}

void commit(QLineEdit* field, const QString& text)
{
    typeOver(field, text);
    QTest::keyClick(field, Qt::Key_Return);
    testsupport::pumpEvents();
}

// The window on a fresh package of two texts.
struct FieldsWindow {
    FieldTestScope scope;
    QTemporaryDir folder;
    QString package = writeTwoTextsPackage(QFileInfo(folder.path()).canonicalFilePath());
    FieldSession session{package};
};

enum class Mode { Setup, Animate };

// Back to the project as read, in `mode`, with the selection `setup` makes.
void resetIn(FieldSession& session, FieldsOf setup, Mode mode)
{
    session.reset(setup);
    const bool animate = mode == Mode::Animate;
    if (animate == session.document->project()->isSetupMode()) {
        if (animate)
            session.wc->toolbarDidSwitchToAnimationMode(nullptr);
        else
            session.wc->toolbarDidSwitchToSetupMode(nullptr);
        testsupport::pumpEvents();
    }
    ASSERT_EQ(session.document->project()->isSetupMode(), !animate);
    // A mode switch may take the selection away.
    const auto label = elementNamed(*session.document->project(), kLabel);
    if (setup == FieldsOf::Label && !session.document->selectionManager()->elementIsSelected(label))
        session.document->selectionManager()->selectElement(label);
    session.waitForInspector();
}

QLineEdit* fieldNamed(FieldSession& session, FieldsOf setup, const QString& name)
{
    for (QLineEdit* open : session.fields(setup))
        if (open->objectName() == name)
            return open;
    return nullptr;
}

struct Tried {
    int fields = 0;
    int saves = 0;
};

// Types each generated text into each number field the selection of `setups` opens and checks
// what the field shows, the project, the value typed back and the package a save writes.
Tried typeTheTextsIntoEachField(FieldsWindow& window, std::initializer_list<std::pair<FieldsOf, Mode>> setups)
{
    FieldSession& session = window.session;
    const QString& package = window.package;
    const QStringList texts = generatedTexts();
    int fieldsTried = 0;
    int saves = 0;
    for (const auto& [setup, mode] : setups) {
        resetIn(session, setup, mode);
        const std::size_t count = session.fields(setup).size();
        for (std::size_t index = 0; index < count; ++index) {
            resetIn(session, setup, mode);
            QLineEdit* probe = session.fields(setup).at(index);
            // Number fields only (the class name field takes a name).
            if (!qobject_cast<ZLScrubbyTextField*>(probe) || !isNumberText(probe->text()))
                continue;
            ++fieldsTried;
            const QString name = QStringLiteral("%1 field %2 (%3)%4")
                                     .arg(setup == FieldsOf::Label ? "label" : "canvas")
                                     .arg(index)
                                     .arg(probe->objectName())
                                     .arg(mode == Mode::Animate ? " in animate mode" : "");
            for (int t = 0; t < texts.size(); ++t) {
                // Each text is tried on four fields in turn, each field meets every kind of text.
                if ((t + fieldsTried) % 3 != 0)
                    continue;
                const QString& typed = texts[t];
                SCOPED_TRACE((name + QStringLiteral(" typed \"%1\"").arg(typed)).toStdString());
                resetIn(session, setup, mode);
                QLineEdit* field = session.fields(setup).at(index);
                const QString shownBefore = field->text();
                const QByteArray before = projectText(*session.document);

                commit(field, typed);
                const QString shown = field->text();
                const QByteArray after = projectText(*session.document);
                if (!isNumberText(typed)) {
                    EXPECT_EQ(shown, shownBefore) << "a text that is no number puts the value back";
                    EXPECT_FALSE(ZLDFieldEdits::holdsTypedValue(*field));
                    EXPECT_EQ(firstDifference(before, after), "") << "and changes nothing";
                    continue;
                }
                EXPECT_TRUE(isNumberText(shown)) << "shows \"" << shown.toStdString() << "\"";
                EXPECT_LE(shown.size(), 24) << "shows \"" << shown.toStdString() << "\"";

                commit(field, shown);
                EXPECT_EQ(field->text(), shown) << "typed back, the shown text shows again";
                EXPECT_EQ(firstDifference(after, projectText(*session.document)), "")
                    << "typed back, the shown text \"" << shown.toStdString() << "\" changes nothing";

                // Every field saves some of the values, each value is saved from some field.
                if ((t / 3 + fieldsTried) % 3 == 0) {
                    ++saves;
                    {
                        const platform::console::Capture quiet;
                        session.wc->commands()->action(QStringLiteral("saveDocument:"))->trigger();
                        testsupport::pumpEvents();
                    }
                    EXPECT_FALSE(session.document->isDocumentEdited());
                    EXPECT_EQ(firstDifference(after, packageText(package)), "") << "the package, read again";
                }
            }
        }
    }
    return {fieldsTried, saves};
}

} // namespace

TEST(ZLDFieldValues, WhatAFieldShowsTypedBackChangesNothingAndIsWhatThePackageHolds)
{
    FieldsWindow window;
    ASSERT_TRUE(window.session.up());
    const Tried tried = typeTheTextsIntoEachField(window, {{FieldsOf::Label, Mode::Setup}, {FieldsOf::Canvas, Mode::Setup}});
    EXPECT_GE(tried.fields, 10) << "position, scale, opacity, rotation, anchor, depth, text size, canvas size";
    EXPECT_GT(tried.saves, 20);
}

// In animate mode the label's fields key their values at the playhead (the canvas's are not shown).
TEST(ZLDFieldValuesInAnimateMode, WhatAFieldShowsTypedBackChangesNothingAndIsWhatThePackageHolds)
{
    FieldsWindow window;
    ASSERT_TRUE(window.session.up());
    const Tried tried = typeTheTextsIntoEachField(window, {{FieldsOf::Label, Mode::Animate}});
    EXPECT_GE(tried.fields, 6) << "position, scale, opacity, rotation";
    EXPECT_GT(tried.saves, 12);
}

// Values a package holds that the fields could not take: each field shows a text that reads as
// the value (a huge position in full precision, an anchor past single precision), or the value
// it is the same as (a turn a hair short of a whole one is the 0 a typed 360 gives).
TEST(ZLDFieldValues, AFieldShowsTheValueThePackageHolds)
{
    FieldsWindow window;
    FieldSession& session = window.session;
    ASSERT_TRUE(session.up());
    struct Case {
        const char* what;
        std::function<void(ZLElement&)> set;
        const char* field; // object name
        QString shown;
    };
    const Case cases[] = {
        {"x of 1e308", [](ZLElement& e) { e.setPosition(QPointF(1e308, 0)); }, "XPosition", QStringLiteral("1e+308")},
        {"x of 250.5", [](ZLElement& e) { e.setPosition(QPointF(250.5, 0)); }, "XPosition", QStringLiteral("250.5")},
        {"x of -12.5", [](ZLElement& e) { e.setPosition(QPointF(-12.5, 0)); }, "XPosition", QStringLiteral("-12.5")},
        {"anchor of 16777217", [](ZLElement& e) { e.setAnchorPoint(QPointF(16777217, 0.5)); }, "anchorXField",
         QStringLiteral("16777217")},
        {"rotation of 359.9999", [](ZLElement& e) { e.setZRotation(359.9999 * std::numbers::pi / 180); }, "ZRotation",
         QStringLiteral("0")},
        {"rotation of 12.25", [](ZLElement& e) { e.setZRotation(12.25 * std::numbers::pi / 180); }, "ZRotation",
         QStringLiteral("12.25")},
        {"scale of 0.333", [](ZLElement& e) { e.setScale(QPointF(0.333, 0.333)); }, "XScale", QStringLiteral("33.3")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        session.reset(FieldsOf::Label);
        c.set(*elementNamed(*session.document->project(), kLabel));
        session.waitForInspector();
        QLineEdit* field = nullptr;
        for (QLineEdit* open : session.fields(FieldsOf::Label))
            if (open->objectName() == QString::fromLatin1(c.field))
                field = open;
        ASSERT_TRUE(field) << c.field;
        EXPECT_EQ(field->text(), c.shown);
    }
}

// Values the fields did not take as typed (left by a key, an arrow step, a scrub, a scaled canvas,
// a drag): each field shows the value it holds, within the bound of a typed number and with the
// decimals it shows, and the shown text typed back changes nothing.
TEST(ZLDFieldValues, AValueLeftByAnythingButTypingShowsAsHeldAndTypedBackChangesNothing)
{
    FieldsWindow window;
    FieldSession& session = window.session;
    ASSERT_TRUE(session.up());
    const auto label = [&session] { return elementNamed(*session.document->project(), kLabel); };
    const auto canvas = [&session] { return session.document->project()->canvas(); };
    const auto key = [](Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        return [key, modifiers](QLineEdit* field) {
            field->setFocus();
            QTest::keyClick(field, key, modifiers);
            testsupport::pumpEvents();
        };
    };
    const auto scrub = [](int steps) {
        return [steps](QLineEdit* field) {
            auto* scrubbed = qobject_cast<ZLScrubbyTextField*>(field);
            ASSERT_TRUE(scrubbed && scrubbed->scrubDelegate());
            scrubbed->scrubDelegate()->scrubbyTextFieldDidStartScrubbing(scrubbed);
            for (int step = 0; step < std::abs(steps); ++step)
                scrubbed->scrubDelegate()->scrubbyTextFieldDidScrubWithDelta(scrubbed, steps > 0 ? 1.0f : -1.0f);
            scrubbed->scrubDelegate()->scrubbyTextFieldDidEndScrubbing(scrubbed);
            testsupport::pumpEvents();
        };
    };
    const auto nothing = [](QLineEdit*) {};
    struct Case {
        const char* what;
        FieldsOf setup;
        Mode mode;
        const char* field; // object name
        std::function<void()> held; // the value before the step
        std::function<void(QLineEdit*)> step;
        QString shown;
        std::function<double()> heldAfter; // when set, the value held must read as the field shows it
    };
    const Case cases[] = {
        {"a whole turn keyed", FieldsOf::Label, Mode::Animate, "ZRotation", [] {},
         [](QLineEdit* field) { commit(field, QStringLiteral("360")); }, QStringLiteral("360"), nullptr},
        {"two turns keyed", FieldsOf::Label, Mode::Animate, "ZRotation", [] {},
         [](QLineEdit* field) { commit(field, QStringLiteral("-720")); }, QStringLiteral("-720"), nullptr},
        {"x stepped up past the bound", FieldsOf::Label, Mode::Setup, "XPosition",
         [&] { label()->setPosition(QPointF(1e6, 0)); }, [&](QLineEdit* field) { key(Qt::Key_Up)(field); key(Qt::Key_Up)(field); },
         QStringLiteral("1000000"), nullptr},
        {"x stepped down past the bound by tens", FieldsOf::Label, Mode::Setup, "XPosition",
         [&] { label()->setPosition(QPointF(-999995, 0)); }, key(Qt::Key_Down, Qt::ShiftModifier), QStringLiteral("-1000000"),
         nullptr},
        {"x keyed and stepped past the bound", FieldsOf::Label, Mode::Animate, "XPosition", [] {},
         [&](QLineEdit* field) { commit(field, QStringLiteral("999999.5")); key(Qt::Key_Up)(field); }, QStringLiteral("1000000"),
         nullptr},
        {"y scrubbed past the bound", FieldsOf::Label, Mode::Setup, "YPosition", [&] { label()->setPosition(QPointF(0, -999990)); },
         scrub(-3), QStringLiteral("-1000000"), nullptr},
        {"scale scrubbed past the bound", FieldsOf::Label, Mode::Setup, "XScale", [&] { label()->setScale(QPointF(9999.95, 1)); },
         scrub(2), QStringLiteral("1000000"), nullptr},
        {"a whole turn keyed and stepped up", FieldsOf::Label, Mode::Animate, "ZRotation", [] {},
         [&](QLineEdit* field) { commit(field, QStringLiteral("360")); key(Qt::Key_Up)(field); }, QStringLiteral("361"), nullptr},
        {"anchor stepped up", FieldsOf::Label, Mode::Setup, "anchorXField", [&] { label()->setAnchorPoint(QPointF(0.56, 0.5)); },
         key(Qt::Key_Up), QStringLiteral("0.57"), [&] { return label()->anchorPoint().x(); }},
        {"anchor scrubbed down", FieldsOf::Label, Mode::Setup, "anchorYField", [&] { label()->setAnchorPoint(QPointF(0.5, 0.3)); },
         scrub(-2), QStringLiteral("0.1"), [&] { return label()->anchorPoint().y(); }},
        {"anchor stepped past the bound", FieldsOf::Label, Mode::Setup, "anchorXField",
         [&] { label()->setAnchorPoint(QPointF(999999.995, 0.5)); }, key(Qt::Key_Up, Qt::ShiftModifier), QStringLiteral("1000000"),
         [&] { return label()->anchorPoint().x(); }},
        {"x a drag left with more decimals", FieldsOf::Label, Mode::Setup, "XPosition",
         [&] { label()->setPosition(QPointF(250.50001, 0)); }, nothing, QStringLiteral("250.5"), nullptr},
        {"a canvas scaled to 33.3 %", FieldsOf::Canvas, Mode::Setup, "Width",
         [&] { canvas()->setSize(QSizeF(799.2000102996826, 199.8)); }, nothing, QStringLiteral("799.2"), nullptr},
        {"a canvas height of a fraction", FieldsOf::Canvas, Mode::Setup, "Height", [&] { canvas()->setSize(QSizeF(800, 199.8)); },
         nothing, QStringLiteral("199.8"), nullptr},
        {"a canvas width stepped from a fraction", FieldsOf::Canvas, Mode::Setup, "Width",
         [&] { canvas()->setSize(QSizeF(799.2000102996826, 200)); }, key(Qt::Key_Up), QStringLiteral("800.2"),
         [&] { return canvas()->size().width(); }},
        {"a text size of a fraction", FieldsOf::Label, Mode::Setup, "TextSize",
         [&] { std::dynamic_pointer_cast<ZLTextElement>(label())->setFontSize(11.98800015449524); }, nothing,
         QStringLiteral("11.988"), nullptr},
        {"a text size stepped from a fraction", FieldsOf::Label, Mode::Setup, "TextSize",
         [&] { std::dynamic_pointer_cast<ZLTextElement>(label())->setFontSize(11.98800015449524); }, key(Qt::Key_Down),
         QStringLiteral("10.988"), [&] { return std::dynamic_pointer_cast<ZLTextElement>(label())->fontSize(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        resetIn(session, c.setup, c.mode);
        c.held();
        session.waitForInspector();
        QLineEdit* field = fieldNamed(session, c.setup, QString::fromLatin1(c.field));
        ASSERT_TRUE(field) << c.field;
        c.step(field);
        session.waitForInspector();
        EXPECT_EQ(field->text(), c.shown);
        if (c.heldAfter)
            EXPECT_EQ(c.heldAfter(), ZLEditedNumber::parse(c.shown).value_or(-1)) << "the value held is the value shown";
        const QByteArray held = projectText(*session.document);
        commit(field, field->text());
        EXPECT_EQ(field->text(), c.shown) << "typed back, the shown text shows again";
        EXPECT_EQ(firstDifference(held, projectText(*session.document)), "") << "typed back, the shown text changes nothing";
        // Another text of the same number: the field shows its own text again.
        commit(field, c.shown + (c.shown.contains(u'.') ? QStringLiteral("0") : QStringLiteral(".0")));
        EXPECT_EQ(field->text(), c.shown) << "the same number in other words";
        EXPECT_EQ(firstDifference(held, projectText(*session.document)), "") << "the same number in other words";
    }
}

} // namespace fieldtest
