#include "platform/graphics/TransformedGlyphFonts.h"

#include <QThreadStorage>
#include <QTransform>
#include <cmath>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <unordered_map>
#include <vector>

namespace platform {

namespace {

// The raster engine draws a glyph from the glyph cache when its em square covers at most this
// many device pixels (64 across and down), else it fills the glyph's outline.
constexpr double kLargestCachedGlyphArea = 64.0 * 64.0;
// How much larger the pixel size of a copy is: enough for the copy to be a font engine of its own,
// far too little to change the size the glyphs are rendered at (in 1/64 pixels).
constexpr double kCopySizeStep = 1e-9;

// A font engine keeps the glyphs of a transform by the transform's 2 x 2 part in 16.16 fixed point,
// each entry cut toward zero: transforms that agree there share the glyphs.
struct TransformKey {
    QRawFont font;
    std::int64_t xx, xy, yx, yy;
    bool operator==(const TransformKey& other) const
    {
        return font == other.font && xx == other.xx && xy == other.xy && yx == other.yx && yy == other.yy;
    }
};

std::int64_t fixed16(double value) { return std::int64_t(value * 65536.0); }

struct TransformKeyHash {
    std::size_t operator()(const TransformKey& key) const
    {
        std::size_t hash = qHash(key.font);
        for (const std::int64_t part : {key.xx, key.xy, key.yx, key.yy})
            hash = hash * 1000003u ^ std::hash<std::int64_t>()(part);
        return hash;
    }
};

struct RawFontHash {
    std::size_t operator()(const QRawFont& font) const { return qHash(font); }
};

// A copy of a font with an engine of its own (or the font itself, for the first transforms that
// do not turn it), and how many transforms draw with it.
struct FontCopy {
    QRawFont font;
    int transforms = 0;
    bool itself = false;
};

// One thread's copies.
class ThreadCopies {
public:
    QRawFont fontFor(const QRawFont& font, const QTransform& device, bool turned)
    {
        TransformKey key{font, fixed16(device.m11()), fixed16(-device.m21()), fixed16(-device.m12()), fixed16(device.m22())};
        if (const auto known = m_byTransform.find(key); known != m_byTransform.end()) {
            m_recent.splice(m_recent.begin(), m_recent, known->second.recent);
            return known->second.copy->font;
        }
        FontCopy* copy = turned ? nullptr : itselfWithRoom(font);
        if (!copy)
            copy = copyWithRoom(font);
        if (!copy)
            return font;
        ++copy->transforms;
        m_recent.push_front(key);
        m_byTransform.emplace(std::move(key), Use{copy, m_recent.begin()});
        while (m_byTransform.size() > TransformedGlyphFonts::mostTransforms)
            forgetOldest();
        return copy->font;
    }

    TransformedGlyphFonts::Held held() const
    {
        TransformedGlyphFonts::Held held;
        held.transforms = m_byTransform.size();
        for (const auto& [font, copies] : m_copies)
            held.copies += copies.size();
        return held;
    }

private:
    struct Use {
        FontCopy* copy;
        std::list<TransformKey>::iterator recent;
    };

    // The font itself, while fewer unturned transforms than it may serve draw with it; else none.
    FontCopy* itselfWithRoom(const QRawFont& font)
    {
        FontCopy& itself = m_itself.try_emplace(font, FontCopy{font, 0, true}).first->second;
        if (itself.transforms < TransformedGlyphFonts::unturnedTransformsOfTheFontItself)
            return &itself;
        return nullptr;
    }

    // A copy of `font` that fewer transforms than it may hold draw with: one kept, or a new one.
    FontCopy* copyWithRoom(const QRawFont& font)
    {
        std::vector<std::unique_ptr<FontCopy>>& copies = m_copies[font];
        for (const std::unique_ptr<FontCopy>& copy : copies) {
            if (copy->transforms < TransformedGlyphFonts::transformsPerCopy)
                return copy.get();
        }
        // A font engine is copied when the raw font is given another pixel size.
        QRawFont copied = font;
        copied.setPixelSize(font.pixelSize() * (1.0 + kCopySizeStep));
        if (!copied.isValid() || copied == font) {
            if (copies.empty())
                m_copies.erase(font);
            return nullptr;
        }
        copies.push_back(std::make_unique<FontCopy>(FontCopy{copied, 0}));
        return copies.back().get();
    }

    // Lets go of the transform drawn longest ago, and of its copy when no other transform uses it.
    void forgetOldest()
    {
        const TransformKey& oldest = m_recent.back();
        const auto use = m_byTransform.find(oldest);
        FontCopy* copy = use->second.copy;
        const QRawFont font = oldest.font;
        m_byTransform.erase(use);
        m_recent.pop_back();
        if (--copy->transforms > 0)
            return;
        if (copy->itself) {
            m_itself.erase(font);
            return;
        }
        std::vector<std::unique_ptr<FontCopy>>& copies = m_copies[font];
        std::erase_if(copies, [copy](const std::unique_ptr<FontCopy>& held) { return held.get() == copy; });
        if (copies.empty())
            m_copies.erase(font);
    }

    std::unordered_map<QRawFont, std::vector<std::unique_ptr<FontCopy>>, RawFontHash> m_copies;
    std::unordered_map<QRawFont, FontCopy, RawFontHash> m_itself; // node-based: kept addresses stay
    std::unordered_map<TransformKey, Use, TransformKeyHash> m_byTransform;
    std::list<TransformKey> m_recent; // most recently drawn first
};

// Thread storage, so that a thread's copies go when the thread ends, before the font engines'
// own per-thread data they were made after.
QThreadStorage<ThreadCopies*>& threadCopies()
{
    static QThreadStorage<ThreadCopies*>* const storage = new QThreadStorage<ThreadCopies*>;
    return *storage;
}

// Whether a copy of `font` one size step larger draws what `font` draws under `device`: glyphs of
// the same size in 1/64 pixels, both drawn from the glyph cache.
bool copyDrawsTheSame(const QRawFont& font, const QTransform& device)
{
    const double size = font.pixelSize();
    const double copySize = size * (1.0 + kCopySizeStep);
    const double area = size * size * std::abs(device.determinant());
    if (!(size > 0.0) || !(area > 0.0) || !std::isfinite(area) || area > kLargestCachedGlyphArea * (1.0 - 1e-6))
        return false;
    for (const double part : {device.m11(), device.m12(), device.m21(), device.m22()}) {
        if (!(std::abs(part) < 1e6))
            return false;
    }
    // The engine renders at the pixel size in 1/64 units, rounded to the nearest.
    return int(size * 64.0 + 0.5) == int(copySize * 64.0 + 0.5);
}

// Whether `device` turns or slants what it draws (else it moves, scales or mirrors only).
bool turns(const QTransform& device) { return device.m12() != 0.0 || device.m21() != 0.0; }

} // namespace

QRawFont TransformedGlyphFonts::fontFor(const QRawFont& font, const QTransform& device)
{
    if (!font.isValid() || !copyDrawsTheSame(font, device))
        return font;
    QThreadStorage<ThreadCopies*>& storage = threadCopies();
    if (!storage.hasLocalData())
        storage.setLocalData(new ThreadCopies);
    return storage.localData()->fontFor(font, device, turns(device));
}

TransformedGlyphFonts::Held TransformedGlyphFonts::heldOnThisThread()
{
    QThreadStorage<ThreadCopies*>& storage = threadCopies();
    return storage.hasLocalData() ? storage.localData()->held() : Held{};
}

} // namespace platform
