#pragma once
// Key equivalents written the desktop way ("⇧⌘G", "⌘]", "⌘ Enter") turned into Qt key
// sequences: Command is Ctrl, Option is Alt, Control is Meta, Shift stays Shift; "Enter" and
// "↩" are Return, "⌫" is Backspace, "⌦" is Delete. Anything else is the key of that character.
#include <QKeySequence>
#include <QString>

class ZLDKeyEquivalents {
public:
    ZLDKeyEquivalents() = delete;
    // An empty sequence for an empty or unreadable text.
    static QKeySequence keySequence(const QString& equivalent);
    // `text` with every key equivalent in it ("Zooms Out on Canvas (⌘-)") written as the menus
    // show keys on this desktop ("Zooms Out on Canvas (Ctrl+-)").
    static QString readableText(const QString& text);
};
