#pragma once
// A document with the objects the composition manager works with (a real composition manager,
// time manager and live recorder), for the tests of the canvas video.
#include "kit/assets/ZLCompositionManager.h"
#include "kit/document/ZaltroDocument.h"
#include "kit/model/ZLKeyframeManager.h"
#include "kit/model/ZLProject.h"
#include "kit/timelines/ZLLiveRecorder.h"
#include "kit/timelines/ZLProjectTimeManager.h"

#include <functional>
#include <memory>

namespace compositiontest {

// A document with the objects the composition manager works with, set up in the document's order.
class CompositionDocument : public ZaltroDocument, public std::enable_shared_from_this<CompositionDocument> {
public:
    // `beforeSetUp` changes the project before the composition manager takes it, as reading a
    // package does.
    static std::shared_ptr<CompositionDocument> make(
        std::shared_ptr<const platform::HostTimeSource> host = platform::SystemHostClock::shared(),
        const std::function<void(ZLProject&)>& beforeSetUp = {})
    {
        auto document = std::make_shared<CompositionDocument>();
        document->m_composition = std::make_shared<ZLCompositionManager>(std::move(host));
        document->m_project = ZLProject::newProjectForDocument(document);
        document->m_timeManager->addPlayheadTimeListener(document->m_liveRecorder);
        if (beforeSetUp)
            beforeSetUp(*document->m_project);
        document->m_composition->setProject(document->m_project);
        return document;
    }

    std::shared_ptr<ZLProject> project() const override { return m_project; }
    QString projectName() const override { return QStringLiteral("Untitled"); }
    std::shared_ptr<ZLKeyframeManager> keyframeManager() const override { return m_keyframeManager; }
    std::shared_ptr<ZLCompositionManager> compositionManager() const override { return m_composition; }
    std::shared_ptr<ZLProjectTimeManager> timeManager() const override { return m_timeManager; }
    std::shared_ptr<ZLLiveRecorder> liveRecorder() const override { return m_liveRecorder; }
    void markProjectAsNeedsSave() override {}

    std::shared_ptr<ZLProject> m_project;
    std::shared_ptr<ZLKeyframeManager> m_keyframeManager = std::make_shared<ZLKeyframeManager>();
    std::shared_ptr<ZLLiveRecorder> m_liveRecorder = std::make_shared<ZLLiveRecorder>();
    std::shared_ptr<ZLProjectTimeManager> m_timeManager = ZLProjectTimeManager::create(platform::DisplayLink::Mode::Manual);
    std::shared_ptr<ZLCompositionManager> m_composition;
};

} // namespace compositiontest
