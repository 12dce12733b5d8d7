#pragma once
// The fixed steps of the timeline zoom, in timeline points per millisecond, and the index
// arithmetic of the zoom slider over them.
#include <array>
#include <cstddef>

class ZLTimelineZoomTable {
public:
    static constexpr std::array<double, 17> entries{0.01, 0.02, 0.03, 0.04, 0.05, 0.07, 0.1, 0.2, 0.3,
                                                    0.4,  0.5,  0.6,  0.7,  0.8,  0.9,  1.0, 1.1};
    static constexpr int lastIndex = int(entries.size()) - 1;
    static constexpr int initialIndex = 7;

    // The entry at a slider index, clamped into the table, as the time manager takes it.
    static float zoomAtIndex(int index);
    // A slider value rounded to the nearest index (halves away from zero) and clamped.
    static int indexForSliderValue(double value);
    // Where a zoom would be inserted into the ascending table (single-precision comparison):
    // the index of the next larger entry, entries.size() above the last.
    static int insertionIndexForZoom(float zoom);
    // The zoom that shows `durationInMS` in `widthInPoints`; 0 when there is nothing to fit.
    static float zoomToFit(double durationInMS, double widthInPoints);
};
