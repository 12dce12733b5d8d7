/*
 * Converts between slider positions, table indices and zoom factors without keeping any state;
 * out-of-range slider input is clamped.
 */
#include "app/timeline/ZLTimelineZoomTable.h"

#include <algorithm>
#include <cmath>

float ZLTimelineZoomTable::zoomAtIndex(int index)
{
    return float(entries[size_t(std::clamp(index, 0, lastIndex))]);
}

int ZLTimelineZoomTable::indexForSliderValue(double value)
{
    // NaN survives clamping and has no defined conversion to int.
    if (!std::isfinite(value))
        return initialIndex;
    return int(std::clamp(std::round(value), 0.0, double(lastIndex)));
}

int ZLTimelineZoomTable::insertionIndexForZoom(float zoom)
{
    // In double precision 0.1f exceeds the entry 0.1 and would give index 7, not 6.
    const auto at = std::lower_bound(entries.begin(), entries.end(), zoom,
                                     [](double entry, float z) { return float(entry) < z; });
    return int(at - entries.begin());
}

float ZLTimelineZoomTable::zoomToFit(double durationInMS, double widthInPoints)
{
    // Written negated so that NaN also yields 0.
    if (!(durationInMS > 0.0))
        return 0.0f;
    return float(widthInPoints) / float(durationInMS);
}
