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
#include "kit/model/ZLElement.h"
#include "kit/model/ZLProject.h"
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

} // namespace

TEST(ZLDFieldValues, WhatAFieldShowsTypedBackChangesNothingAndIsWhatThePackageHolds)
{
    FieldsWindow window;
    FieldSession& session = window.session;
    const QString& package = window.package;
    ASSERT_TRUE(session.up());
    const QStringList texts = generatedTexts();
    int fieldsTried = 0;
    int saves = 0;
    for (const FieldsOf setup : {FieldsOf::Label, FieldsOf::Canvas}) {
        session.reset(setup);
        const std::size_t count = session.fields(setup).size();
        for (std::size_t index = 0; index < count; ++index) {
            session.reset(setup);
            QLineEdit* probe = session.fields(setup).at(index);
            // Number fields only (the class name field takes a name).
            if (!qobject_cast<ZLScrubbyTextField*>(probe) || !isNumberText(probe->text()))
                continue;
            ++fieldsTried;
            const QString name = QStringLiteral("%1 field %2 (%3)")
                                     .arg(setup == FieldsOf::Label ? "label" : "canvas")
                                     .arg(index)
                                     .arg(probe->objectName());
            for (int t = 0; t < texts.size(); ++t) {
                // Each text is tried on four fields in turn, each field meets every kind of text.
                if ((t + fieldsTried) % 3 != 0)
                    continue;
                const QString& typed = texts[t];
                SCOPED_TRACE((name + QStringLiteral(" typed \"%1\"").arg(typed)).toStdString());
                session.reset(setup);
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
    EXPECT_GE(fieldsTried, 10) << "position, scale, opacity, rotation, anchor, depth, text size, canvas size";
    EXPECT_GT(saves, 20);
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

} // namespace fieldtest
