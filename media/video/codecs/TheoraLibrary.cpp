#include "media/video/codecs/TheoraLibrary.h"

#include <dlfcn.h>

#include <mutex>

#include "core/logging/Logging.h"
#include "core/text/TextConversion.h"

namespace klmultimedia
{

namespace
{

constexpr const char* kDecoderFile = "libtheoradec.so.1";
constexpr const char* kEncoderFile = "libtheoraenc.so.1";
// The version the first interface's calls carry in both libraries.
constexpr const char* kCallsVersion = "libtheora.so.1.0";

void* OpenLibrary(const char* file, int visibility, std::string* error)
{
    void* library = ::dlopen(file, RTLD_NOW | visibility);
    if (!library && error)
    {
        const char* reason = ::dlerror();
        *error = reason ? reason : std::string(file) + ": cannot be loaded";
    }
    return library;
}

template <typename Call>
bool Resolve(void* library, const char* file, const char* name, Call& call, std::string* error)
{
    void* address = ::dlvsym(library, name, kCallsVersion);
    call = reinterpret_cast<Call>(address);
    if (!call && error)
    {
        *error = std::string(file) + " has no " + name;
    }
    return call != nullptr;
}

}  // namespace

std::optional<TheoraCalls> LoadTheoraCalls(const char* decoderFile, const char* encoderFile,
                                           std::string* error)
{
    // Both stay loaded whatever comes of them: a library's initialisers may
    // have run, and unloading it buys nothing. The encoder library takes
    // its decoder's calls from the one loaded before it without naming it
    // as needed, so the decoder's are made visible to it.
    void* decoder = OpenLibrary(decoderFile, RTLD_GLOBAL, error);
    if (!decoder)
    {
        return std::nullopt;
    }
    TheoraCalls calls;
    const bool decodes =
        Resolve(decoder, decoderFile, "theora_info_init", calls.infoInit, error) &&
        Resolve(decoder, decoderFile, "theora_info_clear", calls.infoClear, error) &&
        Resolve(decoder, decoderFile, "theora_comment_init", calls.commentInit, error) &&
        Resolve(decoder, decoderFile, "theora_comment_clear", calls.commentClear, error) &&
        Resolve(decoder, decoderFile, "theora_clear", calls.clear, error) &&
        Resolve(decoder, decoderFile, "theora_packet_iskeyframe", calls.packetIsKeyframe, error) &&
        Resolve(decoder, decoderFile, "theora_decode_header", calls.decodeHeader, error) &&
        Resolve(decoder, decoderFile, "theora_decode_init", calls.decodeInit, error) &&
        Resolve(decoder, decoderFile, "theora_decode_packetin", calls.decodePacketIn, error) &&
        Resolve(decoder, decoderFile, "theora_decode_YUVout", calls.decodeYUVOut, error);
    void* encoder = decodes ? OpenLibrary(encoderFile, RTLD_LOCAL, error) : nullptr;
    const bool encodes =
        encoder && Resolve(encoder, encoderFile, "theora_encode_init", calls.encodeInit, error) &&
        Resolve(encoder, encoderFile, "theora_encode_header", calls.encodeHeader, error) &&
        Resolve(encoder, encoderFile, "theora_encode_comment", calls.encodeComment, error) &&
        Resolve(encoder, encoderFile, "theora_encode_tables", calls.encodeTables, error) &&
        Resolve(encoder, encoderFile, "theora_encode_YUVin", calls.encodeYUVIn, error) &&
        Resolve(encoder, encoderFile, "theora_encode_packetout", calls.encodePacketOut, error);
    if (!encodes)
    {
        return std::nullopt;
    }
    return calls;
}

const TheoraCalls* SystemTheoraCalls()
{
    static std::once_flag once;
    static std::optional<TheoraCalls> calls;
    std::call_once(once,
                   []
                   {
                       std::string error;
                       calls = LoadTheoraCalls(kDecoderFile, kEncoderFile, &error);
                       if (!calls)
                       {
                           klhelper::Log(klhelper::LogFormat(L"VideoCodec: the Theora libraries "
                                                             L"cannot be used, no Theora video: "
                                                             L"%1%") %
                                             klhelper::Utf8ToWString(error),
                                         klhelper::LogLevelError);
                       }
                   });
    return calls ? &*calls : nullptr;
}

}  // namespace klmultimedia
