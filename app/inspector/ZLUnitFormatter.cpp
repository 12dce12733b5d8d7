/*
 * Formats a number variant as whole points and parses such text back in one left-to-right scan. No
 * state is kept between calls, and parsed digits too large for 64 bits saturate instead of
 * failing.
 */
#include "app/inspector/ZLUnitFormatter.h"

#include <QCoreApplication>
#include <algorithm>
#include <cmath>
#include <limits>

std::optional<QString> ZLUnitFormatter::stringForObjectValue(const QVariant& object) const
{
    switch (object.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return QStringLiteral("%1pts").arg(object.toLongLong());
    case QMetaType::Float:
    case QMetaType::Double: {
        const double value = object.toDouble();
        // NaN and the infinities have no integer to show. Other values lose their fraction toward
        // zero: -12.7 gives "-12pts".
        if (!std::isfinite(value))
            return QStringLiteral("0pts");
        constexpr double limit = double(std::numeric_limits<int64_t>::max());
        return QStringLiteral("%1pts").arg(int64_t(std::clamp(std::trunc(value), -limit, limit)));
    }
    default:
        return std::nullopt;
    }
}

bool ZLUnitFormatter::getObjectValue(int64_t* object, const QString& string, QString* error) const
{
    qsizetype at = 0;
    const auto skipSpace = [&] {
        while (at < string.size() && string.at(at).isSpace())
            ++at;
    };
    skipSpace();
    if (string.mid(at, 3) == QStringLiteral("pts")) {
        at += 3;
        skipSpace();
    }
    const qsizetype start = at;
    if (at < string.size() && (string.at(at) == u'+' || string.at(at) == u'-'))
        ++at;
    const qsizetype digitsStart = at;
    // isDigit also accepts digits of other scripts, which toLongLong does not read, hence the
    // ASCII bound.
    while (at < string.size() && string.at(at).isDigit() && string.at(at).unicode() < 128)
        ++at;
    // Empty text or a lone sign ends here, with `object` left untouched.
    if (at == digitsStart) {
        if (error)
            *error = conversionFailureText();
        return false;
    }
    bool ok = false;
    int64_t value = string.mid(start, at - start).toLongLong(&ok);
    // The scan left a sign and ASCII digits, so a failed conversion means overflow; the sign picks
    // the bound.
    if (!ok)
        value = string.at(start) == u'-' ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
    if (object)
        *object = value;
    return true;
}

QString ZLUnitFormatter::conversionFailureText()
{
    return QCoreApplication::translate("ZLUnitFormatter", "Couldn\u2019t convert  to float");
}
