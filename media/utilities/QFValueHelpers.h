#pragma once
// Small value helpers of the media framework: colour as hexadecimal text, image encoding,
// random numbers, class names, a few operations on vectors and an error for absent values.
// Geometry helpers are in QFGeometry.h, clamp in Clamp.h.
#include "platform/graphics/Color.h"

#include <QByteArray>
#include <QImage>
#include <QLocale>
#include <QString>

#include <algorithm>
#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <typeinfo>
#include <vector>

// ---- colour ----

// "0xRRGGBB" from the red, green and blue components: each taken in single precision, times
// 255, truncated toward zero ((1, 0.5, 0) gives "0xFF7F00"). Components outside 0 to 1 are
// held at the nearest end and NaN counts as 0, so the text always has two digits per channel.
QString hexNumber(const platform::Color& color);

// ---- images ----

// PNG or JPEG (the encoder's default quality) data of the image, not interlaced; none when
// the image is empty or cannot be encoded.
std::optional<QByteArray> qf_pngRepresentation(const QImage& image);
std::optional<QByteArray> qf_jpegRepresentation(const QImage& image);

// ---- random numbers (from the system's secure generator; any thread) ----

// Over the whole 32-bit range, or uniform over 0 to bound - 1 without modulo bias (0 for a
// bound of 0 or 1).
uint32_t qf_randomUInt(std::optional<uint32_t> bound = std::nullopt);
// A random whole number below `resolution`, divided by it: 0, 0.01, ... 0.99 by default,
// never 1. A resolution of 0 gives 0.
double qf_random_0_1(uint32_t resolution = 100);
// True when the lowest bit of a fresh random number is 0.
bool qf_coinFlip();

// ---- class names ----

// The last part of a class's qualified name ("media::QFThing" gives "QFThing"), template
// arguments included as they stand.
QString qf_simpleClassName(const std::type_info& type);
// The dynamic class of `object` (for polymorphic classes), then its simple name.
template <class T>
QString qf_simpleClassName(const T& object)
{
    return qf_simpleClassName(typeid(object));
}

// ---- vectors ----

template <class T>
size_t qf_randomIndex(const std::vector<T>& values)
{
    return size_t(qf_randomUInt(uint32_t(std::min<size_t>(values.size(), UINT32_MAX))));
}

// A random element; none for an empty vector.
template <class T>
std::optional<T> qf_randomElement(const std::vector<T>& values)
{
    if (values.empty())
        return std::nullopt;
    return values[qf_randomIndex(values)];
}

template <class T>
void qf_appendIfNonNil(std::vector<T>& values, const std::optional<T>& value)
{
    if (value)
        values.push_back(*value);
}

// Removes the first element equal to `value`, if any.
template <class T>
void qf_remove(std::vector<T>& values, const T& value)
{
    const auto found = std::find(values.begin(), values.end(), value);
    if (found != values.end())
        values.erase(found);
}

// Binary search in a vector sorted by `isOrderedBefore`: the index of an equal element when
// the search meets one, otherwise the index where `value` keeps the order.
template <class T>
size_t qf_insertionIndex(const std::vector<T>& values, const T& value,
                         const std::function<bool(const T&, const T&)>& isOrderedBefore)
{
    int64_t low = 0;
    int64_t high = int64_t(values.size()) - 1;
    while (low <= high) {
        const int64_t middle = low + (high - low) / 2;
        if (isOrderedBefore(values[size_t(middle)], value))
            low = middle + 1;
        else if (isOrderedBefore(value, values[size_t(middle)]))
            high = middle - 1;
        else
            return size_t(middle);
    }
    return size_t(low);
}

// Inserts `value` at qf_insertionIndex and answers that index.
template <class T>
size_t qf_insert(std::vector<T>& values, const T& value, const std::function<bool(const T&, const T&)>& isOrderedBefore)
{
    const size_t index = qf_insertionIndex(values, value, isOrderedBefore);
    values.insert(values.begin() + ptrdiff_t(index), value);
    return index;
}

// ---- absent values ----

// Thrown by unwrap for an absent value; describes itself as "Nil returned at <file>:<line>".
class NilError : public std::exception {
public:
    NilError(QString file, int64_t line);
    QString file() const { return m_file; }
    int64_t line() const { return m_line; }
    QString description() const;
    const char* what() const noexcept override { return m_what.c_str(); }

private:
    QString m_file;
    int64_t m_line;
    std::string m_what;
};

// The value held by `value`; throws NilError with the caller's file and line when it is empty.
template <class T>
T unwrap(const std::optional<T>& value, const QString& file, int64_t line)
{
    if (!value)
        throw NilError(file, line);
    return *value;
}

// ---- store products ----

// A product's price and the locale it is sold in (there is no store on this platform: callers
// give both).
struct QFStoreProduct {
    double price = 0.0;
    QLocale priceLocale;
};

// The price as currency text of the product's locale ("$1.99", "1,99 €"); none when the price
// is not a finite number.
std::optional<QString> qf_localizedPrice(const QFStoreProduct& product);
