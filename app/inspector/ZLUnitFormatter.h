#pragma once
// The point-unit number formatter: a number shows as its integer value followed by "pts"; text
// reads as an integer, an optional leading "pts" skipped and anything after the digits ignored.
#include <QString>
#include <QVariant>
#include <cstdint>
#include <optional>

class ZLUnitFormatter {
public:
    // The text of a number ("12pts" for 12 and 12.7); nothing for any other value.
    std::optional<QString> stringForObjectValue(const QVariant& object) const;
    // Reads `string`; on success stores the integer in `object` (when given) and answers true,
    // on failure stores the failure text in `error` (when given) and answers false.
    bool getObjectValue(int64_t* object, const QString& string, QString* error) const;

    static QString conversionFailureText();
};
