#pragma once
// Position, scale and rotation edits of many elements made as one: while a batch is open on the
// project, each setter stores its value at once, and the batch gathers the previous values and
// the changed elements. When it closes, one undo record puts every value back (in reverse order)
// and the listeners hear of the changed elements in one call per property: a move of a gesture
// on thousands of selected elements is not thousands of undo records and listener calls.
// Any other undo registration of an element while the batch is open first takes the gathered
// values as their own record, so that undo keeps the order the changes were made in.
#include <QPointF>
#include <memory>
#include <vector>

class ZLElement;
class ZLProject;

class ZLElementEditBatch {
public:
    using ElementPtr = std::shared_ptr<ZLElement>;

    void positionChanged(const ElementPtr& element, const QPointF& previous);
    void scaleChanged(const ElementPtr& element, const QPointF& previous);
    void rotationChanged(const ElementPtr& element, double previous);

    // Registers one undo record for the values gathered since the last one; nothing when none.
    void recordUndo(ZLProject& project);
    // recordUndo, then one call per changed property to the project's listeners.
    void finish(ZLProject& project);

private:
    template <class Value>
    struct Changes {
        std::vector<std::weak_ptr<ZLElement>> undone;
        std::vector<Value> previous;
        std::vector<ElementPtr> told;
        void add(const ElementPtr& element, const Value& value);
    };
    Changes<QPointF> m_positions;
    Changes<QPointF> m_scales;
    Changes<double> m_rotations;
};

// Opens a batch on the project for its lifetime (batches nest; the outermost one finishes).
class ZLElementEditBatchScope {
public:
    explicit ZLElementEditBatchScope(std::shared_ptr<ZLProject> project);
    ~ZLElementEditBatchScope();
    ZLElementEditBatchScope(const ZLElementEditBatchScope&) = delete;
    ZLElementEditBatchScope& operator=(const ZLElementEditBatchScope&) = delete;

private:
    std::shared_ptr<ZLProject> m_project;
};
