/*
 * Uploads a set of objects and reports progress and one final state; if an upload fails or the run
 * is cancelled, it takes back what may have been stored. The clean-up waits for every upload to
 * end, removes the keys, then lists the folder to see what is left, and may remove once more.
 * Uploads that ended without an answer can lead to a second pass after a wait. The phase decides
 * what each callback does next, and the callbacks hold a shared pointer to the run, so it must be
 * owned by a std::shared_ptr before start or cancel is called.
 */
#include "kit/export/WebPublishRun.h"

#include "platform/foundation/Console.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Strings.h"
#include "platform/net/ObjectStorageRequestBuilder.h"

#include <QTimer>
#include <algorithm>

namespace {

// How many listings the clean-up makes at most: one after the removals, and one after removing
// again what the first still showed.
constexpr int kMostListings = 2;
// How many names of files left behind a failure names.
constexpr qsizetype kMostNamesSaid = 5;

} // namespace

// The outcomes are sized from the member m_objects and not from the parameter, which has been
// moved from by then. This relies on m_objects being declared before m_outcomes in the class.
WebPublishRun::WebPublishRun(std::shared_ptr<platform::net::HttpClient> client, std::vector<Object> objects,
                             CleanUp cleanUp, QString keyPrefix, QUrl publicAddress, QString folderAddress, Report report)
    : m_client(std::move(client))
    , m_objects(std::move(objects))
    , m_cleanUp(std::move(cleanUp))
    , m_keyPrefix(std::move(keyPrefix))
    , m_outcomes(m_objects.size(), Outcome::pending)
    , m_publicAddress(std::move(publicAddress))
    , m_folderAddress(std::move(folderAddress))
    , m_report(std::move(report))
{
}

void WebPublishRun::start()
{
    // Start and cancel both hand their work to the main queue, so they do not touch the run's
    // state on the caller's thread.
    platform::dispatch::mainAsync([self = shared_from_this()] {
        if (self->m_phase != Phase::uploading)
            return;
        // With nothing to upload no callback would ever come, so the run has to be completed here.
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
        // The caller hears of the cancellation at once, while the clean-up goes on behind it. If a
        // clean-up is already running, only the flag changes, and its result goes to the console
        // instead of the report.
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
        // Only a failure met while uploading counts. Uploads that fail once the run is stopping
        // change neither the count nor the reason given to the user.
        if (m_phase == Phase::uploading) {
            ++m_failedUploads;
            m_firstFailure = QString::fromUtf8(m_objects[index].upload.url) + QStringLiteral(": ") + response.failureDescription();
        }
    }
    if (m_phase == Phase::uploading) {
        // Progress counts uploads that have ended, whatever their size or outcome: 3 of 4 gives
        // 0.75.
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
    // The last upload to end takes the clean-up further; the second call skips the withdrawing,
    // since the phase is no longer uploading.
    if (m_phase == Phase::stopping && m_uploadsEnded == m_objects.size())
        stopUploads();
}

void WebPublishRun::stopUploads()
{
    if (m_phase == Phase::uploading) {
        m_phase = Phase::stopping;
        // Uploads not sent yet are dropped. Those under way run to their end (an answer, a failure
        // or the stall time): one that a proxy has taken may still reach the server, and would
        // be stored after a removal sent now.
        for (size_t i = 0; i < m_requests.size(); ++i)
            if (m_outcomes[i] == Outcome::pending)
                m_client->withdraw(m_requests[i]);
    }
    // Removal starts only when every upload has ended. Until then uploadEnded calls back here.
    if (m_uploadsEnded < m_objects.size())
        return;
    QStringList mayBeStored;
    for (size_t i = 0; i < m_objects.size(); ++i)
        if (m_outcomes[i] == Outcome::stored || m_outcomes[i] == Outcome::unknown)
            mayBeStored << m_objects[i].key;
    removeKeys(mayBeStored);
}

// Starts one round of removals. The counters are set for the whole round before the first request
// goes out, so the count reaches zero only with the last answer. Without keys it goes straight to
// the listing, which can still show objects the server stored although it refused them.
void WebPublishRun::removeKeys(const QStringList& keys)
{
    m_phase = Phase::removing;
    m_notRemoved = 0;
    m_removalsUnanswered = 0;
    m_removalsLeft = size_t(keys.size());
    m_removalsSent = m_removalsLeft;
    if (keys.isEmpty()) {
        listFolder();
        return;
    }
    const auto self = shared_from_this();
    for (const QString& key : keys) {
        m_client->send(m_cleanUp.removal(key), [self](const platform::net::HttpResponse& response) {
            // An object that is not there (404) is as good as removed.
            self->removalEnded(response.succeeded() || response.status == 404, response.transportError.isEmpty());
        });
    }
}

void WebPublishRun::removalEnded(bool removed, bool answered)
{
    --m_removalsLeft;
    m_notRemoved += removed ? 0 : 1;
    m_removalsUnanswered += answered ? 0 : 1;
    if (m_removalsLeft > 0)
        return;
    // A server that answered none of the removals would not list the folder either: what was
    // not removed is said as it is.
    if (m_removalsUnanswered > 0 && m_removalsUnanswered == m_removalsSent) {
        cleanUpEnded();
        return;
    }
    listFolder();
}

void WebPublishRun::listFolder()
{
    m_phase = Phase::listing;
    ++m_listings;
    m_client->send(m_cleanUp.listing(),
                   [self = shared_from_this()](const platform::net::HttpResponse& response) { self->listingEnded(response); });
}

void WebPublishRun::listingEnded(const platform::net::HttpResponse& response)
{
    using Builder = platform::net::ObjectStorageRequestBuilder;
    const std::optional<Builder::Listing> listing =
        response.succeeded() ? Builder::listingFromAnswer(response.body) : std::nullopt;
    // Covers both a failed request and an answer that could not be read as a listing. Either way
    // the folder's state is unknown, which is reported and not taken for an empty folder.
    if (!listing) {
        m_listingFailure = response.succeeded() ? QStringLiteral("the answer was no listing") : response.failureDescription();
        cleanUpEnded();
        return;
    }
    m_listingFailure.clear();
    m_leftKeys.clear();
    // Keys outside this run's prefix are ignored, so the clean-up never removes them.
    for (const QString& key : listing->keys)
        if (key.startsWith(m_keyPrefix))
            m_leftKeys << key;
    m_leftKeysTruncated = listing->truncated;
    // Uploads that reached the server after their removal, or that it stored although it said it
    // did not, are removed now.
    if (!m_leftKeys.isEmpty() && m_listings < kMostListings) {
        removeKeys(m_leftKeys);
        return;
    }
    // A recheck makes sense only when the folder looks empty: an upload without an answer may
    // still arrive after this listing.
    if (m_leftKeys.isEmpty() && !m_leftKeysTruncated && recheckDue()) {
        recheckLater();
        return;
    }
    cleanUpEnded();
}

// The wait in seconds doubles as the mark that the recheck was made, so it happens at most once
// per run.
bool WebPublishRun::recheckDue() const { return m_recheckedAfter == 0 && !unanswered().isEmpty(); }

void WebPublishRun::recheckLater()
{
    m_phase = Phase::waiting;
    // Takes the longest stall time among the unanswered uploads: 20 and 60 give 60. Starting at 1
    // keeps the result above zero, which recheckDue needs.
    int seconds = 1;
    for (size_t i = 0; i < m_objects.size(); ++i)
        if (m_outcomes[i] == Outcome::unknown)
            seconds = std::max(seconds, m_objects[i].upload.stallSeconds);
    m_recheckedAfter = seconds;
    QTimer::singleShot(std::chrono::seconds(seconds), [self = shared_from_this()] {
        // The second pass gets its own allowance of listings, so a run makes at most four in all.
        self->m_listings = 0;
        self->removeKeys(self->unanswered());
    });
}

// Leaves out keys the last listing showed, since whatIsLeft already names those. An outcome stays
// unknown even after a removal, so these keys are still mentioned at the end.
QStringList WebPublishRun::unanswered() const
{
    QStringList keys;
    for (size_t i = 0; i < m_objects.size(); ++i)
        if (m_outcomes[i] == Outcome::unknown && !m_leftKeys.contains(m_objects[i].key))
            keys << m_objects[i].key;
    return keys;
}

// Puts the result of the clean-up into words; an empty string means the last listing was complete
// and showed nothing.
QString WebPublishRun::whatIsLeft() const
{
    const QString notRemoved =
        QStringLiteral("%1 uploaded files could not be removed; they are under %2").arg(m_notRemoved).arg(m_folderAddress);
    // No listing in this pass means that no removal was answered, so the number not removed is all
    // there is to tell.
    if (m_listings == 0 && m_notRemoved > 0)
        return notRemoved;
    if (!m_listingFailure.isEmpty()) {
        const QString text = QStringLiteral("Whether anything of the page is left under %1 could not be checked (%2)")
                                 .arg(m_folderAddress, m_listingFailure);
        return m_notRemoved > 0 ? text + QStringLiteral("; ") + notRemoved : text;
    }
    if (m_leftKeys.isEmpty() && !m_leftKeysTruncated)
        return QString();
    QStringList names;
    for (const QString& key : m_leftKeys.mid(0, kMostNamesSaid))
        names << key.mid(m_keyPrefix.size());
    const bool one = m_leftKeys.size() == 1 && !m_leftKeysTruncated;
    const QString files = m_leftKeysTruncated ? QStringLiteral("More than %1 files").arg(m_leftKeys.size())
                                              : platform::strings::counted(m_leftKeys.size(), QStringLiteral("file"), QStringLiteral("files"));
    // The texts go in through a single arg call, which fills the places in one step, so a file
    // name containing "%1" is not taken for a place to fill.
    return QStringLiteral("%1 of the page %2 still on the server, under %3: %4%5")
        .arg(files, one ? QStringLiteral("is") : QStringLiteral("are"), m_folderAddress, names.join(QStringLiteral(", ")),
             m_leftKeys.size() > kMostNamesSaid ? QStringLiteral(", …") : QString());
}

QString WebPublishRun::whatIsUnknown() const
{
    QStringList names;
    for (const QString& key : unanswered())
        names << key.mid(m_keyPrefix.size());
    if (names.isEmpty())
        return QString();
    const QString more = names.size() > kMostNamesSaid ? QStringLiteral(", …") : QString();
    return QStringLiteral("%1 ended without an answer and may still be stored later, under %2: %3%4")
        .arg(platform::strings::counted(names.size(), QStringLiteral("upload"), QStringLiteral("uploads")), m_folderAddress, names.mid(0, kMostNamesSaid).join(QStringLiteral(", ")), more);
}

void WebPublishRun::cleanUpEnded()
{
    QString leftovers = whatIsLeft();
    const QString unknown = whatIsUnknown();
    if (!unknown.isEmpty()) {
        // Nothing left but something unknown can only come after the recheck, so the number of
        // seconds is set by now.
        if (leftovers.isEmpty())
            leftovers = QStringLiteral("Nothing of the page was on the server when checked again %1 s after the uploads ended; "
                                       "but %2")
                            .arg(m_recheckedAfter)
                            .arg(unknown);
        else
            leftovers += QStringLiteral(". ") + unknown;
    }
    if (m_cancelled) {
        if (!leftovers.isEmpty())
            platform::console::print(QStringLiteral("WARNING: the publish was cancelled. ") + leftovers);
        end(QFRenderState<QUrl>::cancelled());
        return;
    }
    // The failure text holds an address that may contain percent escapes, so it goes in with the
    // last arg call and is not searched for places again.
    QString reason = QStringLiteral("%1 of %2 failed; first: %3.")
                         .arg(m_failedUploads)
                         .arg(platform::strings::counted(qint64(m_objects.size()), QStringLiteral("upload"), QStringLiteral("uploads")),
                              m_firstFailure);
    reason += leftovers.isEmpty() ? QStringLiteral(" Nothing of the page was left on the server.")
                                  : QStringLiteral(" ") + leftovers + QLatin1Char('.');
    platform::console::print(QStringLiteral("error: ") + reason);
    end(QFRenderState<QUrl>::failed(reason));
}

// Marks the run as over, after which cancel has no effect.
void WebPublishRun::end(const QFRenderState<QUrl>& state)
{
    m_phase = Phase::ended;
    // A cancelled publish has had its final report already.
    if (!m_cancelled)
        m_report(state);
}
