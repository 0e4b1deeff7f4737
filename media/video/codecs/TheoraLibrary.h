#pragma once

#include <theora/theora.h>

#include <optional>
#include <string>

namespace klmultimedia
{

// The calls of libtheora's first interface that the Theora codec makes,
// from the system's libraries (libtheoradec and libtheoraenc), loaded at the
// first codec instead of with the program: the decoder library brings the
// drawing libraries it was built with (cairo, pixman, the X and font
// libraries, about a megabyte resident), which a run without Theora video
// never needs. Any thread; the calls stay valid for the process.
struct TheoraCalls
{
    decltype(&theora_info_init) infoInit = nullptr;
    decltype(&theora_info_clear) infoClear = nullptr;
    decltype(&theora_comment_init) commentInit = nullptr;
    decltype(&theora_comment_clear) commentClear = nullptr;
    decltype(&theora_clear) clear = nullptr;
    decltype(&theora_packet_iskeyframe) packetIsKeyframe = nullptr;
    decltype(&theora_decode_header) decodeHeader = nullptr;
    decltype(&theora_decode_init) decodeInit = nullptr;
    decltype(&theora_decode_packetin) decodePacketIn = nullptr;
    decltype(&theora_decode_YUVout) decodeYUVOut = nullptr;
    decltype(&theora_encode_init) encodeInit = nullptr;
    decltype(&theora_encode_header) encodeHeader = nullptr;
    decltype(&theora_encode_comment) encodeComment = nullptr;
    decltype(&theora_encode_tables) encodeTables = nullptr;
    decltype(&theora_encode_YUVin) encodeYUVIn = nullptr;
    decltype(&theora_encode_packetout) encodePacketOut = nullptr;

    // Whether the encoder's calls are there too; decoding needs only the
    // others.
    bool CanEncode() const { return encodePacketOut != nullptr; }
};

// The calls from the given library files, or none with the reason (a
// decoder file that is missing, or a call it lacks). An encoder library that
// is missing or lacks a call leaves only the encoder's calls out, and
// `error` says why: a machine with the decoder alone still shows the
// partners' video. The libraries stay loaded.
std::optional<TheoraCalls> LoadTheoraCalls(const char* decoderFile, const char* encoderFile,
                                           std::string* error);

// The system's Theora libraries, loaded once; null when the decoder cannot
// be, which is logged once at the error level with the reason. Without the
// encoder the calls decode only, which is logged once at the warning level.
const TheoraCalls* SystemTheoraCalls();

}  // namespace klmultimedia
