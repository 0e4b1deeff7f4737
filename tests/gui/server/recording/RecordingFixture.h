#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "core/wire/BCommand.h"
#include "gui/server/recording/CSessionRecorder.h"
#include "tests/support/gui/RecorderFakes.h"

namespace kltest
{

// The local time every recording of the tests starts at: 2014-05-07 14:03:09.
inline std::tm FixedRecordingTime()
{
    std::tm time{};
    time.tm_year = 114;
    time.tm_mon = 4;
    time.tm_mday = 7;
    time.tm_hour = 14;
    time.tm_min = 3;
    time.tm_sec = 9;
    return time;
}

// One record of a recording file as the python reader reports it.
struct ReadRecord
{
    int block = 0;
    std::uint32_t time = 0;
    int type = 0;
    std::map<int, std::string> params;  // number -> hex
};

struct ReadRecording
{
    bool ok = false;
    std::string error;
    std::map<std::string, std::string> header;
    std::vector<std::string> headerOrder;
    int blocks = 0;
    std::vector<ReadRecord> records;
    bool remoteAudio = false;
    bool hasParticipantList = false;
    // id -> name, video, audio
    std::map<std::int64_t, std::tuple<std::string, int, int>> participants;
};

// Reads a recording file with the python reader written from the file
// format alone (zlib, cryptography's AES-CBC under the deployment key).
ReadRecording ReadRecordingInPython(const std::string& path);

}  // namespace kltest
