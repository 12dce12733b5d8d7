#pragma once
// An HTTP client on libcurl: requests run concurrently on one worker thread (at most a fixed
// number at a time, the rest wait in order) and each ends with exactly one completion, queued to
// the main thread, whether it succeeded or failed.
#include "platform/net/SigV4.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>

namespace platform::net {

struct HttpRequest {
    QByteArray method = "GET";
    // The full address, already percent-encoded; only http and https are allowed.
    QByteArray url;
    HeaderList headers;
    QByteArray body;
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

    explicit HttpClient(int maximumConcurrentRequests = 8);
    // Stops the worker; requests still open end with the transport error "cancelled".
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // Starts the request at once (or when a slot frees up); `completion` runs on the main thread.
    void send(HttpRequest request, Completion completion);

    // The process's client, made on first use.
    static std::shared_ptr<HttpClient> shared();

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace platform::net
