#include "app/shell/ZLDWindowController.h"

#include "kit/document/ZLDocument.h"

ZLDWindowController::ZLDWindowController(std::shared_ptr<ZLDocument> document, QObject* parent)
    : QObject(parent)
    , m_document(std::move(document))
{
    m_messageTimer.setSingleShot(true);
    m_messageTimer.setInterval(4000);
    connect(&m_messageTimer, &QTimer::timeout, this, &ZLDWindowController::hideMessage);
}

ZLDWindowController::~ZLDWindowController() = default;

void ZLDWindowController::showMessageTitle(const QString& title, bool shouldAutoClose)
{
    m_messageTimer.stop();
    m_messageTitle = title;
    if (shouldAutoClose)
        m_messageTimer.start();
}

void ZLDWindowController::hideMessage()
{
    m_messageTimer.stop();
    m_messageTitle.clear();
}

bool ZLDWindowController::warnIfNecessaryForTimelines(LiveRecordTimelineType) { return false; }
void ZLDWindowController::copyElements(const std::vector<std::shared_ptr<ZLElement>>&) {}
void ZLDWindowController::paste() {}
std::vector<std::shared_ptr<ImageSet>> ZLDWindowController::addImagesAsMask(const QStringList&, bool) { return {}; }
void ZLDWindowController::receivedDroppedImageURLsAtPosition(const QStringList&, QPointF, const std::shared_ptr<ZLElement>&, int64_t) {}
void ZLDWindowController::duplicateElements() {}
void ZLDWindowController::duplicateElementsInPlace() {}
void ZLDWindowController::deleteSelection() {}
void ZLDWindowController::groupElements() {}
void ZLDWindowController::ungroupElements() {}
void ZLDWindowController::renameElement() {}
void ZLDWindowController::deleteMask() {}
void ZLDWindowController::toggleMaskVisibility() {}
void ZLDWindowController::zoomIn() {}
void ZLDWindowController::zoomOut() {}
void ZLDWindowController::zoomCenter() {}
void ZLDWindowController::changeCursorStateToSelection() {}
void ZLDWindowController::changeCursorStateToDirect() {}
void ZLDWindowController::changeCursorStateToHand() {}
void ZLDWindowController::togglePlayPause() {}
void ZLDWindowController::moveLeft() {}
void ZLDWindowController::moveRight() {}
void ZLDWindowController::moveUp() {}
void ZLDWindowController::moveDown() {}
