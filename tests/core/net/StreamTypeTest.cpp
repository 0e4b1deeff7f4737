/*
 * Checks the printable names of stream types, with and without the "StreamType_" prefix, and the
 * "?" for numbers that have no name.
 */
#include "core/net/StreamType.h"

#include <gtest/gtest.h>

namespace klhelper
{
namespace
{

TEST(StreamTypeTest, Names)
{
    struct Case
    {
        std::uint32_t type;
        bool prefix;
        const wchar_t* name;
    };
    // The VoIP names already contain the prefix, so asking for it doubles it. The rows fix that
    // text as it is, and "?" gets the prefix too.
    const Case cases[] = {
        {StreamType_Unknown, false, L"Unknown"},
        {StreamType_Screen, true, L"StreamType_Screen"},
        {StreamType_RS_Logs, false, L"RS_Logs"},
        {StreamType_Clipboard, false, L"Clipboard"},
        {StreamType_VoIP_Control, false, L"StreamType_VoIP_Control"},
        {StreamType_VoIP_Control, true, L"StreamType_StreamType_VoIP_Control"},
        {StreamType_VoIP_Data, false, L"StreamType_VoIP_Data"},
        {27, false, L"?"},
        {27, true, L"StreamType_?"},
        {0xFFFFFFFFu, false, L"?"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(StreamTypeToString(c.type, c.prefix), c.name);
    }
}

}  // namespace
}  // namespace klhelper
