// Requests one after another through the HTTP client to a server on 127.0.0.1: the time from the
// first send to the last completion on the main thread ("Time"), with the main thread's processor
// time beside it ("CPU"). A finished request hands its slot to the next waiting one at once, so a
// batch through one slot costs its round trips, not a pause of the worker for each request.
#include "bench/BenchMain.h"
#include "platform/net/HttpClient.h"
#include "tests/support/LocalHttpServer.h"

#include <QCoreApplication>

namespace {

using platform::net::HttpClient;

// Sends `count` requests to `server` through `client` and runs the event loop (which also serves
// them) until every completion has run.
void sendAndWait(HttpClient& client, const testsupport::LocalHttpServer& server, int count)
{
    int done = 0;
    for (int i = 0; i < count; ++i)
        client.send({"PUT", server.url("/x"), {}, "x"}, [&done](const platform::net::HttpResponse&) { ++done; });
    while (done < count)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
}

void BM_RequestsThroughSlots(benchmark::State& state)
{
    const int slotCount = int(state.range(0));
    const int requests = int(state.range(1));
    testsupport::LocalHttpServer server;
    HttpClient client(slotCount);
    for (auto _ : state)
        sendAndWait(client, server, requests);
    state.counters["requests"] = requests;
}
BENCHMARK(BM_RequestsThroughSlots)
    ->ArgNames({"slots", "requests"})
    ->Args({1, 6})
    ->Args({3, 6})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    return runGoogleBenchmarks(argc, argv);
}
