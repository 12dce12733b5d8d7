#include "app/shell/ZLDKeyEquivalents.h"

QKeySequence ZLDKeyEquivalents::keySequence(const QString& equivalent)
{
    Qt::KeyboardModifiers modifiers;
    QString rest;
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
    if (key == 0)
        return QKeySequence();
    return QKeySequence(QKeyCombination(modifiers, Qt::Key(key)));
}
