#pragma once
// The long-text benchmark project: `count` text elements in Helvetica of 12 to 24 points, one in ten
// turned by an angle of its own, each holding 200 to 2,000 characters of words, spread over a canvas
// of 4,000 x 3,000. Set on one line each, most of them reach far past the canvas; wrapped, the same
// characters are broken at spaces into lines of 40 to 80 characters. Each element is as large as its
// text. The short-text project beside it holds texts of 8 to 24 characters on one line, at 18 points.
#include "bench/BenchFlatProject.h"
#include "kit/model/ZLTextElement.h"

#include <QStringList>
#include <numbers>
#include <random>

// The characters of text element `i` of the long-text project: words picked in a repeatable order,
// `shortest` to `longest` characters in all.
inline QString benchTextCharacters(int i, int shortest = 200, int longest = 2000)
{
    static const QStringList words = {
        QStringLiteral("the"),     QStringLiteral("quick"),   QStringLiteral("brown"),    QStringLiteral("fox"),
        QStringLiteral("jumps"),   QStringLiteral("over"),    QStringLiteral("lazy"),     QStringLiteral("dog"),
        QStringLiteral("breaking"), QStringLiteral("news"),   QStringLiteral("markets"),  QStringLiteral("closed"),
        QStringLiteral("higher"),  QStringLiteral("today,"),  QStringLiteral("weather:"), QStringLiteral("sunny"),
        QStringLiteral("with"),    QStringLiteral("showers"), QStringLiteral("later."),   QStringLiteral("Sports"),
        QStringLiteral("scores"),  QStringLiteral("3-1"),     QStringLiteral("and"),      QStringLiteral("more"),
    };
    std::mt19937 random(std::uint32_t(i) * 2654435761u + 1u);
    const int length = std::uniform_int_distribution<int>(shortest, longest)(random);
    std::uniform_int_distribution<int> word(0, int(words.size()) - 1);
    QString text;
    while (text.size() < length)
        text += words[word(random)] + QLatin1Char(' ');
    text.truncate(length);
    return text.trimmed();
}

// `text` broken at spaces into lines of 40 to 80 characters (a word longer than that on a line of
// its own), the line breaks taking the place of the spaces: as many characters as before.
inline QString benchWrapped(const QString& text, int i)
{
    std::mt19937 random(std::uint32_t(i) * 40503u + 7u);
    std::uniform_int_distribution<int> widths(40, 80);
    QString wrapped = text;
    int lineStart = 0;
    int width = widths(random);
    for (int at = 0; at < wrapped.size(); ++at) {
        if (wrapped[at] != QLatin1Char(' ') || at - lineStart < width)
            continue;
        // Break at the last space that keeps the line within its width, or here.
        int breakAt = at;
        const int back = wrapped.lastIndexOf(QLatin1Char(' '), lineStart + width);
        if (back > lineStart)
            breakAt = back;
        wrapped[breakAt] = QLatin1Char('\n');
        lineStart = breakAt + 1;
        width = widths(random);
        at = breakAt;
    }
    return wrapped;
}

// `mixedScripts`: the long-text project on one line with every other text's words in several
// scripts (left to right and right to left, CJK, Devanagari), as long as before.
enum class BenchTexts { oneLine, wrapped, shortLines, mixedScripts };

// `text`'s length of words in several scripts, repeated.
inline QString benchInMixedScripts(const QString& text)
{
    const QString words = QStringLiteral("Hello \u041F\u0440\u0438\u0432\u0435\u0442 \u0645\u0631\u062D\u0628\u0627 \u4F60\u597D "
                                         "\u05E9\u05DC\u05D5\u05DD \u3053\u3093\u306B\u3061\u306F \u0928\u092E\u0938\u094D\u0924\u0947 ");
    return words.repeated(text.size() / words.size() + 1).left(text.size());
}

// Text element `i` of the long-text project (one line, wrapped or in mixed scripts) or of the
// short-text project.
inline std::shared_ptr<ZLTextElement> benchTextElement(int i, BenchTexts texts)
{
    const bool wrapped = texts == BenchTexts::wrapped;
    auto text = ZLTextElement::create();
    text->setName(QStringLiteral("Text %1").arg(i));
    QString characters = texts == BenchTexts::shortLines ? benchTextCharacters(i, 8, 24) : benchTextCharacters(i);
    if (texts == BenchTexts::mixedScripts && i % 2 == 0)
        characters = benchInMixedScripts(characters);
    text->setString(wrapped ? benchWrapped(characters, i) : characters);
    text->setFont(QStringLiteral("Helvetica"));
    std::mt19937 random(std::uint32_t(i) * 2246822519u + 3u);
    const bool longText = texts != BenchTexts::shortLines;
    text->setFontSize(longText ? std::uniform_int_distribution<int>(12, 24)(random) : 18);
    text->setForegroundColor(platform::Color{0.1, 0.1, 0.1, 1.0});
    text->setAnchorPoint(QPointF(0, 0));
    text->sizeToFitText();
    text->setPosition(QPointF((i * 397) % 3900, (i * 149) % 2980));
    if (longText && i % 10 == 5)
        text->setZRotation(std::uniform_real_distribution<double>(0.0, 2.0 * std::numbers::pi)(random));
    return text;
}

// Writes a package of `count` text elements "Text 0" on, flat on a canvas of 4,000 x 3,000.
inline void writeTextProject(const QString& path, int count, BenchTexts texts)
{
    platform::console::Capture quiet;
    const auto canvas = ZLCanvasElement::create();
    canvas->setSize(QSizeF(4000, 3000));
    for (int i = 0; i < count; ++i)
        canvas->insertSubelement(benchTextElement(i, texts), canvas->subelementCount());
    const auto project = ZLProject::newProjectForDocument(nullptr);
    project->animationsManager()->addNewEmptyAnimation();
    project->animationsManager()->setSelectedAnimation(nullptr);
    writeBenchPackage(project, canvas, path);
}

// Texts that once held the window: "Hello" and a line of several scripts at sizes below half a
// point (`tinytext`), and one line of a million characters at 18 points (`megaline`).
enum class BenchHeldTexts { tiny, megaline };

inline QString benchMixedScripts()
{
    return QStringLiteral("Hello \u041F\u0440\u0438\u0432\u0435\u0442 \u0645\u0631\u062D\u0628\u0627 \u4F60\u597D "
                          "\u05E9\u05DC\u05D5\u05DD \u3053\u3093\u306B\u3061\u306F \u0928\u092E\u0938\u094D\u0924\u0947 \U0001F389");
}

// A line of words, a million characters long.
inline QString benchMegaLine()
{
    QString line;
    while (line.size() < 1000000)
        line += benchTextCharacters(int(line.size()), 2000, 2000) + QLatin1Char(' ');
    line.truncate(1000000);
    return line;
}

// Writes a package of those texts, one after another down a canvas of 4,000 x 3,000. A tiny text's
// size is its text measured at 18 points and scaled, so that writing it asks no font engine at
// the tiny size.
inline void writeHeldTextProject(const QString& path, BenchHeldTexts texts)
{
    platform::console::Capture quiet;
    const auto canvas = ZLCanvasElement::create();
    canvas->setSize(QSizeF(4000, 3000));
    std::vector<std::pair<QString, double>> table;
    if (texts == BenchHeldTexts::tiny) {
        table = {{QStringLiteral("Hello"), 0.4}, {benchMixedScripts(), 0.01}, {benchMixedScripts(), 0.4}, {benchMixedScripts(), 0.49}};
    } else {
        table = {{benchMegaLine(), 18.0}};
    }
    for (std::size_t i = 0; i < table.size(); ++i) {
        const auto& [string, points] = table[i];
        auto text = ZLTextElement::create();
        text->setName(QStringLiteral("Text %1").arg(i));
        text->setString(string);
        text->setFont(QStringLiteral("Helvetica"));
        text->setFontSize(18);
        text->sizeToFitText();
        text->setSize(text->size() * (points / 18.0));
        text->setFontSize(points);
        text->setForegroundColor(platform::Color{0.1, 0.1, 0.1, 1.0});
        text->setAnchorPoint(QPointF(0, 0));
        text->setPosition(QPointF(100, 100 + 40 * double(i)));
        canvas->insertSubelement(text, canvas->subelementCount());
    }
    const auto project = ZLProject::newProjectForDocument(nullptr);
    project->animationsManager()->addNewEmptyAnimation();
    project->animationsManager()->setSelectedAnimation(nullptr);
    writeBenchPackage(project, canvas, path);
}
