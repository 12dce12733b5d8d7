// Parsing and writing a 5 MB animation-like document with our JSON layer and with
// QJsonDocument, on the same bytes in the same run.
#include "platform/foundation/JsonReader.h"
#include "platform/foundation/JsonWriter.h"

#include <QJsonDocument>
#include <benchmark/benchmark.h>

namespace {

// Animations of timelines of keyframes, pretty-printed, about 5 MB.
const QByteArray& documentBytes()
{
    // The function-local static is filled on the first call and returned by reference afterwards,
    // so the benchmarks share one buffer and the cost of building it is paid once.
    static const QByteArray bytes = [] {
        using platform::JsonArray;
        using platform::JsonObject;
        using platform::JsonValue;
        JsonArray animations;
        int keyframeCount = 0;
        for (int a = 0; a < 20; ++a) {
            JsonArray timelines;
            for (int t = 0; t < 40; ++t) {
                JsonArray keyframes;
                // keyframeCount runs on across the timelines while k restarts, ending at 20 * 40 *
                // 40 = 32,000. The values depend only on the indices, so each run gets the same
                // document: k = 1 gives 7919 % 1000 = 919, and 919 / 7.0 = 131.2857..., a fraction
                // with many digits to write and parse.
                for (int k = 0; k < 40; ++k, ++keyframeCount) {
                    keyframes.push_back(JsonObject{
                        {"time", k * 33 + t},
                        {"value", (k * 7919 % 1000) / 7.0},
                        {"easing_mode", k % 5},
                        {"recorded", k % 3 == 0},
                    });
                }
                timelines.push_back(JsonObject{
                    {"elementIdentifier", QStringLiteral("5F2C1E3A-9B7D-4C1E-8A2B-%1").arg(t, 12, 10, QLatin1Char('0'))},
                    {"property", t % 2 ? "position.x" : "opacity"},
                    {"keyframes", std::move(keyframes)},
                });
            }
            animations.push_back(JsonObject{
                {"identifier", QStringLiteral("9A8B7C6D-0000-4000-8000-%1").arg(a, 12, 10, QLatin1Char('0'))},
                {"name", QStringLiteral("Animation %1").arg(a)},
                {"repeat", JsonObject{{"count", 1}, {"autoreverses", false}}},
                {"timelines", std::move(timelines)},
            });
        }
        // keyframeCount is read here, after the loops, so the document holds the full total.
        return platform::JsonWriter::write(JsonValue(JsonObject{{"animations", std::move(animations)},
                                                                {"keyframeCount", keyframeCount}}));
    }();
    return bytes;
}

void reportSize(benchmark::State& state)
{
    // Called after the timing loop, when iterations() holds the number of passes made. The write
    // benchmarks are also rated by the size of the shared document, not of the text they produce,
    // so their throughputs have the same base.
    state.SetBytesProcessed(int64_t(state.iterations()) * documentBytes().size());
    state.counters["document_MB"] = double(documentBytes().size()) / (1024.0 * 1024.0);
}

void ParseOurs(benchmark::State& state)
{
    // Fetched before the loop, so that building the document on first use is not timed.
    const QByteArray& bytes = documentBytes();
    for (auto _ : state) {
        // The value lives for one pass, so destroying the parsed tree is timed along with parsing.
        platform::JsonValue value = platform::JsonReader::parse(bytes);
        // Keeps the compiler from dropping a result that nothing else reads.
        benchmark::DoNotOptimize(value);
    }
    reportSize(state);
}

void ParseQJsonDocument(benchmark::State& state)
{
    const QByteArray& bytes = documentBytes();
    for (auto _ : state) {
        QJsonDocument document = QJsonDocument::fromJson(bytes);
        benchmark::DoNotOptimize(document);
    }
    reportSize(state);
}

void WriteOurs(benchmark::State& state)
{
    // Parsed once outside the loop, which leaves only the writing to be timed.
    const platform::JsonValue value = platform::JsonReader::parse(documentBytes());
    for (auto _ : state) {
        QByteArray text = platform::JsonWriter::write(value);
        benchmark::DoNotOptimize(text);
    }
    reportSize(state);
}

void WriteOursSortedKeys(benchmark::State& state)
{
    const platform::JsonValue value = platform::JsonReader::parse(documentBytes());
    for (auto _ : state) {
        // Differs from WriteOurs only in this option, so the gap between the two is the cost of
        // sorting.
        QByteArray text = platform::JsonWriter::write(value, {.sortedKeys = true});
        benchmark::DoNotOptimize(text);
    }
    reportSize(state);
}

void WriteQJsonDocument(benchmark::State& state)
{
    const QJsonDocument document = QJsonDocument::fromJson(documentBytes());
    for (auto _ : state) {
        // QJsonObject keeps its keys sorted, so this text comes out in key order without sorting
        // during the write.
        QByteArray text = document.toJson(QJsonDocument::Indented);
        benchmark::DoNotOptimize(text);
    }
    reportSize(state);
}

} // namespace

BENCHMARK(ParseOurs)->Unit(benchmark::kMillisecond);
BENCHMARK(ParseQJsonDocument)->Unit(benchmark::kMillisecond);
BENCHMARK(WriteOurs)->Unit(benchmark::kMillisecond);
BENCHMARK(WriteOursSortedKeys)->Unit(benchmark::kMillisecond);
BENCHMARK(WriteQJsonDocument)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
