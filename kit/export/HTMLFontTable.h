#pragma once
// How the web page draws each font offered for text: PostScript name -> "fontFamily",
// "fontStyle" and "fontWeight" in style-sheet terms. Every name of
// ZLTextElement::supportedFonts() has an entry and no other name has one; names match whole
// and case-sensitively.
#include <QHash>
#include <QString>
#include <optional>

const QHash<QString, QHash<QString, QString>>& htmlSupportDictionary();

// One value of a font's entry; nullopt for a font without an entry.
std::optional<QString> htmlFontValue(const QString& postScriptName, const QString& key);
