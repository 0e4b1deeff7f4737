#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include <vector>
#include "core/identity/ParticipantIdentifier.h"

#include "core/system/CRect.h"
#include "ipc/desktop/screen/ScreenSource.h"
#include "ipc/desktop/screen/SyntheticScreen.h"

namespace klhelper
{
class BCommand;
}

namespace klshared
{

class CBitmapBuffer;
class CGeneralSocket;
class ParallelScreenUpdateEncoder;
struct ScreenUpdate;

// Sends a screen (the real one or the pattern) to the partner of an incoming session as that
// session's screen commands: first the display parameters (command type 1:
// size, 32 bits per pixel, no tiles), then for every frame one screen update
// (type 2) for each run of changed grid blocks in a grid row, each encoded
// by the screen encoders of recordings (colour indexes below 255 colours,
// JPEG at the configured quality from there on), the first frame in whole.
// Only the grid blocks that meet an area the screen reports changed are
// compared with the last frame sent.
// A screen with a pointer of its own (the display) sends it as cursor
// commands (type 12): its position when it moved, its shape when that
// changed. A change of the monitor shown, or of its size, starts over with
// new display parameters (the count of monitors, the one shown and its
// origin on the whole desktop) and the whole picture.
// A frame that changed anything ends with an acknowledgement request (a
// screen update with parameter 6 alone, counting up from 1): the partner's
// decoder then draws what it has and answers, and its first one ends the
// partner's wait for the first screen. Every command is addressed to the
// partner (245 = 1, 247) and carries the screen's stream ID (246); in a
// meeting it goes to the meeting's screen stream instead (245 = 3), whose
// ID the network side gives it.
//
// A frame's rectangles are encoded at the same time on encoding threads of
// the sender's own (ParallelScreenUpdateEncoder), then sent in their order.
//
// One thread at a time calls SendFrame and Restart (the stand-in's screen
// thread); GetStatistics from any thread. The send function runs on the
// calling thread and must neither call back into the sender nor destroy it.
class ScreenUpdateSender
{
public:
    // Hands one command to the session; false when it could not be sent.
    using SendFunction = std::function<bool(klhelper::BCommand&)>;

    struct Options
    {
        // The screen stream, also the remote-desktop number the partner
        // recognises its own stream by.
        std::uint32_t streamID = 1;
        klhelper::ParticipantIdentifier partner;
        // Below 100: photo-like rectangles go as JPEG of this quality.
        int quality = 80;
        // To every participant of a meeting rather than to one partner.
        bool toMeeting = false;
        // Threads that encode a frame's rectangles, the calling one
        // counted; 0: as many as the machine has cores (at most
        // ParallelScreenUpdateEncoder::kMaxThreads).
        unsigned encodingThreads = 0;
    };

    struct Statistics
    {
        std::uint64_t frames = 0;
        std::uint64_t updates = 0;
        // Encoded data of the updates (parameter 5).
        std::uint64_t bytes = 0;
        // Time spent encoding, not sending (of a frame's rectangles encoded
        // at the same time, the time until the last was done).
        double encodeSeconds = 0;
        // Updates encoded per second of encoding time; 0 before the first.
        double UpdatesPerSecond() const;
    };

    // The pattern screen.
    ScreenUpdateSender(SyntheticScreen screen, SendFunction send, Options options);
    ScreenUpdateSender(std::shared_ptr<ScreenSource> screen, SendFunction send, Options options);
    ~ScreenUpdateSender();
    ScreenUpdateSender(const ScreenUpdateSender&) = delete;
    ScreenUpdateSender& operator=(const ScreenUpdateSender&) = delete;

    // Sends through a session's command channel with the session channel
    // flags, to the network side.
    static SendFunction ThroughSocket(std::shared_ptr<CGeneralSocket> socket);

    // Sends what changed from the last frame sent to `frame` after `keys`
    // keys of the partner (before that, the display parameters and the whole
    // of the frame). False when the send
    // function refused a command: the next frame then starts over with the
    // display parameters and the whole screen, so the partner misses nothing.
    bool SendFrame(std::uint64_t frame, std::uint32_t keys = 0);
    // The next frame starts over (a new partner, a lost screen).
    void Restart();

    Statistics GetStatistics() const;
    const ScreenSource& GetScreen() const { return *m_screen; }

    // The blocks of the grid that meet one of the areas, row by row: entry
    // row * columns + column, for a screen of `width` x `height`.
    static std::vector<bool> BlocksMeeting(const std::vector<CRect>& areas, std::uint32_t width,
                                           std::uint32_t height);

    // The display parameters of this screen.
    klhelper::BCommand MakeDisplayParameters() const;

private:
    // A screen command of the type, addressed as the options say.
    klhelper::BCommand NewCommand(std::uint8_t type) const;
    bool SendAcknowledgementRequest();
    // The pointer's position when it moved, with its shape when that
    // changed (or the partner starts over).
    bool SendPointer(bool whole);
    // Appends the runs of changed blocks in the grid row to `rects`.
    void FindChangedRuns(std::uint32_t gridRow, const CBitmapBuffer& now,
                         const std::vector<bool>& candidates, bool whole,
                         std::vector<CRect>& rects) const;
    // The last frame sent takes the candidate blocks of `now`.
    void KeepBlocks(const CBitmapBuffer& now, const std::vector<bool>& candidates);
    // The frame's changed rectangles, encoded, in their order.
    bool SendRectangles(const CBitmapBuffer& now, const std::vector<CRect>& rects);
    bool SendUpdate(const klshared::ScreenUpdate& update);
    bool BlockChanged(const CBitmapBuffer& now, const CRect& block) const;

    const std::shared_ptr<ScreenSource> m_screen;
    const SendFunction m_send;
    const Options m_options;
    const std::unique_ptr<ParallelScreenUpdateEncoder> m_encoder;
    // The last frame the partner has in whole; none before the first.
    std::shared_ptr<CBitmapBuffer> m_previous;
    // The copy of the last frame, kept while the partner must start over.
    std::shared_ptr<CBitmapBuffer> m_spare;
    std::uint32_t m_acknowledgementRequest = 0;
    // The monitor view the partner's display parameters describe.
    ScreenSource::MonitorView m_sentView;
    // The pointer as the partner has it.
    std::optional<klplatform::PointerShape> m_pointerShape;
    std::optional<std::pair<std::int32_t, std::int32_t>> m_pointerPosition;

    mutable std::mutex m_statisticsMutex;
    Statistics m_statistics;
};

}  // namespace klshared
