#pragma once
// One web publish on the wire: uploads the page's objects, reports progress per finished upload,
// and ends with one final report. The first failed upload ends the publish: the uploads not yet
// sent are dropped, and once every upload under way has ended (answered, failed or given up on)
// the objects that may have been stored are removed, the page's folder is listed and what the
// listing still shows is removed once more. An upload that ended without an answer (the
// connection dropped) may still reach the server later: once the folder has been found empty, it
// is removed and the folder listed again after the upload's stall time, and the failure still
// names it as one that may be stored later. The failure names the first failed upload and says
// whether the folder was found empty, what is left in it, or that it could not be checked. A
// cancel ends the publish at once; the same clean-up then runs on in the background. Every
// request gives up on a server that stays silent for the stall time, so a publish is bounded in
// time.
//
// Made on any thread; everything after start() runs on the main thread.
#include "media/composition/QFRenderState.h"
#include "platform/net/HttpClient.h"

#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <memory>
#include <vector>

class WebPublishRun : public std::enable_shared_from_this<WebPublishRun> {
public:
    struct Object {
        QString key;
        platform::net::HttpRequest upload;
    };
    // The requests of the clean-up, made (and signed) when they are sent.
    struct CleanUp {
        std::function<platform::net::HttpRequest(const QString& key)> removal;
        // Lists the keys under the page's folder.
        std::function<platform::net::HttpRequest()> listing;
    };
    using Report = std::function<void(const QFRenderState<QUrl>&)>;

    // `folderAddress` is where the objects are served (said in a failure when some stay there);
    // `publicAddress` the page's address, the result of a completed publish; `keyPrefix` the
    // page's folder in the bucket ("<FOLDER>/").
    WebPublishRun(std::shared_ptr<platform::net::HttpClient> client, std::vector<Object> objects, CleanUp cleanUp,
                  QString keyPrefix, QUrl publicAddress, QString folderAddress, Report report);

    // Sends every upload (the client runs a few at a time).
    void start();
    // Ends the publish as cancelled; the objects already sent are removed afterwards.
    void cancel();

private:
    enum class Phase { uploading, stopping, removing, listing, waiting, ended };
    enum class Outcome { pending, stored, refused, unknown };

    void uploadEnded(size_t index, const platform::net::HttpResponse& response);
    void stopUploads();
    void removeKeys(const QStringList& keys);
    void removalEnded(bool removed, bool answered);
    void listFolder();
    void listingEnded(const platform::net::HttpResponse& response);
    // Whether an upload ended without an answer and has not been looked for again since.
    bool recheckDue() const;
    // Removes the uploads that ended without an answer once more and lists the folder again,
    // after their stall time.
    void recheckLater();
    // The keys of the uploads that ended without an answer, which the last listing did not show.
    QStringList unanswered() const;
    // Says what became of the page's folder, once the clean-up is over.
    QString whatIsLeft() const;
    QString whatIsUnknown() const;
    void cleanUpEnded();
    void end(const QFRenderState<QUrl>& state);

    std::shared_ptr<platform::net::HttpClient> m_client;
    std::vector<Object> m_objects;
    CleanUp m_cleanUp;
    QString m_keyPrefix;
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
    size_t m_removalsSent = 0;
    size_t m_removalsUnanswered = 0;
    size_t m_removalsLeft = 0;
    size_t m_notRemoved = 0;
    int m_listings = 0;
    // Seconds after which the uploads without an answer were looked for again; 0 before.
    int m_recheckedAfter = 0;
    // After the last listing: the keys it showed, or why the folder could not be listed.
    QStringList m_leftKeys;
    bool m_leftKeysTruncated = false;
    QString m_listingFailure;
};
