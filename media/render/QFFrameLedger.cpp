/*
 * Wraps each frame in an image whose cleanup function lowers a shared count. The counts are atomic
 * because the last copy may go away on any thread, and each hold shares ownership of them, so
 * frames may outlive the ledger.
 */
#include "media/render/QFFrameLedger.h"

QFFrameLedger::QFFrameLedger()
    : m_counts(std::make_shared<Counts>())
{
}

QImage QFFrameLedger::tracked(const QImage& frame)
{
    if (frame.isNull())
        return frame;
    auto* hold = new Hold{frame, m_counts};
    const int now = ++m_counts->alive;
    int most = m_counts->most.load();
    // A failed exchange reloads `most`, so the loop ends once this count is stored or another
    // thread has recorded one at least as high.
    while (now > most && !m_counts->most.compare_exchange_weak(most, now)) {
    }
    // Read-only pixels: whoever writes into the frame gets a copy of their own.
    QImage image(hold->frame.constBits(), hold->frame.width(), hold->frame.height(), hold->frame.bytesPerLine(),
                 hold->frame.format(), &QFFrameLedger::release, hold);
    if (frame.colorCount() > 0)
        image.setColorTable(frame.colorTable());
    return image;
}

void QFFrameLedger::release(void* hold)
{
    auto* held = static_cast<Hold*>(hold);
    // The count is reached through the hold, so it is lowered before the hold is deleted.
    --held->counts->alive;
    delete held;
}

int QFFrameLedger::alive() const { return m_counts->alive.load(); }

int QFFrameLedger::mostAlive() const { return m_counts->most.load(); }
