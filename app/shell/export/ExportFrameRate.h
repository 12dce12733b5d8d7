#pragma once
// The frame rate typed into an export sheet's "FPS:" field: whole frames per second from 1 to
// 240, digits only. Anything else (empty, 0, a sign, a fraction, letters, a larger number) is
// refused with refusalMessage, and the export does not start.
#include <QString>
#include <optional>

class ExportFrameRate {
public:
    ExportFrameRate() = delete;

    static constexpr int kMinimum = 1;
    static constexpr int kMaximum = 240;

    // The rate of the text (white space around it ignored); none when it is refused.
    static std::optional<int> fromText(const QString& text);
    static QString refusalMessage();
};
