// The frame container of a partner's voice or remote-audio command: the whole
// input is the container's bytes. Read from a copy and in place, it must give
// the same frames, each inside the input, never more than its count states;
// the frames read, written into a new container, must give back the input's
// bytes up to the end of the last frame read (with the count of frames read),
// and the command parameter must hold exactly those bytes.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/wire/BCommand.h"
#include "fuzz/FuzzSupport.h"
#include "media/voip/CEncodedAudioData.h"

namespace
{

struct ReadFrame
{
    const std::uint8_t* bytes;
    std::size_t length;
};

std::vector<ReadFrame> ReadAllFrames(klmultimedia::CEncodedAudioData& container)
{
    std::vector<ReadFrame> frames;
    std::size_t length = 0;
    for (const std::uint8_t* frame = container.NextFrame(length); frame != nullptr;
         frame = container.NextFrame(length))
    {
        frames.push_back({frame, length});
    }
    klfuzz::Require(length == 0);
    return frames;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    klfuzz::SilenceLoggingOnce();
    // The copy reads from its own heap buffer of exactly `size` bytes, so a
    // read past the end shows under the address sanitizer.
    klmultimedia::CEncodedAudioData copied(size, data);
    const int stated = copied.GetRemainingFrames();
    const std::vector<ReadFrame> fromCopy = ReadAllFrames(copied);

    const std::vector<std::uint8_t> exact(data, data + size);
    klmultimedia::CEncodedAudioData attached;
    attached.Attach(exact.data(), exact.size());
    const std::vector<ReadFrame> inPlace = ReadAllFrames(attached);

    klfuzz::Require(fromCopy.size() == inPlace.size());
    klfuzz::Require(fromCopy.size() <= static_cast<std::size_t>(stated));
    klfuzz::Require(copied.GetRemainingFrames() == stated - static_cast<int>(fromCopy.size()));
    std::size_t end = size < 2 ? 0 : 2;
    klmultimedia::CEncodedAudioData rebuilt;
    for (std::size_t i = 0; i < inPlace.size(); ++i)
    {
        const ReadFrame& frame = inPlace[i];
        klfuzz::Require(frame.length == fromCopy[i].length);
        klfuzz::Require(frame.bytes == exact.data() + end + 2);
        klfuzz::Require(std::equal(frame.bytes, frame.bytes + frame.length, fromCopy[i].bytes));
        end += 2 + frame.length;
        klfuzz::Require(end <= size);
        klfuzz::Require(rebuilt.AddFrame(frame.bytes, frame.length));
    }

    const std::vector<std::uint8_t>& bytes = rebuilt.GetBuffer();
    if (!inPlace.empty())
    {
        klfuzz::Require(bytes.size() == end);
        klfuzz::Require(std::equal(bytes.begin() + 2, bytes.end(), exact.begin() + 2));
    }
    klfuzz::Require(bytes[0] == (inPlace.size() & 0xff) && bytes[1] == (inPlace.size() >> 8));
    klhelper::BCommand command(1);
    rebuilt.WriteToCommand(command, 3);
    const klhelper::ByteArrayTuple parameter = command.GetParam(3);
    klfuzz::Require(parameter.Length() == bytes.size() &&
                    std::equal(bytes.begin(), bytes.end(), parameter.Data()));
    return 0;
}
