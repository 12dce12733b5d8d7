/*
 * Edits paths and names as text, without asking whether a file exists. The two functions that
 * split off an extension first make the path absolute and clean, while qf_hasExtension and
 * qf_stringByAppending only trim trailing slashes. Text functions count grapheme clusters, so a
 * letter with its accents is one character. Suffixes and taken names are compared in composed
 * normal form, with case significant.
 */
#include "media/utilities/QFStringHelpers.h"

#include <QDir>
#include <QSet>
#include <QTextBoundaryFinder>

namespace {

QString absolutePath(const QString& path)
{
    if (path.isEmpty())
        return QDir::currentPath();
    // cleanPath also drops a trailing slash and resolves "..", so "x/../clip.gif/" ends in
    // "clip.gif" and extensionDot sees a real last component.
    return QDir::cleanPath(QDir::current().absoluteFilePath(path));
}

// Index of the dot that starts the extension of the last component of `path`, or -1.
qsizetype extensionDot(const QString& path)
{
    const qsizetype componentStart = path.lastIndexOf(QLatin1Char('/')) + 1;
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    // A dot in a parent folder falls before componentStart: in "/a.b/c" the start is 5 and the dot
    // 2, so there is no extension. In "/a.b/c.gif" the dot is at 6 and counts.
    if (dot <= componentStart || dot == path.size() - 1)
        return -1; // no dot, a leading dot, or a dot with nothing after it
    return dot;
}

QString withoutTrailingSlashes(QString path)
{
    // The size test keeps the root "/" from becoming empty.
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

// "é" as one code point and as "e" plus a combining accent become equal.
QString canonical(const QString& text) { return text.normalized(QString::NormalizationForm_C); }

// Length in UTF-16 units of the first grapheme cluster.
qsizetype firstCharacterLength(const QString& string)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, string);
    const qsizetype next = finder.toNextBoundary();
    return next < 0 ? string.size() : next;
}

bool isGraphemeBoundary(const QString& string, qsizetype position)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, string);
    finder.setPosition(position);
    return finder.isAtBoundary();
}

// A one-character string as a word's capital: the title-case letter where one exists; a
// letter whose capital is several letters ("ß", "ﬁ") gets its first one capital, the rest small.
QString titleCase(const QString& character)
{
    const QList<uint> codePoints = character.toUcs4();
    if (codePoints.isEmpty())
        return character;
    const auto first = char32_t(codePoints.first());
    // A code point outside the basic plane takes two UTF-16 units. What follows it, such as
    // combining marks, is kept as it is.
    const QString rest = character.mid(QChar::requiresSurrogates(first) ? 2 : 1);
    const char32_t title = QChar::toTitleCase(first);
    if (title != first)
        return QString::fromUcs4(&title, 1) + rest;
    // Reached when the title-case mapping leaves the letter unchanged. "ß" becomes "SS" and ends
    // as "Ss"; a digit or a capital maps to itself and leaves the tail empty.
    const QList<uint> upper = QString::fromUcs4(&first, 1).toUpper().toUcs4();
    const auto capital = char32_t(upper.first());
    QString tail;
    for (qsizetype i = 1; i < upper.size(); ++i) {
        const auto letter = char32_t(upper.at(i));
        tail += QString::fromUcs4(&letter, 1);
    }
    return QString::fromUcs4(&capital, 1) + tail.toLower() + rest;
}

} // namespace

QString qf_deletingPathExtension(const QString& path)
{
    const QString absolute = absolutePath(path);
    const qsizetype dot = extensionDot(absolute);
    // The absolute path comes back even when there is nothing to delete. Only the last extension
    // goes: "/a/b.tar.gz" gives "/a/b.tar".
    return dot < 0 ? absolute : absolute.left(dot);
}

QString qf_pathExtension(const QString& path)
{
    const QString absolute = absolutePath(path);
    const qsizetype dot = extensionDot(absolute);
    return dot < 0 ? QString() : absolute.mid(dot + 1);
}

bool qf_hasExtension(const QString& path)
{
    return extensionDot(withoutTrailingSlashes(path)) >= 0;
}

std::optional<QString> qf_stringByAppending(const QString& path, const QString& extension)
{
    const QString trimmed = withoutTrailingSlashes(path);
    if (trimmed.isEmpty() || trimmed == QLatin1String("/") || extension.contains(QLatin1Char('/')))
        return std::nullopt;
    // An empty extension returns the path untouched, trailing slashes included, whereas "a/b/"
    // with "gif" becomes "a/b.gif".
    if (extension.isEmpty())
        return path;
    return trimmed + QLatin1Char('.') + extension;
}

bool qf_hasSuffixes(const QString& string, const QStringList& suffixes)
{
    const QString text = canonical(string);
    for (const QString& suffix : suffixes) {
        if (suffix.isEmpty())
            return true;
        const QString ending = canonical(suffix);
        // The match must start on a character boundary: "\n" is no suffix of text ending in
        // "\r\n", since that pair is one character.
        if (text.endsWith(ending) && isGraphemeBoundary(text, text.size() - ending.size()))
            return true;
    }
    return false;
}

std::optional<QString> qf_substring(const QString& string, int64_t count)
{
    if (count < 0)
        return std::nullopt;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, string);
    qsizetype end = 0;
    for (int64_t taken = 0; taken < count; ++taken) {
        end = finder.toNextBoundary();
        // The finder answers -1 past the end, so "abc" with 3 gives "abc" and with 4 gives none.
        if (end < 0)
            return std::nullopt;
    }
    return string.left(end);
}

QString qf_capitalizingFirstLetter(const QString& string)
{
    const qsizetype length = firstCharacterLength(string);
    return titleCase(string.left(length)) + string.mid(length);
}

QString qf_lowercasingFirstLetter(const QString& string)
{
    const qsizetype length = firstCharacterLength(string);
    return string.left(length).toLower() + string.mid(length);
}

QString zl_uniqueString(const QString& string, const QStringList& taken)
{
    QSet<QString> canonicalTaken;
    for (const QString& name : taken)
        canonicalTaken.insert(canonical(name));
    QString candidate = string;
    // The number is added to the original string each time: with "Clip" and "Clip 1" taken, "Clip"
    // becomes "Clip 2". The list is finite, so a free number is found.
    for (int64_t counter = 1; canonicalTaken.contains(canonical(candidate)); ++counter)
        candidate = string + QLatin1Char(' ') + QString::number(counter);
    return candidate;
}
