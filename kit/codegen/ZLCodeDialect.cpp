#include "kit/codegen/ZLCodeDialect.h"

#include "kit/utilities/ZLStringExtensions.h"

#include <QStringList>

namespace {

// C, Objective-C and the lower-case macros of the C library headers: none may name a variable.
const char* const objectiveCKeywords[] = {
    "auto", "break", "case", "char", "const", "continue", "default", "do", "double", "else", "enum", "extern",
    "float", "for", "goto", "if", "inline", "int", "long", "register", "restrict", "return", "short", "signed",
    "sizeof", "static", "struct", "switch", "typedef", "union", "unsigned", "void", "volatile", "while", "asm",
    "typeof", "id", "self", "super", "nil", "Nil", "YES", "NO", "SEL", "BOOL", "Class", "IMP", "Protocol", "in",
    "out", "inout", "bycopy", "byref", "oneway", "instancetype", "bool", "true", "false", "NULL", "assert", "errno",
    "offsetof", "alignas", "alignof", "noreturn", "static_assert", "thread_local", "complex", "imaginary", "isnan",
    "isinf", "isfinite", "isnormal", "signbit", "fpclassify", "setjmp", "va_start", "va_arg", "va_end", "va_copy",
    "stdin", "stdout", "stderr", "unix", "linux", "i386",
};

// Swift's reserved words (declarations, statements, expressions and types), and the words it
// reads as declaration modifiers or operator kinds where a statement begins ("weak.bounds = ..."
// starts a declaration): a name that is one of them is never written bare.
const char* const swiftKeywords[] = {
    "associatedtype", "class", "deinit", "enum", "extension", "fileprivate", "func", "import", "init", "inout",
    "internal", "let", "open", "operator", "private", "precedencegroup", "protocol", "public", "rethrows", "static",
    "struct", "subscript", "typealias", "var", "break", "case", "catch", "continue", "default", "defer", "do",
    "else", "fallthrough", "for", "guard", "if", "in", "repeat", "return", "throw", "switch", "where", "while",
    "Any", "as", "await", "false", "is", "nil", "self", "Self", "super", "throws", "true", "try", "async", "_",
    "Type", "Protocol", "optional", "Optional", "weak", "unowned", "dynamic", "final", "required", "convenience",
    "mutating", "nonmutating", "indirect", "override", "prefix", "postfix", "infix", "nonisolated", "distributed",
    "macro",
};

// Names the generated class uses in the scopes where element and image variables live.
const char* const generatorNames[] = {
    "bundle", "viewsByName", "layersByName", "scalingView", "videoPlayer", "videoURL", "videoPlayerLayer",
    "completionBlocksByAnimation", "animationCompletions", "representativeAnimation", "timeScalar", "beginTime",
    "fillMode", "removedOnCompletion", "animationKeySuffix", "completionBlock", "completion", "complete",
    "viewToAnimate", "frameValues", "percent", "frame", "percentValues", "percentTimes", "duration", "keyTimes",
    "i", "type", "min", "max", "print", "layer", "view", "subview", "coder", "aDecoder", "notification", "xScale",
    "yScale", "scale", "anim", "flag", "point", "event", "animate", "handleTap", "instantTiming", "linearTiming",
    "easeInTiming", "easeOutTiming", "easeInOutTiming", "anticipateTiming", "overshootTiming", "anticOverTiming",
};

QSet<QString> setOf(const char* const* begin, const char* const* end)
{
    QSet<QString> set;
    for (const char* const* word = begin; word != end; ++word)
        set.insert(QString::fromLatin1(*word));
    return set;
}

QString octalEscape(char16_t c)
{
    return QStringLiteral("\\%1").arg(uint(c), 3, 8, QLatin1Char('0'));
}

// Characters that end or bend a line, or reorder text, wherever they occur.
bool isLineOrFormatCharacter(QChar c)
{
    return c.category() == QChar::Other_Format || c.category() == QChar::Separator_Line
        || c.category() == QChar::Separator_Paragraph || c.unicode() == 0x85;
}

bool isLoneSurrogate(const QString& text, qsizetype i)
{
    const QChar c = text.at(i);
    if (c.isHighSurrogate())
        return !(i + 1 < text.size() && text.at(i + 1).isLowSurrogate());
    if (c.isLowSurrogate())
        return !(i > 0 && text.at(i - 1).isHighSurrogate());
    return false;
}

// The text with every character that `escape` answers for replaced by its answer; a lone
// half of a surrogate pair (no encoding) becomes U+FFFD.
template <class Escape>
QString escaped(const QString& text, Escape escape)
{
    QString out;
    out.reserve(text.size() + 8);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = isLoneSurrogate(text, i) ? QChar(0xfffd) : text.at(i);
        const QChar previous = i > 0 ? text.at(i - 1) : QChar();
        const QString replacement = escape(c, previous);
        if (replacement.isNull())
            out += c;
        else
            out += replacement;
    }
    return out;
}

// Shared by both languages: the quote, the backslash and the common control characters.
QString commonEscape(char16_t u)
{
    switch (u) {
    case '\\':
        return QStringLiteral("\\\\");
    case '"':
        return QStringLiteral("\\\"");
    case '\n':
        return QStringLiteral("\\n");
    case '\r':
        return QStringLiteral("\\r");
    case '\t':
        return QStringLiteral("\\t");
    default:
        return QString();
    }
}

QString objectiveCEscaped(const QString& text)
{
    return escaped(text, [](QChar c, QChar previous) {
        const char16_t u = c.unicode();
        if (const QString common = commonEscape(u); !common.isNull())
            return common;
        if (u == '?' && previous == QLatin1Char('?'))
            return QStringLiteral("\\?");   // "??x" would be a trigraph
        if (u < 0x20 || u == 0x7f)
            return octalEscape(u);
        if (u >= 0xa0 && isLineOrFormatCharacter(c))
            return QStringLiteral("\\u%1").arg(uint(u), 4, 16, QLatin1Char('0'));
        return QString();
    });
}

QString swiftEscaped(const QString& text)
{
    return escaped(text, [](QChar c, QChar previous) {
        const char16_t u = c.unicode();
        if (const QString common = commonEscape(u); !common.isNull())
            return common;
        if (u == 0)
            return QStringLiteral("\\0");
        // A star beside a slash is written escaped, so no reader takes it for a comment.
        if (u == '*' && previous == QLatin1Char('/'))
            return QStringLiteral("\\u{2a}");
        if (u < 0x20 || (u >= 0x7f && u < 0xa0) || isLineOrFormatCharacter(c))
            return QStringLiteral("\\u{%1}").arg(uint(u), 0, 16);
        return QString();
    });
}

} // namespace

bool zlIsIdentifierCharacter(QChar c, bool initial)
{
    switch (c.category()) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
    case QChar::Number_Letter:
        return c.unicode() != 0x2e2f;   // a modifier letter that is pattern syntax
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
    case QChar::Number_DecimalDigit:
        return !initial;
    default:
        return c == QLatin1Char('_');
    }
}

ZLCodeDialect::ZLCodeDialect(ZLCodeLanguage language, ZLCodePlatform platform)
    : m_language(language)
    , m_platform(platform)
{
    if (language == ZLCodeLanguage::Swift)
        m_keywords = setOf(std::begin(swiftKeywords), std::end(swiftKeywords));
    else
        m_keywords = setOf(std::begin(objectiveCKeywords), std::end(objectiveCKeywords));
    m_reserved = m_keywords;
    m_reserved.unite(setOf(std::begin(generatorNames), std::end(generatorNames)));
}

const ZLCodeDialect& ZLCodeDialect::forTarget(ZLCodeLanguage language, ZLCodePlatform platform)
{
    static const ZLCodeDialect objectiveCiOS(ZLCodeLanguage::ObjectiveC, ZLCodePlatform::iOS);
    static const ZLCodeDialect objectiveCmacOS(ZLCodeLanguage::ObjectiveC, ZLCodePlatform::macOS);
    static const ZLCodeDialect swiftiOS(ZLCodeLanguage::Swift, ZLCodePlatform::iOS);
    static const ZLCodeDialect swiftmacOS(ZLCodeLanguage::Swift, ZLCodePlatform::macOS);
    if (language == ZLCodeLanguage::Swift)
        return platform == ZLCodePlatform::macOS ? swiftmacOS : swiftiOS;
    return platform == ZLCodePlatform::macOS ? objectiveCmacOS : objectiveCiOS;
}

QString ZLCodeDialect::stringLiteral(const QString& text) const
{
    if (isSwift())
        return QLatin1Char('"') + swiftEscaped(text) + QLatin1Char('"');
    return QStringLiteral("@\"") + objectiveCEscaped(text) + QLatin1Char('"');
}

QString ZLCodeDialect::commentText(const QString& text) const
{
    QString line;
    line.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x20 || u == 0x7f || (u >= 0x80 && u < 0xa0) || isLineOrFormatCharacter(c))
            line += QLatin1Char(' ');
        else
            line += c;
    }
    // "??/" is a backslash where trigraphs are on.
    while (line.contains(QLatin1String("??")))
        line.replace(QLatin1String("??"), QLatin1String("? ?"));
    // A backslash at the end of a C line (even before spaces) would splice the next line in.
    while (line.endsWith(QLatin1Char(' ')) || line.endsWith(QLatin1Char('\\')))
        line.chop(1);
    return line;
}

bool ZLCodeDialect::isKeyword(const QString& word) const
{
    return m_keywords.contains(word);
}

bool ZLCodeDialect::isIdentifier(const QString& text) const
{
    if (text.isEmpty() || m_keywords.contains(text))
        return false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!zlIsIdentifierCharacter(text.at(i), i == 0))
            return false;
    }
    return true;
}

QString ZLCodeDialect::camelCasedIdentifier(const QString& name, bool isImage)
{
    QString result = isImage ? QStringLiteral("img") : QString();
    bool appended = false;
    QString piece;
    auto flushPiece = [&]() {
        if (!piece.isEmpty()) {
            result += zl_stringByUppercasingFirstLetter(piece);
            appended = true;
        }
        piece.clear();
    };
    for (const QChar c : name) {
        if (zlIsIdentifierCharacter(c, false) && c != QLatin1Char('_'))
            piece.append(c);
        else
            flushPiece();
    }
    flushPiece();
    result = zl_stringByLowercasingFirstLetter(result);
    if (!appended && !isImage)
        result = QStringLiteral("var");
    if (!zlIsIdentifierCharacter(result.at(0), true))
        result.prepend(QLatin1Char('_'));
    return result;
}

QString ZLCodeDialect::nextNumberedIdentifier(const QString& identifier)
{
    return zl_stringByGettingNextNumberedName(identifier).remove(QLatin1Char(' '));
}

QString ZLCodeDialect::identifierFromName(const QString& name, const QSet<QString>* taken, bool isImage) const
{
    return numberedWhile(camelCasedIdentifier(name, isImage), [&](const QString& candidate) {
        return m_reserved.contains(candidate) || (taken && taken->contains(candidate));
    });
}

QString ZLCodeDialect::typeIdentifierFromName(const QString& name) const
{
    QString result;
    for (const QChar c : name) {
        if (zlIsIdentifierCharacter(c, false))
            result.append(c);
    }
    if (result.isEmpty())
        return QStringLiteral("UnnamedClass");
    if (!zlIsIdentifierCharacter(result.at(0), true))
        result.prepend(QLatin1Char('_'));
    if (m_reserved.contains(result))
        result += QLatin1Char('_');
    return result;
}

QString ZLCodeDialect::viewType() const
{
    return isMac() ? QStringLiteral("NSView") : QStringLiteral("UIView");
}

QString ZLCodeDialect::imageViewType() const
{
    return isMac() ? QStringLiteral("NSImageView") : QStringLiteral("UIImageView");
}

QString ZLCodeDialect::imageType() const
{
    return isMac() ? QStringLiteral("NSImage") : QStringLiteral("UIImage");
}

QString ZLCodeDialect::timingFunctionName(const QString& objectiveCConstant) const
{
    if (!isSwift())
        return objectiveCConstant;
    static const QString prefix = QStringLiteral("kCAMediaTimingFunction");
    QString member = objectiveCConstant.startsWith(prefix) ? objectiveCConstant.mid(prefix.size()) : objectiveCConstant;
    if (member == QLatin1String("EaseInEaseOut"))
        member = QStringLiteral("easeInEaseOut");
    return QStringLiteral("CAMediaTimingFunctionName.") + zl_stringByLowercasingFirstLetter(member);
}
