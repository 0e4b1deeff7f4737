#include "media/video/codecs/TheoraLibrary.h"

#include <gtest/gtest.h>

#include <string>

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

// Libraries that are missing or lack the calls give none, with a reason
// that names what is wrong.
TEST(TheoraLibraryTest, MissingLibrariesOrCallsGiveNoneAndSayWhy)
{
    struct Case
    {
        const char* name;
        const char* decoder;
        const char* encoder;
        const char* reason;
    };
    const Case cases[] = {
        {"no decoder library", "libkl-no-such-theoradec.so.1", "libtheoraenc.so.1",
         "libkl-no-such-theoradec.so.1"},
        {"no encoder library", "libtheoradec.so.1", "libkl-no-such-theoraenc.so.1",
         "libkl-no-such-theoraenc.so.1"},
        {"a library without the decoder's calls", "libc.so.6", "libtheoraenc.so.1",
         "libc.so.6 has no theora_info_init"},
        {"the decoder in place of the encoder", "libtheoradec.so.1", "libtheoradec.so.1",
         "libtheoradec.so.1 has no theora_encode_init"},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        std::string error;
        EXPECT_FALSE(LoadTheoraCalls(test.decoder, test.encoder, &error).has_value());
        EXPECT_NE(std::string::npos, error.find(test.reason)) << error;
    }
    std::string error;
    const auto calls = LoadTheoraCalls("libtheoradec.so.1", "libtheoraenc.so.1", &error);
    ASSERT_TRUE(calls.has_value()) << error;
    EXPECT_TRUE(EveryCallResolved(*calls));
}

}  // namespace
