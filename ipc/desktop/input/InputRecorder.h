#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>

namespace klhelper
{
class BCommand;
}

namespace klshared
{

// Records the supporter's input as the desktop process receives it: every
// key command (type 8) and mouse command (type 4) of the session class
// becomes one line, in the order the commands arrive:
//   "key down 0x41", "key up 0x10 extended", "key unicode U+00E9",
//   "key reset", "mouse 120,45 buttons=1", "mouse 0,0 buttons=0 wheel=-3
//   horizontal".
// The commands are read as the receiving keyboard and the remote screen's
// mouse command define them; a command of another type, or one whose
// parameters do not make one of these forms, is not recorded (logged).
//
// Any thread: lines are written whole under a mutex and flushed at once,
// so a test or a person reading the output sees each command as it comes.
class InputRecorder
{
public:
    // Writes to `out`, which must outlive the recorder.
    explicit InputRecorder(std::ostream& out);

    // The line of a key or mouse command; none for anything else.
    static std::optional<std::string> Describe(const klhelper::BCommand& command);

    // Writes the command's line; false (nothing written) when it has none.
    bool Record(const klhelper::BCommand& command);

private:
    std::mutex m_mutex;
    std::ostream& m_out;
};

}  // namespace klshared
