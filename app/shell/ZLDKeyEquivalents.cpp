/*
 * Translates key equivalents written with modifier glyphs into Qt key sequences, and rewrites
 * those found inside longer texts by passing each match through the same translation.
 */
#include "app/shell/ZLDKeyEquivalents.h"

#include <QRegularExpression>

QKeySequence ZLDKeyEquivalents::keySequence(const QString& equivalent)
{
    Qt::KeyboardModifiers modifiers;
    QString rest;
    // Modifiers are collected wherever they stand and the other characters form the key, so "⇧⌘G"
    // gives Shift and Ctrl with "G" left over.
    for (const QChar character : equivalent.trimmed()) {
        switch (character.unicode()) {
        case 0x2318: modifiers |= Qt::ControlModifier; break; // ⌘
        case 0x21E7: modifiers |= Qt::ShiftModifier; break;   // ⇧
        case 0x2325: modifiers |= Qt::AltModifier; break;     // ⌥
        case 0x2303: modifiers |= Qt::MetaModifier; break;    // ⌃
        default: rest.append(character);
        }
    }
    rest = rest.trimmed();
    int key = 0;
    if (rest.compare(QStringLiteral("Enter"), Qt::CaseInsensitive) == 0 || rest == QStringLiteral("↩"))
        key = Qt::Key_Return;
    else if (rest == QStringLiteral("⌫"))
        key = Qt::Key_Backspace;
    else if (rest == QStringLiteral("⌦"))
        key = Qt::Key_Delete;
    else if (rest.size() == 1)
        key = QKeySequence(rest.toUpper())[0].key();
    // Modifiers alone, or a leftover of several characters that is not "Enter", name no key.
    if (key == 0)
        return QKeySequence();
    return QKeySequence(QKeyCombination(modifiers, Qt::Key(key)));
}

QString ZLDKeyEquivalents::readableText(const QString& text)
{
    // Modifier glyphs, then the key: "Enter" after an optional space, or one character.
    static const QRegularExpression equivalent(QStringLiteral("[⌃⌥⇧⌘]+(?: ?Enter|[^\\s)])"));
    QString readable;
    qsizetype copiedUpTo = 0;
    for (const QRegularExpressionMatch& match : equivalent.globalMatch(text)) {
        const QKeySequence sequence = keySequence(match.captured());
        // In "(⇧⌘)" the pattern backs up and takes "⌘" as the key, but keySequence finds only
        // modifiers. Skipping without moving copiedUpTo keeps such text as it was.
        if (sequence.isEmpty())
            continue;
        readable += text.mid(copiedUpTo, match.capturedStart() - copiedUpTo);
        readable += sequence.toString(QKeySequence::NativeText);
        copiedUpTo = match.capturedEnd();
    }
    return readable + text.mid(copiedUpTo);
}
