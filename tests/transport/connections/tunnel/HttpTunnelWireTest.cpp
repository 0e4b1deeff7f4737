#include <gtest/gtest.h>

#include "transport/connections/tunnel/HttpTunnelWire.h"

namespace klasiolib
{
namespace
{

TEST(HttpTunnelWireTest, NumbersAreUnsigned32BitDecimalsWithAnOptionalSign)
{
    struct Case
    {
        const char* text;
        bool valid;
        std::uint32_t value;
    };
    const Case cases[] = {
        {"0", true, 0},           {"10000001", true, 10000001},
        {"+7", true, 7},          {"-1", true, 4294967295u},
        {"-4294967295", true, 1}, {"4294967295", true, 4294967295u},
        {"00000042", true, 42},   {"4294967296", false, 0},
        {"", false, 0},           {"-", false, 0},
        {"+-1", false, 0},        {" 5", false, 0},
        {"5 ", false, 0},         {"1x", false, 0},
        {"0x10", false, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        std::uint32_t value = 12345;
        EXPECT_EQ(c.valid, ParseTunnelNumber(c.text, value));
        if (c.valid)
        {
            EXPECT_EQ(c.value, value);
        }
    }
}

TEST(HttpTunnelWireTest, RequestTargetsAreReadAsTheWireSays)
{
    struct Case
    {
        const char* what;
        std::string uri;
        bool valid;
        HttpPathKind path;
        std::uint32_t session, packet, client;
        bool fast;
        std::string data;
    };
    const Case cases[] = {
        {"plain downstream", "/din.aspx?s=10000005&p=10000002&id=77&client=QuorLix", true,
         HttpPathKind::Din, 10000005, 10000002, 77, false, ""},
        {"a directory in front", "/a/b/dout.aspx?s=1&p=2", true, HttpPathKind::Dout, 1, 2, 0, false,
         ""},
        {"escaped separators", "/din.aspx%3Fs%3D3%26p%3D4", true, HttpPathKind::Din, 3, 4, 0, false,
         ""},
        {"lower-case escapes are not decoded", "/din.aspx?s%3d3&p%3d4", false, HttpPathKind::Din, 0,
         0, 0, false, ""},
        {"a run of separators is one", "/din.aspx?s=3&&&p=4", true, HttpPathKind::Din, 3, 4, 0,
         false, ""},
        {"a trailing separator is an unknown empty piece", "/din.aspx?s=3&p=4&", true,
         HttpPathKind::Din, 3, 4, 0, false, ""},
        {"fast and ignored pieces", "/din.aspx?s=0&m=fast&rnd=1&retry=2&vm=3&p=9&x=y", true,
         HttpPathKind::Din, 0, 9, 0, true, ""},
        {"a negative session", "/din.aspx?s=-1&p=1", true, HttpPathKind::Din, 4294967295u, 1, 0,
         false, ""},
        {"data on the upstream path", "/dout.aspx?s=1&p=2&data=QUJD", true, HttpPathKind::Dout, 1,
         2, 0, false, "ABC"},
        {"data skips bytes outside the alphabet", "/dout.aspx?s=1&p=2&data=QU*JD==zz", true,
         HttpPathKind::Dout, 1, 2, 0, false, "ABC"},
        {"data on the downstream path", "/din.aspx?s=1&p=2&data=QUJD", false, HttpPathKind::Din, 1,
         2, 0, false, ""},
        {"no parameters", "/din.aspx", false, HttpPathKind::Din, 0, 0, 0, false, ""},
        {"packet missing", "/din.aspx?s=1", false, HttpPathKind::Din, 1, 0, 0, false, ""},
        {"two sessions", "/din.aspx?s=1&s=2&p=3", false, HttpPathKind::Din, 1, 0, 0, false, ""},
        {"two packets", "/din.aspx?s=1&p=2&p=3", false, HttpPathKind::Din, 1, 2, 0, false, ""},
        {"session not a number", "/din.aspx?s=1a&p=2", false, HttpPathKind::Din, 0, 0, 0, false,
         ""},
        {"client ID not a number", "/din.aspx?s=1&p=2&id=x", false, HttpPathKind::Din, 1, 2, 0,
         false, ""},
        {"robots", "/robots.txt?s=zz", true, HttpPathKind::Robots, 0, 0, 0, false, ""},
        {"self-test", "/selftest", true, HttpPathKind::SelfTest, 0, 0, 0, false, ""},
        {"favicon", "/favicon.ico", true, HttpPathKind::Favicon, 0, 0, 0, false, ""},
        {"cross-domain", "/crossdomain.xml", true, HttpPathKind::CrossDomain, 0, 0, 0, false, ""},
        {"matched by ending only", "/robots.txt.bak", false, HttpPathKind::None, 0, 0, 0, false,
         ""},
        {"case matters", "/DIN.aspx?s=1&p=1", false, HttpPathKind::None, 0, 0, 0, false, ""},
        // Without "?", only the first 64 characters are the path and the
        // parameters start at the 66th.
        {"a long URI without question mark", "/" + std::string(54, 'a') + "/din.aspx" + "_s=5&p=6",
         true, HttpPathKind::Din, 5, 6, 0, false, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        TunnelRequestTarget target;
        EXPECT_EQ(c.valid, ParseTunnelUri(NormaliseTunnelUri(c.uri), target));
        EXPECT_EQ(c.path, target.path);
        if (c.valid)
        {
            EXPECT_EQ(c.session, target.sessionID);
            EXPECT_EQ(c.packet, target.packetID);
            EXPECT_EQ(c.client, target.clientID);
            EXPECT_EQ(c.fast, target.fast);
            EXPECT_EQ(c.data, target.data);
        }
    }
}

TEST(HttpTunnelWireTest, SessionHeadersAreReadWholeOrNotAtAll)
{
    const auto bytes = [](const std::string& text)
    { return reinterpret_cast<const std::uint8_t*>(text.data()); };
    struct Case
    {
        const char* what;
        std::string header;
        bool normal;
        bool fastPrefix;
        std::uint32_t session;
    };
    const std::string magic = "\x17\x24";
    const Case cases[] = {
        {"normal", magic + "10000001", true, false, 10000001},
        {"normal with session 0", magic + "00000000", true, false, 0},
        {"normal, one short", magic + "1000000", false, false, 0},
        {"normal, one long", magic + "100000012", false, false, 0},
        {"normal, wrong magic",
         "\x24\x17"
         "10000001",
         false, false, 0},
        {"normal, not a number", magic + "1000 001", false, false, 0},
        {"fast", magic + "fast10000001", false, true, 10000001},
        {"fast with echo", magic + "fast10000001123", false, true, 10000001},
        {"fast, one short", magic + "fast1000000", false, false, 0},
        {"fast, wrong marker", magic + "Fast10000001", false, false, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::uint32_t session = 0;
        EXPECT_EQ(c.normal, ReadNormalSessionHeader(bytes(c.header), c.header.size(), session));
        EXPECT_EQ(c.fastPrefix, HasFastSessionHeaderPrefix(bytes(c.header), c.header.size()));
        if (c.normal)
        {
            EXPECT_EQ(c.session, session);
        }
        if (c.fastPrefix)
        {
            EXPECT_TRUE(ReadSessionNumber(bytes(c.header) + 6, session));
            EXPECT_EQ(c.session, session);
        }
    }
    EXPECT_EQ(magic + "fast10000001", NewSessionBody(true, 10000001));
    EXPECT_EQ(magic + "99999999", NewSessionBody(false, 99999999));
}

TEST(HttpTunnelWireTest, ClientUrlsNameTheSessionTheModeTheIDAndThePacket)
{
    EXPECT_EQ("http://127.0.0.1:8080/din.aspx?s=00000000&m=fast&id=5&client=QuorLix&p=10000001",
              BuildTunnelUrl("127.0.0.1:8080", false, 0, true, 5, 10000001));
    EXPECT_EQ("http://relay.example/dout.aspx?s=12345678&id=0&client=QuorLix&p=10000009",
              BuildTunnelUrl("relay.example", true, 12345678, false, 0, 10000009));
}

}  // namespace
}  // namespace klasiolib
