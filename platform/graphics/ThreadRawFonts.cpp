/*
 * Resolves raw fonts on first request and hands the same ones out again afterwards. A lookup goes
 * from the calling thread's map to the font's set, and from there to a fallback family where one
 * is needed. No locks are taken, since a thread reaches only its own map.
 */
#include "platform/graphics/ThreadRawFonts.h"

#include <QThreadStorage>
#include <memory>
#include <unordered_map>

namespace platform {

namespace {

struct FontHash {
    std::size_t operator()(const QFont& font) const { return qHash(font); }
};

using Sets = std::unordered_map<QFont, std::unique_ptr<ThreadRawFonts::Set>, FontHash>;

// Thread storage, so that a thread's fonts go when the thread ends, before the font engines' own
// per-thread data.
QThreadStorage<Sets*>& threadSets()
{
    static QThreadStorage<Sets*>* const storage = new QThreadStorage<Sets*>;
    return *storage;
}

} // namespace

ThreadRawFonts::Set::Set(const QFont& font)
    : m_font(font)
    , m_own(QRawFont::fromFont(font))
{
}

const QRawFont& ThreadRawFonts::Set::fallback(const QString& family)
{
    for (const auto& [known, raw] : m_fallbacks) {
        if (known == family)
            return raw;
    }
    QFont fallback = m_font;
    fallback.setFamilies({family});
    // Growing the vector can move earlier entries, so a reference returned before is good only
    // until a new family is added.
    m_fallbacks.emplace_back(family, QRawFont::fromFont(fallback));
    return m_fallbacks.back().second;
}

ThreadRawFonts::Set& ThreadRawFonts::of(const QFont& font)
{
    QThreadStorage<Sets*>& storage = threadSets();
    if (!storage.hasLocalData())
        storage.setLocalData(new Sets);
    Sets& sets = *storage.localData();
    if (const auto known = sets.find(font); known != sets.end())
        return *known->second;
    // All sets go at once, which ends the references handed out earlier on this thread.
    if (sets.size() >= mostFonts)
        sets.clear();
    return *sets.emplace(font, std::make_unique<Set>(font)).first->second;
}

std::size_t ThreadRawFonts::heldOnThisThread()
{
    QThreadStorage<Sets*>& storage = threadSets();
    return storage.hasLocalData() ? storage.localData()->size() : 0;
}

} // namespace platform
