#pragma once
// What one target language on one platform needs to turn names and texts into source: the
// string-literal and comment forms, the identifier rule with the language's keywords, and the
// platform's type names. Every text that reaches generated source passes through one of these
// functions (see ZLCodeTemplate), so a user's name can never end a literal, a comment or a
// statement.
#include <QSet>
#include <QString>

enum class ZLCodeLanguage { ObjectiveC, Swift };
enum class ZLCodePlatform { iOS, macOS };

class ZLCodeDialect {
public:
    // The dialect of a language and platform (one shared record each).
    static const ZLCodeDialect& forTarget(ZLCodeLanguage language, ZLCodePlatform platform);
    static const ZLCodeDialect& forTarget(bool swift, bool mac)
    {
        return forTarget(swift ? ZLCodeLanguage::Swift : ZLCodeLanguage::ObjectiveC,
                         mac ? ZLCodePlatform::macOS : ZLCodePlatform::iOS);
    }

    ZLCodeLanguage language() const { return m_language; }
    ZLCodePlatform platform() const { return m_platform; }
    bool isSwift() const { return m_language == ZLCodeLanguage::Swift; }
    bool isMac() const { return m_platform == ZLCodePlatform::macOS; }

    // The text as a complete string literal of the language, quotes included; any character
    // may occur in the text.
    QString stringLiteral(const QString& text) const;
    // The text made safe for a line comment: one line, nothing that continues the comment.
    QString commentText(const QString& text) const;

    // The language's reserved words (and the macros that break a C variable name).
    bool isKeyword(const QString& word) const;
    // The keywords and the names the generated code uses for itself (locals, properties and
    // functions it calls): no user's name becomes one of them.
    const QSet<QString>& reservedNames() const { return m_reserved; }
    // A name the language accepts as a variable: identifier characters only, not starting with
    // a digit or mark, not a keyword.
    bool isIdentifier(const QString& text) const;
    // The identifier rule: the letters, marks and digits of the name in camel case ("img" in
    // front for images), "var" for a name without any, "_" in front of a leading digit or
    // mark; numbered (x, x2, x22) while `taken` holds it or it is reserved.
    QString identifierFromName(const QString& name, const QSet<QString>* taken = nullptr, bool isImage = false) const;
    // Steps of the identifier rule shared by every dialect: the camel-cased identifier of a
    // name (no numbering, no keyword test), and x, x2, x22 ... until `isTaken` lets it go.
    static QString camelCasedIdentifier(const QString& name, bool isImage);
    template <class Taken>
    static QString numberedWhile(QString identifier, Taken isTaken)
    {
        while (isTaken(identifier))
            identifier = nextNumberedIdentifier(identifier);
        return identifier;
    }
    static QString nextNumberedIdentifier(const QString& identifier);
    // A class name from a name typed by the user: its identifier characters, first letter kept.
    QString typeIdentifierFromName(const QString& name) const;

    // --- platform names
    QString viewType() const;        // UIView / NSView
    QString imageViewType() const;   // UIImageView / NSImageView
    QString imageType() const;       // UIImage / NSImage
    // The media timing function name of a built-in easing (its Objective-C constant name given).
    QString timingFunctionName(const QString& objectiveCConstant) const;

private:
    ZLCodeDialect(ZLCodeLanguage language, ZLCodePlatform platform);

    ZLCodeLanguage m_language;
    ZLCodePlatform m_platform;
    QSet<QString> m_keywords;
    QSet<QString> m_reserved;
};

// True for a character the identifier rule keeps (letters, marks, decimal digits, letter
// numbers); `initial` for the first character of an identifier.
bool zlIsIdentifierCharacter(QChar c, bool initial);
