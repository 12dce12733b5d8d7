#pragma once
// The view of its document that the model holds (weakly, through ZLProject::document()).
// The document class implements it; tests use doubles.
#include <QString>
#include <cstdint>
#include <memory>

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
    // The time manager's visual time (the skim position while skimming, else the playhead).
    // Stands for timeManager().visualTimeInMS until the time manager exists.
    virtual int32_t visualTimeInMS() const = 0;

    // Marks the document edited (a completed change) and nothing else.
    virtual void markProjectAsNeedsSave() = 0;
};
