#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "media/pipeline/stages/PipeInputPort.h"

namespace klmultimedia
{

class IJitterEventFile;

// The optional event log of a jitter-buffer filter: one record per received
// frame, sender-status change, reset, mute and playout tick, written through
// the application's jitter recorder. Mode 0 (the setting's default) records
// nothing, 3 writes text, any other binary. Any thread (its own mutex).
class JitterEventLog
{
public:
    enum EventType : std::uint8_t
    {
        EncodedFrame = 1,
        SenderSending = 2,
        SenderStopped = 3,
        ResetUnit = 4,
        MuteChannel = 7,
        PlayoutTick = 100,
        ResetTick = 101,
    };

    JitterEventLog();
    ~JitterEventLog();

    // Opens "JitterLog-<name>" when `mode` is not 0 and writes the header.
    void Open(int mode, const std::wstring& name, const std::wstring& header);
    void OnData(const MultimediaPipeline::DataPtr& unit);
    void OnTick(bool reset);
    void Close();

private:
    void Record(std::uint8_t type, std::int32_t stamp);

    std::mutex m_mutex;
    std::unique_ptr<IJitterEventFile> m_file;
    int m_mode = 0;
};

}  // namespace klmultimedia
