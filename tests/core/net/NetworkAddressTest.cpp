/*
 * Covers IPv4 text conversion, the private ranges, host and port splitting, and what the machine
 * reports about its own addresses and name. The pure text functions run from tables. The functions
 * that ask the system take an interface or host object, so the tests pass fakes with chosen
 * entries or a forced failure. Two tests also run against the real machine and compare with what
 * can be learned there independently.
 */
#include "core/net/NetworkAddress.h"

#include <gtest/gtest.h>

#include <fstream>
#include <locale>

#include "core/text/TextConversion.h"
#include "platform/machine/HostInfo.h"
#include "platform/machine/NetworkInterfaces.h"

namespace klhelper
{
namespace
{

using klplatform::AddressFamily;
using klplatform::InterfaceAddress;

constexpr std::uint32_t Address(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d)
{
    return (a << 24) | (b << 16) | (c << 8) | d;
}

TEST(NetworkAddressTest, StringToIPAcceptsOnlyFourDottedOctets)
{
    const struct
    {
        const wchar_t* text;
        std::uint32_t expected;
    } cases[] = {
        {L"1.2.3.4", Address(1, 2, 3, 4)},
        {L" 1 . 2\t.3 .\t4 ", Address(1, 2, 3, 4)},
        {L"001.002.003.004", Address(1, 2, 3, 4)},
        {L"255.255.255.255", Address(255, 255, 255, 255)},
        {L"192.168.0.1", Address(192, 168, 0, 1)},
        {L"0.0.0.0", 0},
        {L"1.2.3.0004", 0},
        {L"0001.2.3.4", 0},
        {L"1.2.3.256", 0},
        {L"256.1.1.1", 0},
        {L"1.2.3", 0},
        {L"1.2.3.4.5", 0},
        {L"1..3.4", 0},
        {L".1.2.3", 0},
        {L"1.2.3.", 0},
        {L"1.2.3.4.", 0},
        {L"1.2.3.a", 0},
        {L"1.2.3.4:80", 0},
        {L"-1.2.3.4", 0},
        {L"", 0},
        {L"   ", 0},
        {L"::1", 0},
        {L"::ffff:1.2.3.4", 0},
        {L"fe80::1", 0},
        {L"\u0661.2.3.4", 0},  // a non-ASCII digit
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.text)));
        EXPECT_EQ(StringToIP(c.text), c.expected);
    }
}

TEST(NetworkAddressTest, IPToStringWritesDottedDecimalAndRoundTrips)
{
    EXPECT_EQ(IPToString(Address(192, 168, 0, 1)), L"192.168.0.1");
    EXPECT_EQ(IPToString(0), L"0.0.0.0");
    EXPECT_EQ(IPToString(0xFFFFFFFFu), L"255.255.255.255");
    for (std::uint32_t address : {Address(1, 2, 3, 4), Address(10, 0, 200, 9), 0xDEADBEEFu})
    {
        EXPECT_EQ(StringToIP(IPToString(address)), address);
    }
}

TEST(NetworkAddressTest, PrivateTextPrefixes)
{
    const struct
    {
        const wchar_t* text;
        bool isPrivate;
    } cases[] = {
        {L"127.0.0.1", true},    {L"192.168.1.1", true},  {L"10.1.2.3", true},
        {L"169.254.0.5", true},  {L"172.16.0.1", true},   {L"172.31.255.255", true},
        {L"172.20.1.1", true},   {L"172.32.0.1", false},  {L"172.15.0.1", false},
        {L"172.160.0.1", false}, {L"110.0.0.1", false},   {L"100.64.0.1", false},
        {L"8.8.8.8", false},     {L"192.169.0.1", false}, {L"", false},
        {L"::1", false},         {L" 10.0.0.1", false},   {L"1.10.0.0", false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.text)));
        EXPECT_EQ(IsPrivateIP(std::wstring(c.text)), c.isPrivate);
    }
}

// The two overloads decide separately, one by characters and one by number, and must be changed
// together. Each first octet here is a private range's own or lies near one, and all 256 second
// octets are tried.
TEST(NetworkAddressTest, PrivateNumericRangesAgreeWithTextPrefixes)
{
    // Walk the edges and a sample of the inside of every range, plus neighbours.
    for (std::uint32_t first :
         {9u, 10u, 11u, 126u, 127u, 128u, 168u, 169u, 170u, 171u, 172u, 173u, 191u, 192u, 193u})
    {
        for (std::uint32_t second = 0; second <= 255; ++second)
        {
            for (std::uint32_t last : {0u, 1u, 255u})
            {
                const std::uint32_t address = Address(first, second, 77, last);
                SCOPED_TRACE(IPToString(address));
                EXPECT_EQ(IsPrivateIP(address), IsPrivateIP(IPToString(address)));
            }
        }
    }
    // Agreement alone would also hold if both overloads were wrong in the same way, so a few fixed
    // answers pin them down.
    EXPECT_TRUE(IsPrivateIP(Address(172, 16, 0, 0)));
    EXPECT_TRUE(IsPrivateIP(Address(172, 31, 255, 255)));
    EXPECT_FALSE(IsPrivateIP(Address(172, 32, 0, 0)));
    EXPECT_FALSE(IsPrivateIP(Address(100, 64, 0, 1)));
    EXPECT_FALSE(IsPrivateIP(std::uint32_t{0}));
}

// The global locale as given while it lives; the classic one afterwards.
class ScopedGlobalLocale
{
public:
    // std::locale::global returns the locale it replaces, so this one initialiser both installs
    // the new locale and keeps the old one for the destructor.
    explicit ScopedGlobalLocale(const std::locale& locale) : m_previous(std::locale::global(locale))
    {
    }
    ~ScopedGlobalLocale() { std::locale::global(m_previous); }
    // A copy would restore the old locale a second time, possibly in the middle of another
    // object's life.
    ScopedGlobalLocale(const ScopedGlobalLocale&) = delete;
    ScopedGlobalLocale& operator=(const ScopedGlobalLocale&) = delete;

private:
    const std::locale m_previous;
};

// Thousands grouped by ',' as in many user locales.
class GroupedThousands : public std::numpunct<wchar_t>
{
protected:
    // The string holds group sizes as character codes, so "\3" means groups of three and the digit
    // '3' would mean 51. The last size repeats, which writes 12345 as 12,345.
    std::string do_grouping() const override { return "\3"; }
    wchar_t do_thousands_sep() const override { return L','; }
};

// The host is what stands before the last colon even if the port is unusable, and the whole text
// if there is no colon. A port may carry one sign, and its magnitude must not exceed 65535. A
// minus then wraps modulo 65536: -1 gives 65535 and -65535 gives 1, while -65536 gives no port.
// Callers must tell a missing port from port 0, which is a valid result.
TEST(NetworkAddressTest, HostAndPortSplitAtTheLastColon)
{
    const struct
    {
        const wchar_t* text;
        const wchar_t* host;
        std::optional<std::uint16_t> port;
    } cases[] = {
        {L"example.org:80", L"example.org", 80},
        {L"example.org", L"example.org", std::nullopt},
        {L"[::1]:80", L"[::1]", 80},
        {L"[fe80::1%eth0]:5938", L"[fe80::1%eth0]", 5938},
        {L"host:", L"host", std::nullopt},
        {L"host:http", L"host", std::nullopt},
        {L"host:65535", L"host", 65535},
        {L"host:65536", L"host", std::nullopt},
        {L"host:0", L"host", 0},
        {L"host:+8080", L"host", 8080},
        {L"host:-1", L"host", 65535},
        {L"host: 80", L"host", std::nullopt},
        {L"host:80 ", L"host", std::nullopt},
        {L"host:0x50", L"host", std::nullopt},
        {L"host:99999999999999999999", L"host", std::nullopt},
        {L"host:-65535", L"host", 1},
        {L"host:-65536", L"host", std::nullopt},
        {L"host:-0", L"host", 0},
        {L"host:00080", L"host", 80},
        {L"host:0000000000000000000065535", L"host", 65535},
        {L"host:+", L"host", std::nullopt},
        {L"host:-", L"host", std::nullopt},
        {L"host:+-1", L"host", std::nullopt},
        {L"host:8080-", L"host", std::nullopt},
        // Non-digits among five or more digits once drove the conversion into
        // arithmetic beyond the range of int.
        {L":.15078", L"", std::nullopt},
        {L"host:1.2345", L"host", std::nullopt},
        {L"host:,12345", L"host", std::nullopt},
        {L"host: 12345", L"host", std::nullopt},
        {L"host:-.12345", L"host", std::nullopt},
        {L"host:\U0010FFFF12345", L"host", std::nullopt},
        {L"host:1,234", L"host", std::nullopt},
        {L"host:\u0661\u0662", L"host", std::nullopt},  // non-ASCII digits
        {L"host:\uFF18\uFF10", L"host", std::nullopt},  // full-width digits
        {L":443", L"", 443},
        {L"", L"", std::nullopt},
    };
    // The port is digits only, whatever the process's locale groups digits by.
    const std::locale locales[] = {std::locale::classic(),
                                   std::locale(std::locale::classic(), new GroupedThousands)};
    // Each locale owns the facet made with new for it and deletes it with the last reference. The
    // loop variable has to be a reference, because the trace below recognises the classic locale
    // by its address in the array.
    for (const std::locale& locale : locales)
    {
        // Lives for one pass, so the previous global locale is back before the next one is
        // installed and also after a failed check.
        ScopedGlobalLocale global(locale);
        SCOPED_TRACE(&locale == &locales[0] ? "classic locale" : "locale grouping thousands");
        for (const auto& c : cases)
        {
            SCOPED_TRACE(testing::PrintToString(std::wstring(c.text)));
            EXPECT_EQ(GetHostFromIP(c.text), c.host);
            EXPECT_EQ(GetPortFromIP(c.text), c.port);
        }
    }
}

class FakeInterfaces : public klplatform::NetworkInterfaces
{
public:
    // Hands out a copy of the entries. On failure the output is emptied and false returned, but
    // the entries themselves stay, so a test can switch fails on halfway through.
    bool ListAddresses(std::vector<InterfaceAddress>& out, int& errorNumber) const override
    {
        out = fails ? std::vector<InterfaceAddress>() : entries;
        errorNumber = fails ? 24 : 0;
        return !fails;
    }

    // The defaults describe the usual usable entry: up, not loopback, IPv4. Names count up from
    // if0 by the number of entries so far, so they differ as long as entries are added here.
    void Add(const std::string& address, bool up = true, bool loopback = false,
             AddressFamily family = AddressFamily::IPv4)
    {
        InterfaceAddress entry;
        entry.interfaceName = "if" + std::to_string(entries.size());
        entry.family = family;
        entry.up = up;
        entry.loopback = loopback;
        entry.address = address;
        entries.push_back(entry);
    }

    std::vector<InterfaceAddress> entries;
    bool fails = false;
};

// Five of the eight entries drop out: the flagged loopback, the one that is down, the IPv4 entry
// without text and the two of other families. The rest keep their order, which matters because
// GetLocalIP takes the first usable one.
TEST(NetworkAddressTest, LocalAddressesAreUpNonLoopbackIPv4InSystemOrder)
{
    FakeInterfaces interfaces;
    interfaces.Add("127.0.0.1", true, true);
    interfaces.Add("192.168.1.20");
    interfaces.Add("", true, false, AddressFamily::IPv6);
    interfaces.Add("10.0.0.5", false);  // down
    interfaces.Add("");                 // conversion failed
    interfaces.Add("", true, false, AddressFamily::Other);
    interfaces.Add("172.16.4.4");
    interfaces.Add("8.8.4.4");

    EXPECT_EQ(LocalIPVector(interfaces),
              (std::vector<std::wstring>{L"192.168.1.20", L"172.16.4.4", L"8.8.4.4"}));
    // A limit of 0 means no limit, and a limit above the number of addresses, such as 5 for three,
    // simply gives them all.
    EXPECT_EQ(GetLocalIPList(0, interfaces), L"192.168.1.20,172.16.4.4,8.8.4.4");
    EXPECT_EQ(GetLocalIPList(1, interfaces), L"192.168.1.20");
    EXPECT_EQ(GetLocalIPList(2, interfaces), L"192.168.1.20,172.16.4.4");
    EXPECT_EQ(GetLocalIPList(3, interfaces), L"192.168.1.20,172.16.4.4,8.8.4.4");
    EXPECT_EQ(GetLocalIPList(5, interfaces), L"192.168.1.20,172.16.4.4,8.8.4.4");
    EXPECT_EQ(GetLocalIP(interfaces), Address(192, 168, 1, 20));
}

// A partner address that leads back to this machine: loopback and the
// unspecified address whatever the interfaces say, an interface's IPv4 or
// IPv6 address (in any of its spellings) whether it is up or not; IDs,
// names, zoned addresses and other machines are no own address.
TEST(NetworkAddressTest, OwnAddressesAreLoopbackUnspecifiedAndTheInterfaces)
{
    FakeInterfaces interfaces;
    interfaces.Add("127.0.0.1", true, true);
    interfaces.Add("10.77.0.2");
    interfaces.Add("192.168.7.9", false);
    // An entry without text must not make empty partner text an own address; the last row of the
    // table checks that.
    interfaces.Add("", true, false, AddressFamily::IPv6);
    interfaces.Add("2001:db8:77::2", true, false, AddressFamily::IPv6);
    interfaces.Add("fe80::fc:ff:fe00:2", true, false, AddressFamily::IPv6);
    // Text of the other family never matches.
    interfaces.Add("10.1.2.3", true, false, AddressFamily::IPv6);
    const struct
    {
        const wchar_t* text;
        bool own;
    } cases[] = {
        {L"10.77.0.2", true},
        {L" 10.77.0.2\t", true},
        {L"192.168.7.9", true},
        {L"127.0.0.1", true},
        {L"127.200.3.4", true},
        {L"0.0.0.0", true},
        {L"::1", true},
        {L"::", true},
        {L"::ffff:10.77.0.2", true},
        {L"::ffff:127.0.0.1", true},
        {L"10.77.0.1", false},
        {L"10.77.0.20", false},
        {L"::ffff:10.77.0.1", false},
        {L"fe80::1", false},
        {L"2001:db8:77::2", true},
        {L"2001:DB8:77:0:0:0:0:2", true},
        {L"fe80::fc:ff:fe00:2", true},
        {L"fe80::fc:ff:fe00:2%eth0", false},
        {L"2001:db8:77::3", false},
        {L"10.1.2.3", false},
        {L"128.0.0.1", false},
        {L"1000001", false},
        {L"123 456 789", false},
        {L"localhost", false},
        {L"10.77.0.2:5938", false},
        {L"", false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(klhelper::WStringToUtf8(c.text));
        EXPECT_EQ(klhelper::IsOwnAddress(c.text, interfaces), c.own);
    }
    // Without the interface list only what leads back on any machine.
    interfaces.fails = true;
    // Both addresses are still among the fake's entries and matched above, so the change comes
    // from the failed listing alone.
    EXPECT_FALSE(klhelper::IsOwnAddress(L"10.77.0.2", interfaces));
    EXPECT_FALSE(klhelper::IsOwnAddress(L"2001:db8:77::2", interfaces));
    EXPECT_TRUE(klhelper::IsOwnAddress(L"::1", interfaces));
    EXPECT_TRUE(klhelper::IsOwnAddress(L"127.0.0.1", interfaces));
}

TEST(NetworkAddressTest, LocalIPSkipsLoopbackRangeButFallsBackToTheLastOne)
{
    FakeInterfaces interfaces;
    // Not flagged loopback, yet in 127/8 (for example an alias on another interface).
    interfaces.Add("127.0.1.1");
    interfaces.Add("10.1.1.1");
    // The 127/8 address comes first but is passed over, since another usable address follows.
    EXPECT_EQ(GetLocalIP(interfaces), Address(10, 1, 1, 1));

    FakeInterfaces onlyLoopbackRange;
    onlyLoopbackRange.Add("127.0.1.1");
    onlyLoopbackRange.Add("127.0.2.2");
    EXPECT_EQ(GetLocalIP(onlyLoopbackRange), Address(127, 0, 2, 2));

    FakeInterfaces none;
    none.Add("127.0.0.1", true, true);
    EXPECT_EQ(GetLocalIP(none), 0u);
    EXPECT_EQ(GetLocalIPList(0, none), L"");
}

TEST(NetworkAddressTest, UnreadableInterfaceListGivesEmptyResults)
{
    FakeInterfaces interfaces;
    // A usable address is present, so the empty results below can only stem from the failure.
    interfaces.Add("192.168.1.20");
    interfaces.fails = true;
    EXPECT_TRUE(LocalIPVector(interfaces).empty());
    EXPECT_EQ(GetLocalIPList(0, interfaces), L"");
    EXPECT_EQ(GetLocalIP(interfaces), 0u);
}

// Holds on any machine, because the expected list is built from LocalIPVector itself. Without a
// network both sides are empty and the loop checks nothing.
TEST(NetworkAddressTest, RealLocalAddressesAreDottedIPv4)
{
    const std::vector<std::wstring> addresses = LocalIPVector();
    std::wstring joined;
    for (const std::wstring& address : addresses)
    {
        EXPECT_NE(StringToIP(address), 0u) << testing::PrintToString(address);
        joined += (joined.empty() ? L"" : L",") + address;
    }
    EXPECT_EQ(GetLocalIPList(0), joined);
}

class FakeHost : public klplatform::HostInfo
{
public:
    // An absent name stands for a failed read, which is different from a host whose name is empty.
    explicit FakeHost(std::optional<std::string> hostName) : m_name(std::move(hostName)) {}
    bool ReadHostName(std::string& name) const override
    {
        name = m_name.value_or("");
        return m_name.has_value();
    }

private:
    std::optional<std::string> m_name;
};

TEST(NetworkAddressTest, HostNameIsConvertedFromUtf8AndEmptyOnFailure)
{
    // The bytes C3 A9 are UTF-8 for U+00E9. The hex escape ends at the 't', as a hex digit there
    // would be taken into it.
    EXPECT_EQ(GetHostName(FakeHost(std::string("h\xc3\xa9te"))), L"h\u00e9te");
    EXPECT_EQ(GetHostName(FakeHost(std::nullopt)), L"");

    std::ifstream kernelName("/proc/sys/kernel/hostname");
    std::string expected;
    // The file belongs to Linux's /proc. Skipping comes after the fake hosts have been checked, so
    // those checks run everywhere.
    if (!std::getline(kernelName, expected))
    {
        GTEST_SKIP() << "/proc/sys/kernel/hostname is not readable";
    }
    // Widens byte by byte, which matches the UTF-8 conversion as long as the machine's name is
    // plain ASCII.
    EXPECT_EQ(GetHostName(), std::wstring(expected.begin(), expected.end()));
}

}  // namespace
}  // namespace klhelper
