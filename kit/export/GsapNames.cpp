#include "kit/export/GsapNames.h"

#include "kit/model/ZLElement.h"
#include "platform/foundation/Cancellation.h"

namespace {

bool isAsciiLetterOrDigit(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9');
}

} // namespace

QString gsap_codeFriendlyString(const QString& name)
{
    QString result;
    result.reserve(name.size());
    bool startOfPiece = true;
    for (const QChar c : name) {
        if (!isAsciiLetterOrDigit(c)) {
            startOfPiece = true;
            continue;
        }
        result.append(startOfPiece ? c.toUpper() : c);
        startOfPiece = false;
    }
    if (!result.isEmpty())
        result[0] = result[0].toLower();
    if (!result.isEmpty() && result[0].isDigit())
        result.prepend(QLatin1Char('_'));
    return result;
}

bool GsapVariableNames::isReserved(const QString& name)
{
    // Reserved and strict-mode words, literals and globals the page relies on, and the page's
    // own variables.
    static const QSet<QString> reserved = {
        "await", "break", "case", "catch", "class", "const", "continue", "debugger", "default", "delete",
        "do", "else", "enum", "export", "extends", "false", "finally", "for", "function", "if",
        "implements", "import", "in", "instanceof", "interface", "let", "new", "null", "package",
        "private", "protected", "public", "return", "static", "super", "switch", "this", "throw",
        "true", "try", "typeof", "var", "void", "while", "with", "yield", "arguments", "eval",
        "undefined", "NaN", "Infinity", "globalThis", "window", "document", "self", "top", "parent",
        "location", "name", "length", "constructor", "prototype", "Object", "Array", "Math",
        "PIXI", "gsap", "zaltro", "zaltroPage", "app", "page", "canvas", "animations", "elements",
        // The animation builder, the parameter of every animation in "animations.js".
        "a",
    };
    return reserved.contains(name);
}

GsapVariableNames::GsapVariableNames(const ZLElement& canvas)
{
    m_names.insert(canvas.identifier(), QStringLiteral("canvas"));
    m_taken.insert(QStringLiteral("canvas"));
    for (const auto& element : canvas.elementAndAllDescendantsIncludingMasks()) {
        platform::throwIfCancelled();
        if (element.get() == &canvas || m_names.contains(element->identifier()))
            continue;
        QString base = gsap_codeFriendlyString(element->name());
        if (base.isEmpty())
            base = QStringLiteral("element");
        if (isReserved(base))
            base += QLatin1Char('_');
        m_names.insert(element->identifier(), uniqueName(base));
    }
}

QString GsapVariableNames::uniqueName(const QString& base)
{
    // Names are only ever added: the numbers found taken for a base stay taken, so the search for
    // it goes on from where it last stopped (many elements of one name would make it quadratic).
    int& suffix = m_nextSuffix[base];   // 0 while the base itself was not tried
    QString name = suffix == 0 ? base : base + QString::number(suffix);
    while (m_taken.contains(name)) {
        suffix = suffix == 0 ? 2 : suffix + 1;
        name = base + QString::number(suffix);
    }
    m_taken.insert(name);
    return name;
}

QString GsapVariableNames::nameFor(const ZLElement& element) const
{
    const auto found = m_names.constFind(element.identifier());
    return found != m_names.constEnd() ? found.value() : gsap_codeFriendlyString(element.name());
}
