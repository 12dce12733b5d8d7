#pragma once
// Name helpers: numbered and unique names, first-letter case, scale designators, line counts.
#include <QString>
#include <algorithm>

// "Walk" → "Walk 2", "Walk 2" → "Walk 3", "Take 3b" → "Take 4": a last space-separated part
// that reads as a positive number (its leading digits) is counted up, else " 2" is appended.
QString zl_stringByGettingNextNumberedName(const QString& name);

// With suffix "copy": "Box" → "Box copy", "Box copy" → "Box copy 2", "Box copy 2" → "Box copy 3".
QString zl_stringByGettingNextNumberedNameWithDuplicateSuffix(const QString& name, const QString& suffix);

// The first character upper-cased (lower-cased), the rest unchanged; a string of at most one
// character is changed as a whole.
QString zl_stringByUppercasingFirstLetter(const QString& text);
QString zl_stringByLowercasingFirstLetter(const QString& text);

// True when the first character is a decimal digit.
bool zl_startsWithNumber(const QString& text);

// How many lines a label of `text` shows: one more than its line breaks (a line feed, a
// carriage return, the two together as one, U+2028 and U+2029, as the canvas breaks text).
qsizetype zl_lineCount(const QString& text);

// The file name without its extension and then without a final "@2x" or "@3x" (either case).
QString zl_stringByDeletingScaleDesignator(const QString& filename);

// `name` when `taken` does not hold it, else the first of "name 1", "name 2", … that it does
// not hold. `taken` is any collection of strings (a list or a set).
template <typename Collection>
QString zl_uniqueStringFrom(const QString& name, const Collection& taken)
{
    const auto holds = [&taken](const QString& candidate) {
        return std::find(std::begin(taken), std::end(taken), candidate) != std::end(taken);
    };
    if (!holds(name))
        return name;
    for (qint64 number = 1;; ++number) {
        const QString candidate = name + QLatin1Char(' ') + QString::number(number);
        if (!holds(candidate))
            return candidate;
    }
}
