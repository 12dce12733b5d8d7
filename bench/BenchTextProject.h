#pragma once
// The long-text benchmark project: `count` text elements of 18 points in Helvetica, each holding
// 200 to 2,000 characters of words, spread over a canvas of 4,000 x 3,000. Set on one line each, most
// of them reach far past the canvas; wrapped, the same characters are broken at spaces into lines
// of 40 to 80 characters. Each element is as large as its text. The short-text project beside it
// holds texts of 8 to 24 characters on one line.
#include "bench/BenchFlatProject.h"
#include "kit/model/ZLTextElement.h"

#include <QStringList>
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

enum class BenchTexts { oneLine, wrapped, shortLines };

// Text element `i` of the long-text project (one line or wrapped) or of the short-text project.
inline std::shared_ptr<ZLTextElement> benchTextElement(int i, BenchTexts texts)
{
    const bool wrapped = texts == BenchTexts::wrapped;
    auto text = ZLTextElement::create();
    text->setName(QStringLiteral("Text %1").arg(i));
    const QString characters = texts == BenchTexts::shortLines ? benchTextCharacters(i, 8, 24) : benchTextCharacters(i);
    text->setString(wrapped ? benchWrapped(characters, i) : characters);
    text->setFont(QStringLiteral("Helvetica"));
    text->setFontSize(18);
    text->setForegroundColor(platform::Color{0.1, 0.1, 0.1, 1.0});
    text->setAnchorPoint(QPointF(0, 0));
    text->sizeToFitText();
    text->setPosition(QPointF((i * 397) % 3900, (i * 149) % 2980));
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
