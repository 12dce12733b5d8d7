#pragma once
// Names the web export's script uses as identifiers.
#include <QHash>
#include <QSet>
#include <QString>
#include <memory>

class ZLElement;

// The display name as a script identifier: the name split at every character that is not an
// ASCII letter or digit, each piece's first letter upper-cased, the pieces joined, the first
// letter lower-cased, and "_" put in front of a leading digit ("My Logo 2" gives "myLogo2",
// "2nd layer" gives "_2ndLayer"). Names of punctuation only give the empty text. Nothing is
// made unique here: GsapVariableNames does that for one page.
QString gsap_codeFriendlyString(const QString& name);

// The variable names of one page: element identifier -> variable. The canvas is "canvas";
// every other element gets its code-friendly name, made unique on the page: a name that is
// empty gets "element", a name that is a script reserved word or one of the page's own names
// gets "_" appended, and a name already taken gets the smallest free suffix 2, 3, ...
// The hierarchy, the children lists and the z-order values all read their names here, so they
// always agree.
class GsapVariableNames {
public:
    // Names for the canvas and every element and mask under it, in walk order.
    explicit GsapVariableNames(const ZLElement& canvas);
    // The element's variable; the plain code-friendly name for an element outside the page.
    QString nameFor(const ZLElement& element) const;
    // The variable of the element with this identifier; empty when the page has none.
    QString nameForIdentifier(const QString& identifier) const { return m_names.value(identifier); }

    // True for the words a page's variable must never be.
    static bool isReserved(const QString& name);

private:
    QString uniqueName(const QString& base);

    QHash<QString, QString> m_names;
    QSet<QString> m_taken;
    QHash<QString, int> m_nextSuffix;   // per base, the number its search for a free name stopped at
};
