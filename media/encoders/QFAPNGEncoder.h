#pragma once
// Animated PNG writer: a whole list of frames with one delay and a loop count.
#include <QImage>
#include <QString>
#include <cstdint>
#include <vector>

class QFAPNGEncoder {
public:
    // Writes `images` in order, each shown for `frameDelay` seconds, repeating
    // `numberOfLoops` times (0: endlessly). Answers false, with a console line and no file
    // written, when the file cannot be created or written (also for an empty list or a null
    // image).
    static bool save(const std::vector<QImage>& images, double frameDelay, int64_t numberOfLoops, const QString& path);
};
