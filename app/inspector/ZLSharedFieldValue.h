#pragma once
// What one inspector field shows for a selection: the number the field shows for each selected
// element is added in turn; when every element shows the same text the field shows it, otherwise
// the field is emptied and carries the mixed-value mark. Every numeric field of the inspector
// decides this way, so a field that shows a number shows one every selected element shares.
#include <QString>

class QLineEdit;

class ZLSharedFieldValue {
public:
    // How the field writes its number: as a float field does. A field whose 0 means something else
    // than a value near it (a scale of 0 collapses the element) writes a number that is not 0 as a
    // float field does, but never as "0".
    enum class Format { floatNumber, nonZeroFloatNumber };
    explicit ZLSharedFieldValue(Format format = Format::floatNumber)
        : m_format(format)
    {
    }

    // The mark a field carries while the selected elements show different values in it.
    static QString mixedValueMark() { return QStringLiteral("---"); }
    // The decimals a float field shows, and the largest magnitude a field takes in its unit
    // (points, percent, degrees, anchor fractions): a typed number past it is taken as the bound.
    static constexpr int kShownDecimals = 3;
    static constexpr double kLargestTaken = 1e6;
    // The text of a number: in a float field rounded to three decimals, without trailing zeros,
    // never with an exponent below 1e15 (from there on, the shortest text that reads back as the
    // number); a number nearer 0 than three decimals show, but not 0, with up to 6 decimals. In a
    // field that never reads 0 for a number that is not 0, a number that six decimals show as 0 is
    // written with its first six significant digits.
    static QString textOf(double number, Format format);
    // The number a field stores for a typed `number`: the number of the text it shows for it
    // (within +-kLargestTaken), so that the text it shows once stored, typed again, gives the
    // same number.
    static double takenNumber(double number, Format format);

    // Adds the number one more element shows.
    void add(double number);
    // Whether every element added so far shows the same text (true before the first).
    bool shared() const { return m_shared; }
    // Whether every element shows the text the field would show once it took the typed `number`:
    // the number is what the field shows already.
    bool shows(double number) const;
    // The number the first element shows (0 before the first).
    double first() const { return m_first; }
    // The field shows the shared text, or is emptied and marked as mixed. Before the first number
    // it shows 0.
    void showIn(QLineEdit& field) const;
    // The field is emptied and marked as mixed.
    static void showMixedIn(QLineEdit& field);

private:
    Format m_format;
    bool m_any = false;
    bool m_shared = true;
    double m_first = 0.0;
    double m_last = 0.0;
    QString m_firstText;
};
