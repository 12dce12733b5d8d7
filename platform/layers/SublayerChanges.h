#pragma once
// Which sublayers of a layer with many of them changed (their own properties or anything below
// them), in the order of their changes, so that a copy of the layer brought up to date visits only
// those instead of every sublayer. A position in this history names how much of it a copy shows;
// the history starts anew (and every position taken before is no longer of it) when the list of
// sublayers changes, since the indexes it holds are those of the list, and when it grows as long
// as the list, where reading it would cost more than visiting every sublayer.
//
// Written on the thread that changes the tree; read by copies, on any thread, while nobody
// changes it.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform {

class SublayerChanges {
public:
    // Layers with fewer sublayers keep no history: visiting them all costs little.
    static constexpr std::size_t kFewestSublayers = 64;

    struct Position {
        std::uint64_t history = 0; // 0: none
        std::size_t end = 0;       // the changes shown
    };

    SublayerChanges() { restart(); }

    // The list of sublayers changed: the indexes noted so far no longer hold.
    void restart();
    // Whether a sublayer whose index is not known may look for it among the others (a search of
    // the list), rather than have every sublayer's index noted again (a write to each): a few
    // searches after each change of the list, so that neither grows with the changes made.
    bool maySearch();
    // The sublayer at `index` of a list of `count` changed.
    void note(std::uint32_t index, std::size_t count);
    // Where the history stands now, for a copy that shows it all; noted as read, so that a change
    // of the sublayer noted last is noted again.
    Position now() const;
    // The indexes of the sublayers changed after `from`, sorted, each once; false when `from` is
    // not a position of this history.
    bool changedSince(const Position& from, std::vector<std::uint32_t>& changed) const;

private:
    static constexpr int kSearchesPerList = 16;
    std::uint64_t m_history = 0;
    std::vector<std::uint32_t> m_changed;
    int m_searches = 0;
    // How much of the history a copy has taken in: a change of the sublayer noted last is noted
    // again only when a copy read past it.
    mutable std::atomic<std::size_t> m_read{0};
};

} // namespace platform
