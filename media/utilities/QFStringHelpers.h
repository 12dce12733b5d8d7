#pragma once
// String helpers of the media framework: path parts of file names, first-letter case changes,
// suffix tests, prefixes by user-perceived characters and numbered unique names.
//
// Characters are grapheme clusters (a letter and its combining accents are one character);
// equality and suffix tests compare canonically equivalent text as equal and are
// case-sensitive.
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

// The string taken as a file path (a relative one is taken relative to the current
// directory), made absolute and tidied (no "." or ".." parts, no trailing slash), with its
// last extension removed: "/images/archive.tar.gz" gives "/images/archive.tar".
QString qf_deletingPathExtension(const QString& path);

// The extension of the last path component of the absolute form of `path`: the text after its
// last dot, empty when there is none. A name that starts with its only dot (".profile") has no
// extension.
QString qf_pathExtension(const QString& path);

// Whether the string's own last path component (no absolute path is made) has an extension.
bool qf_hasExtension(const QString& path);

// The string, a dot and `extension` (trailing slashes of the string dropped first). None when
// the string has no last component (empty, or only slashes) or the extension holds a "/".
// An empty extension gives the string back as it is.
std::optional<QString> qf_stringByAppending(const QString& path, const QString& extension);

// Whether the string ends with any of `suffixes`, tried in order; an empty suffix matches.
// A suffix matches only whole characters: "é" does not end with a lone combining accent.
bool qf_hasSuffixes(const QString& string, const QStringList& suffixes);

// The first `count` characters; none when `count` is negative or more than the string holds.
std::optional<QString> qf_substring(const QString& string, int64_t count);

// The first character in title case (as a word's capital: "ß" gives "Ss"), the rest unchanged.
QString qf_capitalizingFirstLetter(const QString& string);

// The first character lower-cased by the locale-independent Unicode mapping, the rest unchanged.
QString qf_lowercasingFirstLetter(const QString& string);

// The string itself when `taken` holds no equal string, else the first of "string 1",
// "string 2", ... that `taken` does not hold.
QString zl_uniqueString(const QString& string, const QStringList& taken);
