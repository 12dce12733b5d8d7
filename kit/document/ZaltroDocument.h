#pragma once
// The view of its document that the model holds (weakly, through ZLProject::document()).
// The document class implements it; tests use doubles.
#include "kit/timelines/ZLProjectTimeManager.h"

#include <QString>
#include <cstdint>
#include <memory>
#include <optional>

class ZLProject;
class ZLKeyframeManager;
class ZLCompositionManager;

class ZaltroDocument {
public:
    virtual ~ZaltroDocument() = default;

    virtual std::shared_ptr<ZLProject> project() const = 0;
    virtual QString projectName() const = 0;
    virtual std::shared_ptr<ZLKeyframeManager> keyframeManager() const = 0;
    virtual std::shared_ptr<ZLCompositionManager> compositionManager() const = 0;
    // The document's time manager; a document always makes one, doubles may have none.
    virtual std::shared_ptr<ZLProjectTimeManager> timeManager() const { return nullptr; }
    // The document's element selection; a document always makes one, doubles may have none.
    virtual std::shared_ptr<class ZLElementSelectionManager> selectionManager() const { return nullptr; }
    // The document's live recorder, registered with its time manager; doubles may have none.
    virtual std::shared_ptr<class ZLLiveRecorder> liveRecorder() const { return nullptr; }
    // The time at which the canvas shows the animation: the time manager's visual time (the
    // skim position while skimming, else the playhead); 0 without a time manager.
    virtual int32_t visualTimeInMS() const
    {
        const std::shared_ptr<ZLProjectTimeManager> manager = timeManager();
        return manager ? manager->visualTimeInMS() : 0;
    }

    // The document's ghost layers and layer controller; doubles may have none.
    virtual std::shared_ptr<class GhostLayerManager> ghostManager() const { return nullptr; }
    virtual std::shared_ptr<class ZaltroLayerController> layerController() const { return nullptr; }
    // The package's path; none for a document never saved.
    virtual std::optional<QString> documentURL() const { return std::nullopt; }

    // Marks the document edited (a completed change) and nothing else.
    virtual void markProjectAsNeedsSave() = 0;
    // Marks the document edited by a change no undo step takes back, also when it is made while
    // an undo group that other changes registered in is open.
    virtual void markProjectAsNeedsSaveOutsideUndo() { markProjectAsNeedsSave(); }
};
