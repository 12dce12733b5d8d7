/*
 * Gives shell tests scripted answers to alerts, a document with its window controller, and checks
 * on what is left on disk. A test queues answers, runs an action, then reads the recorded alerts
 * or compares folder digests taken before and after. The alert presenter is process-wide state, so
 * it is swapped in and put back by object lifetime.
 */
#include "tests/app/shell/ShellTestSupport.h"

#include "app/shell/ZLDAlertPresenter.h"
#include "app/shell/ZLDocumentController.h"
#include "kit/export/ZaltroExporter.h"
#include "kit/model/ZLCanvasElement.h"
#include "kit/model/ZLProject.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace shelltest {

ScriptedAlerts::ScriptedAlerts()
{
    m_previous = platform::alerts::setPresenter([this](const platform::Alert& alert) {
        shown.push_back(alert);
        // Runs before an answer is taken, so the hook sees the alert as still unanswered.
        if (whileShown)
            whileShown(alert);
        // Once the queue is empty, further alerts get a default response instead of blocking the
        // test.
        if (m_answers.empty())
            return platform::AlertResponse();
        const platform::AlertResponse response = m_answers.front();
        m_answers.pop_front();
        return response;
    });
    ZLDAlertPresenter::routeDocumentAlerts();
}

ScriptedAlerts::~ScriptedAlerts()
{
    // The installed lambda captures this object, so it must not outlive it; nested instances must
    // end in reverse order.
    platform::alerts::setPresenter(m_previous);
}

QByteArray folderDigest(const QString& folder)
{
    if (!QFileInfo(folder).isDir())
        return QByteArray();
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    // Directory iteration has no fixed order, and the hash depends on order.
    files.sort();
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const QString& path : files) {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        // Relative paths let a copy in another folder give the same digest, while a rename changes
        // it.
        hash.addData(QDir(folder).relativeFilePath(path).toUtf8());
        hash.addData(file.readAll());
    }
    return hash.result();
}

double storedCanvasWidth(const QString& package)
{
    const auto document = ZLDocument::create();
    try {
        document->readFromURL(package, QStringLiteral("Zaltro Project"));
    } catch (const std::exception&) {
        return 0.0;
    }
    // Read before closing, since a closed document no longer has a project.
    const double width = document->project()->canvas()->size().width();
    document->close();
    return width;
}

void closeAllDocuments()
{
    ZLDocumentController& documents = ZLDocumentController::shared();
    // Closing shortens the list, so the front is fetched anew each time.
    while (!documents.documents().empty())
        documents.closeDocument(documents.documents().front());
}

DocumentFixture::DocumentFixture()
{
    clearSettings();
    document = ZLDocument::createWithType(QStringLiteral("Zaltro Project"));
    wc = std::make_unique<ZLDWindowController>(document);
}

DocumentFixture::~DocumentFixture()
{
    // The window controller goes first, while its document is still open.
    wc.reset();
    document->close();
}

void expectNothingLeftInTheTemporaryFolder(const char* what)
{
    EXPECT_EQ(QDir(QDir::tempPath()).entryList({QStringLiteral("zaltro-export-*")}, QDir::Dirs | QDir::Hidden), QStringList()) << what;
    // The Hidden filter is needed to match partial files, whose names begin with a dot.
    EXPECT_EQ(QDir(QDir::tempPath()).entryList({QStringLiteral("*.mov"), QStringLiteral(".*.partial")}, QDir::Files | QDir::Hidden),
              QStringList()) << what;
}

} // namespace shelltest
