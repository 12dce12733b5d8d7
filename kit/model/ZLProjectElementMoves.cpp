// The project's side of moves of children made as one change of the tree: the name index the
// move is checked against, and the notice of the move.
#include "kit/model/ZLProject.h"

#include "kit/model/ZLCanvasElement.h"
#include "kit/model/ZLElement.h"

const ZLElementNameIndex* ZLProject::nameIndexOfTree() const
{
    const std::shared_ptr<ZLElement> root = m_canvas;
    if (!root || root->project().get() != this)
        return nullptr;
    if (!m_nameIndex.isBuiltFor(root))
        m_nameIndex.rebuild(root);
    return &m_nameIndex;
}

void ZLProject::postElementsMoved(const ZLElementMoves& moves)
{
    clearCanvasFileWrapper();
    deliverTree([&moves](ZLChangeListener& l) { l.elementsMoved(moves); });
}

void ZLProject::elementsMoved(const ZLElementMoves&)
{
    // Every moved element is still in the tree with its descendants: the table stays as it is.
}
