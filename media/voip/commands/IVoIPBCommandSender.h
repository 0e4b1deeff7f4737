#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "core/threads/SignalConnectionDeclarations.h"
#include "media/pipeline/stages/IFilter.h"

namespace klhelper
{
class BCommand;
}

namespace klmultimedia
{

class AudioFrameEncoded;

// The last stage of a session's voice send path: turns sender-status units
// and encoded frames into the voice commands of one protocol version and
// sends them through the session's pseudo socket. Units of other kinds are
// ignored.
//
// Process runs on the send pipeline's thread, the other operations on the
// strand of the session's format channels; a writer holds no lock.
class IVoIPBCommandSender : public MultimediaPipeline::ISinkFilter
{
public:
    using CommandSentSlot = std::function<void(const klhelper::BCommand&)>;

    // Sender-status units to OnSenderStatus, encoded frames to
    // OnEncodedFrame; other units are ignored.
    void Process(const MultimediaPipeline::DataPtr& unit) override;

    // The owner's prefix; the writer logs with "<prefix><its class name>: ".
    virtual void SetLogPrefix(const std::wstring& prefix) = 0;
    // The filter form: the name is the writer's own, so only the prefix is
    // taken.
    void SetLogPrefix(const std::wstring& prefix, const std::wstring& /*name*/) final
    {
        SetLogPrefix(prefix);
    }
    // A sink keeps nothing between units.
    void Reset() override {}

    // Sends the version's init command: when the channel is created and
    // whenever a new partner subscribes to it.
    virtual void SendInitCommand() = 0;
    // Hears every command the writer sent (V3; the V1 writer answers an
    // empty connection and never calls the slot). The slot runs on the
    // sending thread and must not destroy the writer.
    virtual boost::signals2::connection ConnectCommandSent(const CommandSentSlot& slot) = 0;

protected:
    virtual void OnSenderStatus(std::uint8_t active) = 0;
    virtual void OnEncodedFrame(const AudioFrameEncoded& frame) = 0;
};

}  // namespace klmultimedia
