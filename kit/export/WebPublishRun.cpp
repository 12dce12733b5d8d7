#include "kit/export/WebPublishRun.h"

#include "platform/foundation/Console.h"
#include "platform/foundation/Dispatch.h"

WebPublishRun::WebPublishRun(std::shared_ptr<platform::net::HttpClient> client, std::vector<Object> objects,
                             QUrl publicAddress, QString folderAddress, Report report)
    : m_client(std::move(client))
    , m_objects(std::move(objects))
    , m_outcomes(m_objects.size(), Outcome::pending)
    , m_publicAddress(std::move(publicAddress))
    , m_folderAddress(std::move(folderAddress))
    , m_report(std::move(report))
{
}

void WebPublishRun::start()
{
    platform::dispatch::mainAsync([self = shared_from_this()] {
        if (self->m_phase != Phase::uploading)
            return;
        if (self->m_objects.empty()) {
            self->end(QFRenderState<QUrl>::completed(self->m_publicAddress));
            return;
        }
        // The requests keep the run alive until each has ended, also after its final report.
        for (size_t i = 0; i < self->m_objects.size(); ++i)
            self->m_requests.push_back(self->m_client->send(
                self->m_objects[i].upload,
                [self, i](const platform::net::HttpResponse& response) { self->uploadEnded(i, response); }));
    });
}

void WebPublishRun::cancel()
{
    platform::dispatch::mainAsync([self = shared_from_this()] {
        if (self->m_phase == Phase::ended || self->m_cancelled)
            return;
        self->m_cancelled = true;
        self->m_report(QFRenderState<QUrl>::cancelled());
        if (self->m_phase == Phase::uploading)
            self->stopUploads();
    });
}

void WebPublishRun::uploadEnded(size_t index, const platform::net::HttpResponse& response)
{
    ++m_uploadsEnded;
    if (response.succeeded()) {
        m_outcomes[index] = Outcome::stored;
    } else {
        // An answer refusing the object means it was not stored; without one it may have been.
        m_outcomes[index] = response.transportError.isEmpty() ? Outcome::refused : Outcome::unknown;
        if (m_phase == Phase::uploading) {
            ++m_failedUploads;
            m_firstFailure = QString::fromUtf8(m_objects[index].upload.url) + QStringLiteral(": ") + response.failureDescription();
        }
    }
    if (m_phase == Phase::uploading) {
        if (!m_cancelled)
            m_report(QFRenderState<QUrl>::progress(float(m_uploadsEnded) / float(m_objects.size())));
        if (m_failedUploads > 0) {
            stopUploads();
            return;
        }
        if (m_uploadsEnded == m_objects.size())
            end(QFRenderState<QUrl>::completed(m_publicAddress));
        return;
    }
    if (m_phase == Phase::stopping && m_uploadsEnded == m_objects.size())
        removeStoredObjects();
}

void WebPublishRun::stopUploads()
{
    m_phase = Phase::stopping;
    for (size_t i = 0; i < m_requests.size(); ++i)
        if (m_outcomes[i] == Outcome::pending)
            m_client->cancel(m_requests[i]);
    if (m_uploadsEnded == m_objects.size())
        removeStoredObjects();
}

void WebPublishRun::removeStoredObjects()
{
    m_phase = Phase::removing;
    for (size_t i = 0; i < m_objects.size(); ++i) {
        if (m_outcomes[i] != Outcome::stored && m_outcomes[i] != Outcome::unknown)
            continue;
        ++m_removalsLeft;
        const auto self = shared_from_this();
        m_client->send(m_objects[i].removal, [self](const platform::net::HttpResponse& response) {
            // An object that is not there (404) is as good as removed.
            self->removalEnded(response.succeeded() || response.status == 404);
        });
    }
    if (m_removalsLeft == 0)
        removalEnded(true);
}

void WebPublishRun::removalEnded(bool removed)
{
    if (m_removalsLeft > 0) {
        --m_removalsLeft;
        m_notRemoved += removed ? 0 : 1;
    }
    if (m_removalsLeft > 0)
        return;
    const QString leftovers = m_notRemoved == 0
        ? QString()
        : QStringLiteral("%1 uploaded files could not be removed; they are under %2").arg(m_notRemoved).arg(m_folderAddress);
    if (m_cancelled) {
        if (!leftovers.isEmpty())
            platform::console::print(QStringLiteral("WARNING: the publish was cancelled, and ") + leftovers);
        end(QFRenderState<QUrl>::cancelled());
        return;
    }
    QString reason = QStringLiteral("%1 of %2 uploads failed; first: %3.")
                         .arg(m_failedUploads)
                         .arg(m_objects.size())
                         .arg(m_firstFailure);
    reason += leftovers.isEmpty() ? QStringLiteral(" Nothing of the page was left on the server.")
                                  : QStringLiteral(" ") + leftovers + QLatin1Char('.');
    platform::console::print(QStringLiteral("error: ") + reason);
    end(QFRenderState<QUrl>::failed(reason));
}

void WebPublishRun::end(const QFRenderState<QUrl>& state)
{
    m_phase = Phase::ended;
    // A cancelled publish has had its final report already.
    if (!m_cancelled)
        m_report(state);
}
