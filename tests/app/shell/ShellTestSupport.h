#pragma once
// Fixtures of the shell tests: an alert presenter that records every alert and answers from a
// script, settings cleared per test, and a new document with a window controller.
#include "app/shell/ZLDWindowController.h"
#include "kit/document/ZLDocument.h"
#include "platform/foundation/Alert.h"
#include "tests/app/ui/UiTestSupport.h"
#include "tests/support/TestSupport.h"

#include <QByteArray>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

namespace shelltest {

class ScriptedAlerts {
public:
    ScriptedAlerts();
    ~ScriptedAlerts();
    // Answered in order; once used up, the first button with the check box off.
    void answer(int button, bool suppressed = false) { m_answers.push_back({button, suppressed}); }
    std::vector<platform::Alert> shown;
    // Runs while each alert is up, before it is answered (a signal that comes meanwhile).
    std::function<void(const platform::Alert&)> whileShown;

private:
    std::deque<platform::AlertResponse> m_answers;
    platform::alerts::Presenter m_previous;
};

using uitest::clearSettings;
// A digest of every file's relative path and contents under `folder`; empty when it is no folder.
QByteArray folderDigest(const QString& folder);
// Closes every document of the shared document controller.
void closeAllDocuments();
// The canvas width the package holds, read as a document would read it; 0 when it cannot be read.
double storedCanvasWidth(const QString& package);
// Expects that an export, whichever way it ended, left neither its own folder nor a movie (whole
// or partial) in the temporary folder.
void expectNothingLeftInTheTemporaryFolder(const char* what);
using testsupport::entriesOf;
using testsupport::readFile;
using testsupport::writeFile;

struct DocumentFixture {
    DocumentFixture();
    ~DocumentFixture();
    std::shared_ptr<ZLDocument> document;
    std::unique_ptr<ZLDWindowController> wc;
};

} // namespace shelltest
