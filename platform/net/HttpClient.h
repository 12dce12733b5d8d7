#pragma once
// An HTTP client on libcurl: requests run concurrently on one worker thread (at most a fixed
// number at a time, the rest wait in order) and each ends with exactly one completion, queued to
// the main thread, whether it succeeded or failed.
#include "platform/net/SigV4.h"

#include <QByteArray>
#include <QString>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

namespace platform::net {

struct HttpRequest {
    QByteArray method = "GET";
    // The full address, already percent-encoded; only http and https are allowed.
    QByteArray url;
    HeaderList headers;
    QByteArray body;
    // A transfer that moves less than a byte a second for this long has stalled and fails (also
    // while it waits for the answer).
    int stallSeconds = 60;
};

struct HttpResponse {
    // The status code; 0 when no response arrived.
    int status = 0;
    QByteArray body;
    // Why the request failed before a response arrived; empty when one arrived.
    QString transportError;

    bool succeeded() const { return transportError.isEmpty() && status >= 200 && status < 300; }
    // A one-line reason for a failed request ("HTTP 403", or the transport error).
    QString failureDescription() const;
};

class HttpClient {
public:
    using Completion = std::function<void(const HttpResponse&)>;

    // With nothing to do, the worker sleeps until a request, a cancel or the client's end wakes it,
    // and looks again after `idleWake` at the latest.
    explicit HttpClient(int maximumConcurrentRequests = 8, std::chrono::milliseconds idleWake = std::chrono::seconds(1));
    // Stops the worker; requests still open end with the transport error "cancelled".
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    using RequestId = uint64_t;

    // Starts the request at once (or when a slot frees up); `completion` runs on the main thread.
    // Answers the request's id, for cancel().
    RequestId send(HttpRequest request, Completion completion);
    // Ends the request, waiting or running, with the transport error "cancelled"; a request
    // that has already ended is left alone.
    void cancel(RequestId request);
    // Ends the request with the transport error "cancelled" if it still waits for a slot (nothing
    // of it was sent); a request already under way is left to end as it will.
    void withdraw(RequestId request);

    // The process's client, made on first use.
    static std::shared_ptr<HttpClient> shared();

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace platform::net
