#pragma once
// The check behind a text field that only takes a whole decimal number: the empty string, or
// an optional "+" or "-" followed by ASCII digits whose value fits a signed 64-bit integer,
// of at most `maxLength` user-perceived characters. The field keeps its previous text when an
// edit is refused.
#include <QString>
#include <cstdint>
#include <limits>

class IntegerOnlyFormatter {
public:
    static constexpr int64_t kUnlimitedLength = std::numeric_limits<int64_t>::max();

    IntegerOnlyFormatter() = default;
    explicit IntegerOnlyFormatter(int64_t maxLength)
        : m_maxLength(maxLength)
    {
    }

    int64_t maxLength() const { return m_maxLength; }
    void setMaxLength(int64_t maxLength) { m_maxLength = maxLength; }

    // Whether the field may hold `partialString` after an edit.
    bool isPartialStringValid(const QString& partialString) const;

private:
    int64_t m_maxLength = kUnlimitedLength;
};
