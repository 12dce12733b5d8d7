/*
 * Derives the usage-report name and details of a request from its payload alone. The name is
 * looked up by the index of the alternative held, the details are built by visiting that
 * alternative.
 */
#include "kit/export/ExportOptions.h"

#include <QPointF>

namespace {

// Inherits the call operators of all its lambdas, so that std::visit picks one by the payload's
// type; an alternative that no lambda accepts fails to compile.
template <class... Fs>
struct Overloaded : Fs... {
    using Fs::operator()...;
};
template <class... Fs>
Overloaded(Fs...) -> Overloaded<Fs...>;

} // namespace

QString ExportOptions::eventName() const
{
    // Must keep the order of Payload's alternatives: a code export has index 3 and gives "export
    // Xcode". An alternative added there needs its name at the same position here.
    static const char* const names[] = {"export video", "export gif",  "export image sequence", "export Xcode",
                                        "export HTML",  "export Web", "export Playgrounds",    "export image"};
    return QString::fromLatin1(names[m_payload.index()]);
}

std::optional<QVariantMap> ExportOptions::eventDetails() const
{
    // The return types are spelled out because std::visit needs one type from all the lambdas, and
    // a map and std::nullopt differ.
    return std::visit(
        Overloaded{
            [](const VideoExportOptions& o) -> std::optional<QVariantMap> {
                return QVariantMap{{QStringLiteral("quality"), o.exportQualityPreset}};
            },
            [](const GIFExportOptions& o) -> std::optional<QVariantMap> {
                // Without a limit the key is still reported, with a zero point as its value.
                const QVariant maxSize = o.maximumSize ? QVariant(*o.maximumSize) : QVariant(QPointF(0, 0));
                return QVariantMap{{QStringLiteral("fps"), QVariant::fromValue<qint64>(o.fps)},
                                   {QStringLiteral("maxSize"), maxSize}};
            },
            [](const ImageSequenceExportOptions& o) -> std::optional<QVariantMap> {
                return QVariantMap{{QStringLiteral("fps"), QVariant::fromValue<qint64>(o.fps)}};
            },
            [](const CodeExportOptions& o) -> std::optional<QVariantMap> {
                return QVariantMap{{QStringLiteral("platform"), QVariant::fromValue(o.platform)}};
            },
            [](const HTMLExportOptions&) -> std::optional<QVariantMap> { return QVariantMap(); },
            [](const WebExportOptions&) -> std::optional<QVariantMap> { return QVariantMap(); },
            [](const PlaygroundExportOptions&) -> std::optional<QVariantMap> { return std::nullopt; },
            [](const ImageExportOptions&) -> std::optional<QVariantMap> { return std::nullopt; },
        },
        m_payload);
}
