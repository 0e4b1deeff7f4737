#include "media/video/codecs/TheoraLibrary.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/wire/BCommand.h"
#include "media/video/VideoFormat.h"
#include "media/video/codecs/IVideoCodec.h"
#include "media/video/codecs/TheoraInitCommand.h"
#include "tests/support/media/Yv12Format.h"

namespace
{

using klmultimedia::LoadTheoraCalls;
using klmultimedia::TheoraCalls;

bool EveryCallResolved(const TheoraCalls& calls)
{
    return calls.infoInit && calls.infoClear && calls.commentInit && calls.commentClear &&
           calls.clear && calls.packetIsKeyframe && calls.decodeHeader && calls.decodeInit &&
           calls.decodePacketIn && calls.decodeYUVOut && calls.encodeInit && calls.encodeHeader &&
           calls.encodeComment && calls.encodeTables && calls.encodeYUVIn && calls.encodePacketOut;
}

// The system's libraries give every call the codec makes (the codec's own
// tests then encode and decode through them).
TEST(TheoraLibraryTest, TheSystemLibrariesGiveEveryCall)
{
    const TheoraCalls* calls = klmultimedia::SystemTheoraCalls();
    ASSERT_NE(nullptr, calls);
    EXPECT_TRUE(EveryCallResolved(*calls));
    EXPECT_EQ(calls, klmultimedia::SystemTheoraCalls());
}

bool EveryDecoderCallResolved(const TheoraCalls& calls)
{
    return calls.infoInit && calls.infoClear && calls.commentInit && calls.commentClear &&
           calls.clear && calls.packetIsKeyframe && calls.decodeHeader && calls.decodeInit &&
           calls.decodePacketIn && calls.decodeYUVOut;
}

bool NoEncoderCall(const TheoraCalls& calls)
{
    return !calls.encodeInit && !calls.encodeHeader && !calls.encodeComment &&
           !calls.encodeTables && !calls.encodeYUVIn && !calls.encodePacketOut;
}

// A decoder library that is missing or lacks the calls gives none; an
// encoder library that is missing or lacks them leaves the decoder's calls,
// so that the partners' video still shows. Either way the reason names what
// is wrong.
TEST(TheoraLibraryTest, MissingLibrariesOrCallsSayWhyAndOnlyTheDecoderIsNeeded)
{
    struct Case
    {
        const char* name;
        const char* decoder;
        const char* encoder;
        bool decodes;
        const char* reason;
    };
    const Case cases[] = {
        {"no decoder library", "libkl-no-such-theoradec.so.1", "libtheoraenc.so.1", false,
         "libkl-no-such-theoradec.so.1"},
        {"a library without the decoder's calls", "libc.so.6", "libtheoraenc.so.1", false,
         "libc.so.6 has no theora_info_init"},
        {"no encoder library", "libtheoradec.so.1", "libkl-no-such-theoraenc.so.1", true,
         "libkl-no-such-theoraenc.so.1"},
        {"the decoder in place of the encoder", "libtheoradec.so.1", "libtheoradec.so.1", true,
         "libtheoradec.so.1 has no theora_encode_init"},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        std::string error;
        const auto calls = LoadTheoraCalls(test.decoder, test.encoder, &error);
        EXPECT_NE(std::string::npos, error.find(test.reason)) << error;
        ASSERT_EQ(test.decodes, calls.has_value());
        if (calls)
        {
            EXPECT_TRUE(EveryDecoderCallResolved(*calls));
            EXPECT_TRUE(NoEncoderCall(*calls));
            EXPECT_FALSE(calls->CanEncode());
        }
    }
    std::string error;
    const auto calls = LoadTheoraCalls("libtheoradec.so.1", "libtheoraenc.so.1", &error);
    ASSERT_TRUE(calls.has_value()) << error;
    EXPECT_TRUE(EveryCallResolved(*calls));
    EXPECT_TRUE(calls->CanEncode());
}

// The calls of the decoder library alone set a decoder up from the headers
// of a stream that libtheora's encoder wrote.
TEST(TheoraLibraryTest, TheDecoderLibraryAloneTakesARealStreamsHeaders)
{
    klmultimedia::VideoFormat format = kltest::Yv12Format(64, 48);
    std::shared_ptr<klmultimedia::IVideoCodec> encoder;
    std::shared_ptr<klhelper::BCommand> initCommand;
    klmultimedia::IVideoCodec::CreateEncoder(encoder, initCommand,
                                             klmultimedia::IVideoCodec::kCodecTypeTheora, format);
    ASSERT_TRUE(encoder && encoder->IsInitialised());
    const auto parameters = klmultimedia::TheoraInitParameters::Read(*initCommand);

    std::string error;
    const auto calls = LoadTheoraCalls("libtheoradec.so.1", "libkl-no-such-theoraenc.so.1", &error);
    ASSERT_TRUE(calls.has_value()) << error;
    theora_info info;
    theora_comment comment;
    calls->infoInit(&info);
    calls->commentInit(&comment);
    for (std::size_t index = 0; index < parameters.headers.size(); ++index)
    {
        ogg_packet packet{};
        packet.packet = parameters.headers[index].Data();
        packet.bytes = static_cast<long>(parameters.headers[index].Length());
        packet.b_o_s = index == 0 ? 1 : 0;
        packet.packetno = static_cast<ogg_int64_t>(index + 1);
        EXPECT_EQ(0, calls->decodeHeader(&info, &comment, &packet)) << "header " << index;
    }
    EXPECT_EQ(64u, info.width);
    EXPECT_EQ(48u, info.height);
    theora_state state;
    EXPECT_EQ(0, calls->decodeInit(&state, &info));
    calls->clear(&state);
    calls->commentClear(&comment);
    calls->infoClear(&info);
}

}  // namespace
