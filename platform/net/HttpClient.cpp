/*
 * Drives HTTP transfers through one libcurl multi handle owned by a worker thread. Callers only
 * add to lists guarded by a mutex and wake the worker, which moves transfers from the waiting
 * queue to the active list, performs them and collects the results. Cancels travel the same way,
 * as ids, so a caller never touches a running curl handle. Whatever ends a transfer, its response
 * leaves through deliver(), which queues the completion to the main thread.
 */
#include "platform/net/HttpClient.h"

#include "platform/foundation/Dispatch.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

namespace platform::net {

namespace {

// A response body larger than this is cut: callers read status and short error texts only.
constexpr qsizetype kMaximumResponseBody = 1 << 20;

// Must run before the first multi handle is made. Clients constructed on several threads at once
// wait here for the same single initialisation.
void initialiseCurlOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

} // namespace

// The transport error wins over the status, as both can be set: a request cancelled after its
// response headers came may hold status 200 and "cancelled".
QString HttpResponse::failureDescription() const
{
    if (!transportError.isEmpty())
        return transportError;
    return QStringLiteral("HTTP %1").arg(status);
}

struct HttpClient::Impl {
    // One request's state from send() to its completion. It lives on the heap behind a unique_ptr
    // because curl keeps raw pointers to it, its error buffer and its body; moving the owner
    // between containers leaves those addresses valid.
    struct Transfer {
        RequestId id = 0;
        HttpRequest request;
        Completion completion;
        HttpResponse response;
        curl_slist* headerList = nullptr;
        qsizetype uploadOffset = 0;
        char errorBuffer[CURL_ERROR_SIZE] = {};
    };

    // At least one slot is kept, since with none the queue would never move. The wake interval is
    // fitted to the int that curl_multi_poll takes, and 0 becomes 1 ms so that an idle worker does
    // not spin.
    Impl(int maximum, std::chrono::milliseconds idleWake)
        : maximumConcurrent(std::max(1, maximum))
        , idleWakeMs(int(std::clamp<std::chrono::milliseconds::rep>(idleWake.count(), 1, std::numeric_limits<int>::max())))
    {
        initialiseCurlOnce();
        multi = curl_multi_init();
        // Started last, because run() uses the multi handle and the lists at once.
        worker = std::thread([this] { run(); });
    }

    // The worker is joined before the active list is touched, which makes this thread its sole
    // user. Easy handles are then removed and the multi handle is cleaned up after them.
    ~Impl()
    {
        {
            std::lock_guard lock(mutex);
            stopping = true;
        }
        curl_multi_wakeup(multi);
        worker.join();
        for (auto& [easy, transfer] : active)
            finish(easy, transfer, QStringLiteral("cancelled"));
        // Waiting transfers have no easy handle yet, so they skip finish() and keep status 0.
        for (auto& transfer : waiting) {
            transfer->response.transportError = QStringLiteral("cancelled");
            deliver(std::move(transfer));
        }
        curl_multi_cleanup(multi);
    }

    // The id is given under the same lock as the queue position, so ids rise in queue order. They
    // start at 1; 0 is never handed out.
    RequestId enqueue(std::unique_ptr<Transfer> transfer)
    {
        RequestId id = 0;
        {
            std::lock_guard lock(mutex);
            id = transfer->id = ++lastId;
            waiting.push_back(std::move(transfer));
        }
        // A wake-up sent while the worker is not polling is remembered by curl and ends its next
        // poll at once, so the new request is not left until the idle interval passes.
        curl_multi_wakeup(multi);
        return id;
    }

    // Only notes the id; the worker acts on it in its next turn. An id that matches no open
    // request is dropped there without effect.
    void requestCancel(RequestId id, bool evenIfRunning)
    {
        {
            std::lock_guard lock(mutex);
            (evenIfRunning ? cancelRequested : withdrawRequested).push_back(id);
        }
        curl_multi_wakeup(multi);
    }

    // Ends the transfers whose cancel was asked for, waiting or running, and the waiting ones
    // that were withdrawn.
    void cancelRequestedTransfers()
    {
        std::vector<RequestId> ids;
        std::vector<std::unique_ptr<Transfer>> dropped;
        {
            std::lock_guard lock(mutex);
            ids.swap(cancelRequested);
            std::vector<RequestId> offTheLine;
            offTheLine.swap(withdrawRequested);
            // A cancel also applies to waiting requests, so its ids join the withdrawn ones for
            // this search. With cancel(5) and withdraw(7), both are looked for in the queue, but
            // only 5 among the running transfers below.
            offTheLine.insert(offTheLine.end(), ids.begin(), ids.end());
            for (const RequestId id : offTheLine) {
                const auto found = std::find_if(waiting.begin(), waiting.end(), [id](const auto& t) { return t->id == id; });
                if (found != waiting.end()) {
                    dropped.push_back(std::move(*found));
                    waiting.erase(found);
                }
            }
        }
        // Delivered after the lock is released, so the main queue is never entered with the mutex
        // held.
        for (auto& transfer : dropped) {
            transfer->response.transportError = QStringLiteral("cancelled");
            deliver(std::move(transfer));
        }
        // Needs no lock, as the active list belongs to the worker. No transfer can slip between
        // the two searches, because this same thread is the one that moves them from waiting to
        // active.
        for (const RequestId id : ids) {
            const auto found = std::find_if(active.begin(), active.end(), [id](const auto& entry) { return entry.second->id == id; });
            if (found == active.end())
                continue;
            CURL* easy = found->first;
            std::unique_ptr<Transfer> transfer = std::move(found->second);
            active.erase(found);
            finish(easy, transfer, QStringLiteral("cancelled"));
        }
    }

    // Feeds a PUT body to curl piece by piece. For 20000 bytes and a 16384-byte buffer it copies
    // 16384, then 3616; a further call returns 0, which means the end of the data.
    static size_t readBody(char* buffer, size_t size, size_t count, void* userData)
    {
        auto* transfer = static_cast<Transfer*>(userData);
        const qsizetype left = transfer->request.body.size() - transfer->uploadOffset;
        const qsizetype chunk = std::min<qsizetype>(left, static_cast<qsizetype>(size * count));
        std::memcpy(buffer, transfer->request.body.constData() + transfer->uploadOffset, static_cast<size_t>(chunk));
        transfer->uploadOffset += chunk;
        return static_cast<size_t>(chunk);
    }

    // Reports the whole block as taken even when part of it is dropped, since a smaller count
    // would make curl fail the transfer. With 1048000 bytes held, a 1000-byte block adds 576 and
    // still returns 1000.
    static size_t writeBody(char* data, size_t size, size_t count, void* userData)
    {
        auto* transfer = static_cast<Transfer*>(userData);
        const qsizetype room = kMaximumResponseBody - transfer->response.body.size();
        transfer->response.body.append(data, std::min<qsizetype>(room, static_cast<qsizetype>(size * count)));
        return size * count;
    }

    // Configures a handle and adds it to the multi handle; the network work begins with the next
    // curl_multi_perform. The transfer must outlive the handle, which points into it.
    CURL* start(Transfer& transfer)
    {
        CURL* easy = curl_easy_init();
        curl_easy_setopt(easy, CURLOPT_URL, transfer.request.url.constData());
        curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
        // Keeps curl from using signals for timeouts, which do not suit a multithreaded process.
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        // A redirect is returned as the response itself, and its 3xx status does not count as
        // success.
        curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
        curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, 30L);
        // A transfer slower than 1 byte per second for its stall time has stalled.
        curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
        // Zero would switch curl's stall check off, hence the minimum of one second.
        curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, long(std::max(1, transfer.request.stallSeconds)));
        curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, transfer.errorBuffer);
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &writeBody);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, &transfer);
        curl_easy_setopt(easy, CURLOPT_PRIVATE, &transfer);
        // PUT streams its body through readBody, and other methods except GET send it as post data
        // under their own verb. A GET takes neither branch, so its body is not sent.
        if (transfer.request.method == "PUT") {
            curl_easy_setopt(easy, CURLOPT_UPLOAD, 1L);
            curl_easy_setopt(easy, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(transfer.request.body.size()));
            curl_easy_setopt(easy, CURLOPT_READFUNCTION, &readBody);
            curl_easy_setopt(easy, CURLOPT_READDATA, &transfer);
        } else if (transfer.request.method != "GET") {
            curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, transfer.request.method.constData());
            // The explicit size lets the body contain zero bytes; without it curl would measure
            // the data as a C string. Curl does not copy the data, so the request must keep it.
            curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(transfer.request.body.size()));
            curl_easy_setopt(easy, CURLOPT_POSTFIELDS, transfer.request.body.constData());
        }
        for (const auto& [name, value] : transfer.request.headers)
            transfer.headerList = curl_slist_append(transfer.headerList, (name + ": " + value).constData());
        // Sends the body at once instead of waiting for a "100 Continue".
        transfer.headerList = curl_slist_append(transfer.headerList, "Expect:");
        // Curl uses this list without copying it; deliver() frees it once the handle is gone.
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, transfer.headerList);
        curl_multi_add_handle(multi, easy);
        return easy;
    }

    // Needs any easy handle to be cleaned up already, as it frees the header list. The queued
    // block owns the transfer and does not refer to the client, so it can run after the client's
    // end.
    static void deliver(std::unique_ptr<Transfer> transfer)
    {
        curl_slist_free_all(transfer->headerList);
        transfer->headerList = nullptr;
        // Shared ownership makes the lambda copyable, which a captured unique_ptr would not.
        std::shared_ptr<Transfer> done(std::move(transfer));
        platform::dispatch::mainAsync([done] {
            if (done->completion)
                done->completion(done->response);
        });
    }

    // Reads the status before the cleanup destroys it; it stays 0 when no response came. The
    // handle leaves the multi handle before it is freed. The caller's pointer is empty afterwards,
    // and the caller deals with the list entry.
    void finish(CURL* easy, std::unique_ptr<Transfer>& transfer, const QString& error)
    {
        long status = 0;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
        transfer->response.status = static_cast<int>(status);
        transfer->response.transportError = error;
        curl_multi_remove_handle(multi, easy);
        curl_easy_cleanup(easy);
        deliver(std::move(transfer));
    }

    // Fills free slots from the front of the queue: with a maximum of 8 and 6 active, up to two
    // start.
    void startWaiting()
    {
        std::lock_guard lock(mutex);
        while (!waiting.empty() && static_cast<int>(active.size()) < maximumConcurrent) {
            std::unique_ptr<Transfer> transfer = std::move(waiting.front());
            waiting.pop_front();
            CURL* easy = start(*transfer);
            active.emplace_back(easy, std::move(transfer));
        }
    }

    bool hasWaiting()
    {
        std::lock_guard lock(mutex);
        return !waiting.empty();
    }

    // Hands every finished transfer to its completion; true when there was one.
    bool collectFinished()
    {
        bool any = false;
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
            if (message->msg != CURLMSG_DONE)
                continue;
            // Both values are copied out first, because the message does not survive the removal
            // of its handle in finish().
            CURL* easy = message->easy_handle;
            const CURLcode result = message->data.result;
            auto it = std::find_if(active.begin(), active.end(), [easy](const auto& entry) { return entry.first == easy; });
            if (it == active.end())
                continue;
            std::unique_ptr<Transfer> transfer = std::move(it->second);
            active.erase(it);
            QString error;
            // Curl's buffer has the more specific text, but may be empty; the general text for the
            // code then stands in. An HTTP error such as 404 is still CURLE_OK here, so it leaves
            // the error empty and shows in the status.
            if (result != CURLE_OK)
                error = transfer->errorBuffer[0] ? QString::fromUtf8(transfer->errorBuffer)
                                                 : QString::fromUtf8(curl_easy_strerror(result));
            finish(easy, transfer, error);
            any = true;
        }
        return any;
    }

    // Cancels come before starts in each turn, so a withdrawn request is not started and a slot
    // freed by a cancel is refilled at once.
    void run()
    {
        for (;;) {
            {
                std::lock_guard lock(mutex);
                if (stopping)
                    return;
            }
            cancelRequestedTransfers();
            startWaiting();
            int running = 0;
            curl_multi_perform(multi, &running);
            // A finished transfer frees a slot: start the next waiting one at once.
            if (collectFinished() && hasWaiting())
                continue;
            // Sleeps until a socket is ready, a curl timeout is due, a wake-up arrives or the idle
            // interval ends.
            curl_multi_poll(multi, nullptr, 0, idleWakeMs, nullptr);
        }
    }

    const int maximumConcurrent;
    const int idleWakeMs;
    // Used by the worker while it runs; other threads may only call curl_multi_wakeup on it.
    CURLM* multi = nullptr;
    std::mutex mutex;
    // Guarded by mutex; once set, it stays set.
    bool stopping = false;
    RequestId lastId = 0;                             // guarded by mutex
    std::vector<RequestId> cancelRequested;           // guarded by mutex
    std::vector<RequestId> withdrawRequested;         // guarded by mutex
    std::deque<std::unique_ptr<Transfer>> waiting;   // guarded by mutex
    std::vector<std::pair<CURL*, std::unique_ptr<Transfer>>> active;   // worker thread only
    std::thread worker;
};

HttpClient::HttpClient(int maximumConcurrentRequests, std::chrono::milliseconds idleWake)
    : m_impl(std::make_unique<Impl>(maximumConcurrentRequests, idleWake))
{
}

// Defined here because unique_ptr needs the complete Impl to delete it.
HttpClient::~HttpClient() = default;

HttpClient::RequestId HttpClient::send(HttpRequest request, Completion completion)
{
    auto transfer = std::make_unique<Impl::Transfer>();
    transfer->request = std::move(request);
    transfer->completion = std::move(completion);
    return m_impl->enqueue(std::move(transfer));
}

void HttpClient::cancel(RequestId request)
{
    m_impl->requestCancel(request, true);
}

void HttpClient::withdraw(RequestId request)
{
    m_impl->requestCancel(request, false);
}

// The static pointer keeps one reference, so the client lasts until static destruction even when
// no caller holds it.
std::shared_ptr<HttpClient> HttpClient::shared()
{
    static const std::shared_ptr<HttpClient> client = std::make_shared<HttpClient>();
    return client;
}

} // namespace platform::net
