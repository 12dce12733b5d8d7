#pragma once
// Counts the frames a run has handed out that are still alive anywhere: in the run, in a consumer
// or in a copy somebody kept. A tracked frame shares its pixels (no copy is made) with an image
// whose last copy going away counts the frame as released, so the count shows how many frames a
// pipeline really holds at once.
#include <QImage>
#include <atomic>
#include <memory>

class QFFrameLedger {
public:
    QFFrameLedger();
    // `frame` counted until its last copy is gone; a null image is returned as it is.
    QImage tracked(const QImage& frame);
    // The frames alive now, and the most alive at once since the ledger was made.
    int alive() const;
    int mostAlive() const;

private:
    struct Counts {
        std::atomic<int> alive{0};
        std::atomic<int> most{0};
    };
    struct Hold {
        QImage frame;
        std::shared_ptr<Counts> counts;
    };
    static void release(void* hold);
    std::shared_ptr<Counts> m_counts;
};
