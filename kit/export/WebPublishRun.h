#pragma once
// One web publish on the wire: uploads the page's objects, reports progress per finished upload,
// and ends with one final report. The first failed upload ends the publish: the uploads still
// running are stopped, the objects that may have been stored are removed again, and the failure
// names the first failed upload and what became of the rest. A cancel ends it at once; the
// removal then runs on in the background. Every request gives up on a server that stays silent
// for the stall time, so a publish is bounded in time.
//
// Made on any thread; everything after start() runs on the main thread.
#include "media/composition/QFRenderState.h"
#include "platform/net/HttpClient.h"

#include <QString>
#include <QUrl>
#include <memory>
#include <vector>

class WebPublishRun : public std::enable_shared_from_this<WebPublishRun> {
public:
    struct Object {
        QString key;
        platform::net::HttpRequest upload;
        platform::net::HttpRequest removal;
    };
    using Report = std::function<void(const QFRenderState<QUrl>&)>;

    // `folderAddress` is where the objects are served (said in a failure when some stay there);
    // `publicAddress` the page's address, the result of a completed publish.
    WebPublishRun(std::shared_ptr<platform::net::HttpClient> client, std::vector<Object> objects, QUrl publicAddress,
                  QString folderAddress, Report report);

    // Sends every upload (the client runs a few at a time).
    void start();
    // Ends the publish as cancelled; the objects already sent are removed afterwards.
    void cancel();

private:
    enum class Phase { uploading, stopping, removing, ended };
    enum class Outcome { pending, stored, refused, unknown };

    void uploadEnded(size_t index, const platform::net::HttpResponse& response);
    void stopUploads();
    void removeStoredObjects();
    void removalEnded(bool removed);
    void end(const QFRenderState<QUrl>& state);

    std::shared_ptr<platform::net::HttpClient> m_client;
    std::vector<Object> m_objects;
    std::vector<Outcome> m_outcomes;
    std::vector<platform::net::HttpClient::RequestId> m_requests;
    QUrl m_publicAddress;
    QString m_folderAddress;
    Report m_report;

    Phase m_phase = Phase::uploading;
    bool m_cancelled = false;
    size_t m_uploadsEnded = 0;
    size_t m_failedUploads = 0;
    QString m_firstFailure;
    size_t m_removalsLeft = 0;
    size_t m_notRemoved = 0;
};
