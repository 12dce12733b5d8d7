#pragma once
// The raw fonts the glyphs of kept lines draw with on this thread: a font's own, and its fallback
// families at its size and style, resolved as drawText resolves them and kept, so that a paint of
// many lines resolves each font once per thread rather than once per line. Keeping them also
// keeps their font engines, and the glyphs those rendered, from one paint to the next.
//
// Per thread: a font engine may only be used on the thread that made it. A thread's fonts go when
// the thread ends.
#include <QFont>
#include <QRawFont>
#include <QString>
#include <cstddef>
#include <utility>
#include <vector>

namespace platform {

class ThreadRawFonts {
public:
    // The raw fonts of one font on this thread.
    class Set {
    public:
        explicit Set(const QFont& font);
        const QRawFont& own() const { return m_own; }
        // `family`'s raw font at the font's size and style.
        const QRawFont& fallback(const QString& family);

    private:
        QFont m_font;
        QRawFont m_own;
        std::vector<std::pair<QString, QRawFont>> m_fallbacks;
    };

    // `font`'s set on this thread: valid until the next call on this thread.
    static Set& of(const QFont& font);

    // How many fonts' sets this thread keeps.
    static std::size_t heldOnThisThread();

    // At most this many sets are kept per thread; past it they are resolved afresh.
    static constexpr std::size_t mostFonts = 256;
};

} // namespace platform
