/*
 * Loads the two Theora libraries at run time and hands out their calls as function pointers.
 * LoadTheoraCalls resolves the decoder's calls first, then the encoder's; a decoder failure gives
 * no result, an encoder failure a result that only decodes. SystemTheoraCalls runs this once for
 * the process, logs what failed and keeps the outcome, good or bad, for later callers.
 */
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

// RTLD_NOW binds the library's function references at load, so an unresolved one makes dlopen fail
// here with a reason rather than stop the process at a later call. `error` may be null and is
// written only on failure.
void* OpenLibrary(const char* file, int visibility, std::string* error)
{
    void* library = ::dlopen(file, RTLD_NOW | visibility);
    if (!library && error)
    {
        // dlerror hands out a message once and then null, so it is read a single time into a
        // local.
        const char* reason = ::dlerror();
        *error = reason ? reason : std::string(file) + ": cannot be loaded";
    }
    return library;
}

// Looks up one call and stores it in `call`, null when the lookup fails. The type comes from the
// field alone, so the name passed must be that of the function the field was declared from.
template <typename Call>
bool Resolve(void* library, const char* file, const char* name, Call& call, std::string* error)
{
    // A library that exports the call only under another symbol version counts as lacking it.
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
    // The chain stops at the first failure, so `error` names the first call that is missing.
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
    if (!decodes)
    {
        return std::nullopt;
    }
    // Resolved apart and taken all or none: an encoder half resolved is no
    // encoder.
    TheoraCalls encoding;
    void* encoder = OpenLibrary(encoderFile, RTLD_LOCAL, error);
    const bool encodes =
        encoder &&
        Resolve(encoder, encoderFile, "theora_encode_init", encoding.encodeInit, error) &&
        Resolve(encoder, encoderFile, "theora_encode_header", encoding.encodeHeader, error) &&
        Resolve(encoder, encoderFile, "theora_encode_comment", encoding.encodeComment, error) &&
        Resolve(encoder, encoderFile, "theora_encode_tables", encoding.encodeTables, error) &&
        Resolve(encoder, encoderFile, "theora_encode_YUVin", encoding.encodeYUVIn, error) &&
        Resolve(encoder, encoderFile, "theora_encode_packetout", encoding.encodePacketOut, error);
    // CanEncode looks at encodePacketOut alone; copying the six pointers together is what lets
    // that one test stand for all of them.
    if (encodes)
    {
        calls.encodeInit = encoding.encodeInit;
        calls.encodeHeader = encoding.encodeHeader;
        calls.encodeComment = encoding.encodeComment;
        calls.encodeTables = encoding.encodeTables;
        calls.encodeYUVIn = encoding.encodeYUVIn;
        calls.encodePacketOut = encoding.encodePacketOut;
    }
    return calls;
}

const TheoraCalls* SystemTheoraCalls()
{
    static std::once_flag once;
    static std::optional<TheoraCalls> calls;
    // Threads that arrive during the first load wait here until `calls` is set. A failed load is
    // not tried again.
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
                       else if (!calls->CanEncode())
                       {
                           // `error` holds an encoder reason here, as the decoder's steps have all
                           // succeeded.
                           klhelper::Log(klhelper::LogFormat(L"VideoCodec: the Theora encoder "
                                                             L"cannot be used, no own camera "
                                                             L"video is sent: %1%") %
                                             klhelper::Utf8ToWString(error),
                                         klhelper::LogLevelWarning);
                       }
                   });
    // Points into the static optional, which is not changed after the first load, so callers may
    // keep the pointer.
    return calls ? &*calls : nullptr;
}

}  // namespace klmultimedia
