// The HTTP client against a local server: one completion per request on the main thread, the
// status and transport errors reported, and no more requests open at once than allowed.
#include "platform/net/HttpClient.h"
#include "platform/foundation/Dispatch.h"
#include "tests/support/LocalHttpServer.h"
#include "tests/support/TestSupport.h"

#include <QTcpServer>
#include <chrono>
#include <gtest/gtest.h>

using platform::net::HttpClient;
using platform::net::HttpRequest;
using platform::net::HttpResponse;

namespace {

// Answers with the status the request's path names ("/status/403").
QByteArray statusFromPath(const testsupport::LocalHttpServer::Request& request)
{
    return request.path.startsWith("/status/") ? request.path.mid(8) + " X" : QByteArray("200 OK");
}

} // namespace

TEST(HttpClient, EachRequestCompletesOnceOnTheMainThreadWithItsStatus)
{
    testsupport::LocalHttpServer server(&statusFromPath);
    HttpClient client;
    const struct {
        QByteArray path;
        int status;
        bool succeeded;
    } cases[] = {{"/status/200", 200, true}, {"/status/204", 204, true}, {"/status/403", 403, false},
                 {"/status/500", 500, false}, {"/status/301", 301, false}};
    std::map<QByteArray, std::vector<HttpResponse>> responses;
    for (const auto& entry : cases)
        client.send({"PUT", server.url(entry.path), {{"Content-Type", "text/plain"}}, "body of " + entry.path},
                     [&responses, path = entry.path](const HttpResponse& response) {
                         EXPECT_TRUE(platform::dispatch::isMainThread());
                         responses[path].push_back(response);
                     });
    ASSERT_TRUE(testsupport::pumpEventsUntil([&] { return responses.size() == std::size(cases); }, 10000));
    testsupport::pumpEvents();
    for (const auto& entry : cases) {
        ASSERT_EQ(responses[entry.path].size(), 1u) << entry.path.toStdString();
        const HttpResponse& response = responses[entry.path].front();
        EXPECT_EQ(response.status, entry.status);
        EXPECT_EQ(response.succeeded(), entry.succeeded);
        EXPECT_TRUE(response.transportError.isEmpty());
    }
    EXPECT_TRUE(std::any_of(server.requests.begin(), server.requests.end(), [](const auto& r) { return r.body == "body of /status/403"; }));
}

TEST(HttpClient, TransportFailuresAreReported)
{
    quint16 closedPort = 0;
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        closedPort = probe.serverPort();
    }
    HttpClient client;
    const QByteArray urls[] = {"http://127.0.0.1:" + QByteArray::number(closedPort) + "/x", "ftp://127.0.0.1/x",
                               "not a url"};
    std::vector<HttpResponse> responses;
    for (const QByteArray& url : urls)
        client.send({"PUT", url, {}, "x"}, [&](const HttpResponse& response) { responses.push_back(response); });
    ASSERT_TRUE(testsupport::pumpEventsUntil([&] { return responses.size() == std::size(urls); }, 10000));
    for (const HttpResponse& response : responses) {
        EXPECT_FALSE(response.succeeded());
        EXPECT_FALSE(response.transportError.isEmpty());
        EXPECT_FALSE(response.failureDescription().isEmpty());
    }
}

TEST(HttpClient, NoMoreRequestsRunAtOnceThanAllowed)
{
    testsupport::LocalHttpServer server(&statusFromPath);
    server.holdReplies = true;
    HttpClient client(3);
    int done = 0;
    for (int i = 0; i < 7; ++i)
        client.send({"PUT", server.url("/status/200"), {}, QByteArray::number(i)}, [&](const HttpResponse&) { ++done; });
    // Three requests reach the server; the others wait for a free slot.
    ASSERT_TRUE(testsupport::pumpEventsUntil([&] { return server.requests.size() == 3; }, 10000));
    testsupport::pumpEventsUntil([] { return false; }, 200);
    EXPECT_EQ(server.requests.size(), 3);
    server.release();
    ASSERT_TRUE(testsupport::pumpEventsUntil([&] { return done == 7; }, 10000));
    EXPECT_LE(server.maximumOpen, 3);
}

TEST(HttpClient, ClosingTheClientEndsOpenRequestsOnce)
{
    testsupport::LocalHttpServer server(&statusFromPath);
    server.holdReplies = true;
    std::vector<HttpResponse> responses;
    {
        HttpClient client(2);
        for (int i = 0; i < 4; ++i)
            client.send({"PUT", server.url("/status/200"), {}, "x"},
                        [&](const HttpResponse& response) { responses.push_back(response); });
        testsupport::pumpEventsUntil([&] { return server.requests.size() == 2; }, 10000);
    }
    ASSERT_TRUE(testsupport::pumpEventsUntil([&] { return responses.size() == 4; }, 10000));
    testsupport::pumpEventsUntil([] { return false; }, 100);
    EXPECT_EQ(responses.size(), 4u);
    for (const HttpResponse& response : responses) {
        EXPECT_EQ(response.transportError, QStringLiteral("cancelled"));
    }
}

// A finished request hands its slot to the next waiting one at once, not at the worker's next idle
// look: with that look an hour away, six requests through one slot all complete.
TEST(HttpClient, AWaitingRequestStartsAsSoonAsASlotFrees)
{
    testsupport::LocalHttpServer server;
    HttpClient client(1, std::chrono::hours(1));
    int done = 0;
    for (int i = 0; i < 6; ++i)
        client.send({"PUT", server.url("/x"), {}, "x"}, [&](const HttpResponse&) { ++done; });
    EXPECT_TRUE(testsupport::pumpEventsUntil([&] { return done == 6; }, 10000))
        << done << " completed: the next request waited for the worker's idle look";
    EXPECT_EQ(server.requests.size(), 6);
}

TEST(HttpClient, RequestsOneAfterAnotherEachArriveOnceWithTheirOwnBody)
{
    // Each request is on a connection of its own, closed before the next one opens, so the
    // server side sees a stream of short-lived sockets.
    testsupport::LocalHttpServer server;
    HttpClient client(1);
    constexpr int count = 40;
    int done = 0;
    for (int i = 0; i < count; ++i)
        client.send({"PUT", server.url("/item/" + QByteArray::number(i)), {}, "body " + QByteArray::number(i)},
                    [&](const HttpResponse& response) {
                        EXPECT_TRUE(response.succeeded()) << response.failureDescription().toStdString();
                        ++done;
                    });
    ASSERT_TRUE(testsupport::pumpEventsUntil([&] { return done == count; }, 20000));
    testsupport::pumpEvents();
    ASSERT_EQ(server.requests.size(), count);
    for (int i = 0; i < count; ++i) {
        EXPECT_EQ(server.requests[i].path, "/item/" + QByteArray::number(i));
        EXPECT_EQ(server.requests[i].body, "body " + QByteArray::number(i));
    }
}
