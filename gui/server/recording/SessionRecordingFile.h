#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>

#include "core/identity/ParticipantIdentifier.h"

namespace klhelper
{
class BCommand;
}

namespace klgui
{

// The commands of the recording file's own (session class 4): the metadata
// at the file's end with its participant entries, and the marker a block
// holds when it opens in the middle of a video. The recorder writes them by
// these names; the values are the file format and must not change.
namespace recordingfile
{
// The metadata (type 1).
namespace metadata
{
constexpr std::uint8_t kType = 1;
// A text, always written empty.
constexpr std::uint8_t kTitle = 1;
// Serialised participant entries, each after its u32 length; absent when
// there are none.
constexpr std::uint8_t kParticipants = 2;
// One byte: the recording holds remote audio.
constexpr std::uint8_t kHasRemoteAudio = 3;
}  // namespace metadata

// A participant entry of the metadata (type 2).
namespace participant
{
constexpr std::uint8_t kType = 2;
constexpr std::uint8_t kIdentifier = 1;
constexpr std::uint8_t kName = 2;
// One byte each: the participant's video and voice were recorded.
constexpr std::uint8_t kHasVideo = 3;
constexpr std::uint8_t kHasAudio = 4;
}  // namespace participant

// The video-key-frame block marker (type 77): the number of the block whose
// video key frame the video of this block continues (u32).
namespace videokeyframe
{
constexpr std::uint8_t kType = 77;
constexpr std::uint8_t kBlock = 1;
}  // namespace videokeyframe
}  // namespace recordingfile

// The values of a recording file's text header.
struct RecordingHeader
{
    std::wstring productVersion;  // "KLVersion"
    std::wstring date;            // "%Y-%m-%d %H.%M"
    std::wstring server;          // "KLServer"
    std::int64_t clientID = 0;    // "ClientID"
    std::wstring partnerName;     // "ServerID"
    klhelper::ParticipantIdentifier localParticipant;
    std::wstring guid;
    // "StreamTypes" 2 is written only for sessions with a participant manager.
    bool hasParticipantManager = false;
    // "ScreenFeatures", left out when 0.
    std::uint32_t screenFeatures = 0;
};

// One participant of the recording's metadata.
struct RecordingParticipantEntry
{
    std::wstring name;
    bool hasVideo = false;  // a type-41 set-up with parameter 1 = 4 was recorded
    bool hasAudio = false;  // the same with parameter 1 = 1
};

struct RecordingMetadata
{
    std::map<klhelper::ParticipantIdentifier, RecordingParticipantEntry> participants;
    bool hasRemoteAudio = false;
};

// The header text, "BEGIN" line included, with the 16-zero placeholder.
std::string BuildRecordingHeader(const RecordingHeader& header);
// The offset of the placeholder inside BuildRecordingHeader's text.
std::size_t MetadataPlaceholderOffset(const std::string& header);
// The metadata command (type 1, class 4) of the recording.
klhelper::BCommand BuildMetadataCommand(const RecordingMetadata& metadata);
// Its serialised form, zero-padded, encrypted under the built-in storage key
// and in Base64; empty when the encryption fails.
std::string EncodeMetadata(const RecordingMetadata& metadata);

// The writer of one recording file: the header, compressed blocks, the end
// marker and the metadata with its position patched into the header. Every
// write is checked; after the first failure the writer stays failed and
// writes nothing more. One thread at a time (the recorder's locks).
class RecordingFileWriter
{
public:
    RecordingFileWriter() = default;
    ~RecordingFileWriter();
    RecordingFileWriter(const RecordingFileWriter&) = delete;
    RecordingFileWriter& operator=(const RecordingFileWriter&) = delete;

    // Creates the file exclusively with mode 0600, never through a link.
    // False with `error` set to the system error number.
    bool Create(const std::string& path, int& error);
    bool IsOpen() const { return m_file != nullptr; }
    bool Failed() const { return m_failed; }

    bool WriteHeader(const std::string& header);
    // Compresses the raw block in one call and writes marker, sizes and
    // data. A block that cannot be compressed is lost (logged) and the
    // answer is true; false only when writing failed.
    bool WriteBlock(const std::uint8_t* raw, std::uint32_t size);
    // The end marker, the metadata and its position in the header.
    bool WriteEnd(const RecordingMetadata& metadata);
    // Closes the file; false when the close or any earlier write failed.
    bool Close();
    // Closes without caring for the result (an abandoned recording).
    void Abandon();

private:
    bool Write(const void* bytes, std::size_t length);

    std::FILE* m_file = nullptr;
    bool m_failed = false;
    long m_placeholderOffset = -1;
};

}  // namespace klgui
