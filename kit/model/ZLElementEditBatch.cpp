#include "kit/model/ZLElementEditBatch.h"

#include "kit/model/ZLElement.h"
#include "kit/model/ZLProject.h"
#include "platform/foundation/UndoManager.h"

#include <algorithm>
#include <utility>

template <class Value>
void ZLElementEditBatch::Changes<Value>::add(const ElementPtr& element, const Value& value)
{
    undone.push_back(element);
    previous.push_back(value);
    told.push_back(element);
}

void ZLElementEditBatch::positionChanged(const ElementPtr& element, const QPointF& previous)
{
    m_positions.add(element, previous);
}

void ZLElementEditBatch::scaleChanged(const ElementPtr& element, const QPointF& previous)
{
    m_scales.add(element, previous);
}

void ZLElementEditBatch::rotationChanged(const ElementPtr& element, double previous)
{
    m_rotations.add(element, previous);
}

namespace {

// Sets each element back to its previous value, the latest change first, so that an element
// changed twice ends at the value it had before the first change. The setters run inside a
// batch of their own, which registers the redo as one record too.
template <class Value, class Setter>
void putBack(const std::vector<std::weak_ptr<ZLElement>>& elements, const std::vector<Value>& previous, Setter set)
{
    for (std::size_t i = elements.size(); i-- > 0;) {
        if (const std::shared_ptr<ZLElement> element = elements[i].lock())
            (element.get()->*set)(previous[i]);
    }
}

// Whether both lists name the same elements in the same order (a gesture that moves and scales
// each element it changes).
bool sameElements(const std::vector<std::weak_ptr<ZLElement>>& a, const std::vector<std::weak_ptr<ZLElement>>& b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](const auto& x, const auto& y) {
               return !x.owner_before(y) && !y.owner_before(x);
           });
}

// putBack of the scales and the positions of the same elements, both values of an element set
// together: one visit of each element instead of two (tens of thousands of them lie all over
// memory). The values and the order each property is set in are those of two putBacks.
void putBackScalesAndPositions(const std::vector<std::weak_ptr<ZLElement>>& elements, const std::vector<QPointF>& scales,
                               const std::vector<QPointF>& positions)
{
    for (std::size_t i = elements.size(); i-- > 0;) {
        if (const std::shared_ptr<ZLElement> element = elements[i].lock()) {
            element->setScale(scales[i]);
            element->setPosition(positions[i]);
        }
    }
}

} // namespace

void ZLElementEditBatch::recordUndo(ZLProject& project)
{
    if (m_positions.undone.empty() && m_scales.undone.empty() && m_rotations.undone.empty())
        return;
    const std::shared_ptr<platform::UndoManager> undoManager = project.undoManager();
    if (undoManager) {
        undoManager->registerUndo(&project, [weakProject = project.weak_from_this(),
                                             positions = std::move(m_positions.undone), oldPositions = std::move(m_positions.previous),
                                             scales = std::move(m_scales.undone), oldScales = std::move(m_scales.previous),
                                             rotations = std::move(m_rotations.undone),
                                             oldRotations = std::move(m_rotations.previous)] {
            const std::shared_ptr<ZLProject> project = weakProject.lock();
            if (!project)
                return;
            ZLElementEditBatchScope batch(project);
            putBack(rotations, oldRotations, &ZLElement::setZRotation);
            if (sameElements(scales, positions)) {
                putBackScalesAndPositions(scales, oldScales, oldPositions);
                return;
            }
            putBack(scales, oldScales, &ZLElement::setScale);
            putBack(positions, oldPositions, &ZLElement::setPosition);
        });
    }
    m_positions.undone.clear();
    m_positions.previous.clear();
    m_scales.undone.clear();
    m_scales.previous.clear();
    m_rotations.undone.clear();
    m_rotations.previous.clear();
}

void ZLElementEditBatch::finish(ZLProject& project)
{
    recordUndo(project);
    const std::vector<ElementPtr> positions = std::exchange(m_positions.told, {});
    const std::vector<ElementPtr> scales = std::exchange(m_scales.told, {});
    const std::vector<ElementPtr> rotations = std::exchange(m_rotations.told, {});
    if (!positions.empty())
        project.postElementsPositionChanged(positions);
    if (!scales.empty())
        project.postElementsScaleChanged(scales);
    if (!rotations.empty())
        project.postElementsRotationChanged(rotations);
}

ZLElementEditBatchScope::ZLElementEditBatchScope(std::shared_ptr<ZLProject> project) : m_project(std::move(project))
{
    if (m_project)
        m_project->beginElementEditBatch();
}

ZLElementEditBatchScope::~ZLElementEditBatchScope()
{
    if (m_project)
        m_project->endElementEditBatch();
}
