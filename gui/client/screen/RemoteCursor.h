#pragma once

#include <cstdint>
#include <mutex>

#include "core/bytes/ByteArrayTuple.h"
#include "core/wire/BCommand.h"

namespace klgui
{

// The partner's mouse pointer as a remote screen shows it: its position,
// the screen's palette and scaling, and the partner's last cursor command
// (type 12). The window's cursor view draws from it.
//
// Threads: display parameters set it on the session's client thread, cursor
// commands on the main thread; the window reads it on the main thread. All
// members are under one mutex, and no call leaves the object.
class RemoteCursor
{
public:
    struct Position
    {
        std::int32_t x = 0;
        std::int32_t y = 0;
    };

    void SetPalette(const klhelper::ByteArrayTuple& palette);
    klhelper::ByteArrayTuple GetPalette() const;
    void SetPosition(Position position);
    Position GetPosition() const;
    void SetScalingFactor(double factor);
    double GetScalingFactor() const;
    // The partner's cursor command (shape and visibility), kept for the
    // window's cursor view.
    void ReceivedCursorCommand(const klhelper::BCommand& command);
    // How many cursor commands arrived, and the last one.
    std::uint32_t GetCursorCommandCount() const;
    klhelper::BCommand GetLastCursorCommand() const;

private:
    mutable std::mutex m_mutex;
    klhelper::ByteArrayTuple m_palette;
    Position m_position;
    double m_scalingFactor = 1.0;
    std::uint32_t m_commands = 0;
    klhelper::BCommand m_lastCommand;
};

}  // namespace klgui
