#pragma once
// The state of live recording and what its listeners hear.
#include <cstdint>
#include <optional>

enum class ZLLiveRecordState : uint64_t {
    Off = 0,
    Armed = 1,       // the next gesture starts a recording
    Recording = 2,
};

// No state for raw values of 3 or more.
constexpr std::optional<ZLLiveRecordState> ZLLiveRecordStateFromRawValue(uint64_t rawValue)
{
    if (rawValue > uint64_t(ZLLiveRecordState::Recording))
        return std::nullopt;
    return ZLLiveRecordState(rawValue);
}

class ZLLiveRecordStateListener {
public:
    virtual ~ZLLiveRecordStateListener() = default;
    virtual void liveRecordDidChangeState(ZLLiveRecordState state, ZLLiveRecordState fromState) = 0;
    // The recorder stopped by itself at its stop limit (after the change to Off was told).
    virtual void liveRecordingDidForciblyStop() {}
};
