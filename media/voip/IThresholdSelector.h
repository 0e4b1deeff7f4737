#pragma once

namespace klmultimedia
{

// Learns the noise gate's threshold from the levels it sees. Called only by
// its gate, on the gate's thread.
class IThresholdSelector
{
public:
    // One level (decibels on the level meter's scale, useful range 0 … 125);
    // `mark` is set on every sample of a frame once the gate's state has
    // changed within it. Returns the current threshold.
    virtual float AddSample(float energy, bool mark) = 0;
    // Starts afresh: the threshold goes back to its initial value.
    virtual void Reset() = 0;
    virtual ~IThresholdSelector() = default;
};

}  // namespace klmultimedia
