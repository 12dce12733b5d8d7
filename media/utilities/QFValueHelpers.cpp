/*
 * Turns values into text or bytes and draws random numbers, each function standing alone apart
 * from a shared bounded draw. Failures of the image encoder and prices without a text come back as
 * an empty optional. The bounded integer and the fraction go through one helper, so both avoid the
 * bias a plain remainder would bring.
 */
#include "media/utilities/QFValueHelpers.h"

#include "platform/foundation/Strings.h"
#include "platform/graphics/ImageCodecs.h"

#include <QRandomGenerator>

#include <cmath>
#include <cstdlib>
#include <cxxabi.h>
#include <memory>
#include <random>

namespace {

int channelByte(double component)
{
    // A half gives 127.5 and so 127. Both ends are settled before the cast, because converting NaN
    // or an out-of-range float to int is undefined.
    const float scaled = float(component) * 255.0f;
    if (!(scaled > 0.0f))
        return 0; // negative or NaN
    return scaled >= 255.0f ? 255 : int(scaled);
}

uint32_t uniformBelow(uint32_t bound)
{
    // The distribution includes both ends; a bound of 0 would wrap bound - 1 round to the largest
    // uint32_t.
    if (bound <= 1)
        return 0;
    std::uniform_int_distribution<uint32_t> distribution(0, bound - 1);
    return distribution(*QRandomGenerator::system());
}

} // namespace

QString hexNumber(const platform::Color& color)
{
    return platform::strings::format("0x%02X%02X%02X", channelByte(color.red), channelByte(color.green),
                                     channelByte(color.blue));
}

std::optional<QByteArray> qf_pngRepresentation(const QImage& image)
{
    try {
        return platform::ImageCodecs::encodePng(image);
    } catch (const platform::ImageCodecError&) {
        return std::nullopt;
    }
}

std::optional<QByteArray> qf_jpegRepresentation(const QImage& image)
{
    try {
        return platform::ImageCodecs::encodeJpeg(image);
    } catch (const platform::ImageCodecError&) {
        return std::nullopt;
    }
}

uint32_t qf_randomUInt(std::optional<uint32_t> bound)
{
    if (!bound)
        return QRandomGenerator::system()->generate();
    return uniformBelow(*bound);
}

double qf_random_0_1(uint32_t resolution)
{
    if (resolution == 0)
        return 0.0;
    return double(uniformBelow(resolution)) / double(resolution);
}

bool qf_coinFlip()
{
    return (QRandomGenerator::system()->generate() & 1u) == 0;
}

QString qf_simpleClassName(const std::type_info& type)
{
    int status = 0;
    // The demangler allocates its result with malloc, hence std::free as the deleter.
    std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
    const QString name = status == 0 && demangled ? QString::fromUtf8(demangled.get()) : QString::fromUtf8(type.name());
    // The last "::" outside template arguments starts the simple name.
    int depth = 0;
    qsizetype start = 0;
    // For "a::Box<b::Item>" start becomes 3 at the first "::"; the one inside the brackets is met
    // at depth 1 and passed over, giving "Box<b::Item>".
    for (qsizetype i = 0; i + 1 < name.size(); ++i) {
        const QChar c = name.at(i);
        if (c == QLatin1Char('<'))
            ++depth;
        else if (c == QLatin1Char('>'))
            --depth;
        else if (depth == 0 && c == QLatin1Char(':') && name.at(i + 1) == QLatin1Char(':'))
            start = i + 2;
    }
    return name.mid(start);
}

// m_what is built from description(), which reads m_file and m_line, so it must stay declared
// after both.
NilError::NilError(QString file, int64_t line)
    : m_file(std::move(file))
    , m_line(line)
    , m_what(description().toStdString())
{
}

QString NilError::description() const
{
    return QStringLiteral("Nil returned at %1:%2").arg(m_file).arg(m_line);
}

std::optional<QString> qf_localizedPrice(const QFStoreProduct& product)
{
    if (!std::isfinite(product.price))
        return std::nullopt;
    const QString text = product.priceLocale.toCurrencyString(product.price);
    if (text.isEmpty())
        return std::nullopt;
    return text;
}
