#pragma once
// Letting go of what a command dropped in bulk (thousands of elements with their layers) on the
// main thread, as what the main thread made must be, but after the command's event-loop turn and a
// slice per turn, so that the window keeps answering while the objects are torn down.
//
// The queue keeps each object handed to it until a later turn of the main thread's event loop,
// then lets go of them oldest first, a slice per turn, until none is left: a slice tears down
// releasedPerTurn() objects (those the queue held last), and lets go of at most
// kSharedPerTornDown times as many references in all (a reference others still share costs a
// count, not a teardown: the rows of elements still in the tree, laid out anew). An owner of a
// tree of objects hands each object over on its own, parents before their children (the outline's
// rows that went), so that one release tears down one object; an object handed over whole tears
// down all it held last in one slice (the redo steps an undo manager dropped). releaseAll() lets go of everything at once: for the end of a document (before its model goes)
// and of the application; the main thread's queue also empties when the application object goes.
#include <cstddef>
#include <deque>
#include <memory>

namespace platform {

class ReleaseQueue {
public:
    // Objects torn down per turn: an element's teardown (the element, its layers and their pooled
    // blocks) takes about 1 to 4 microseconds, so 0.5 to 2 ms per turn.
    static constexpr std::size_t kReleasedPerTurn = 500;
    static constexpr std::size_t kSharedPerTornDown = 8;

    explicit ReleaseQueue(std::size_t releasedPerTurn = kReleasedPerTurn);
    // Lets go of whatever is left.
    ~ReleaseQueue();
    ReleaseQueue(const ReleaseQueue&) = delete;
    ReleaseQueue& operator=(const ReleaseQueue&) = delete;

    // The main thread's queue.
    static ReleaseQueue& main();

    // Keeps `held` until a later turn of the main thread's event loop. Off the main thread, or with
    // no application (no event loop to come round), it is let go at once, here.
    void hold(std::shared_ptr<const void> held);

    // Lets go of everything held now, what that hands on to the queue included. Only on the main
    // thread (elsewhere nothing happens).
    void releaseAll();

    std::size_t size() const { return m_held.size(); }
    std::size_t releasedPerTurn() const { return m_releasedPerTurn; }

private:
    void scheduleSlice();
    void releaseSlice();
    // Lets go of the oldest object held (which may hand more to the queue meanwhile); true when the
    // queue held it last.
    bool releaseOldest();

    std::deque<std::shared_ptr<const void>> m_held;
    std::size_t m_releasedPerTurn;
    bool m_sliceScheduled = false;
    std::shared_ptr<int> m_lifetime;   // the scheduled slice checks it is still alive
};

} // namespace platform
