#include "network/master/UdpConnectivity.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/master/MasterResponse.h"

namespace klnetwork
{
namespace
{

std::wstring ColonPieces(const std::wstring& first, int count)
{
    std::wstring text = first;
    for (int i = 1; i < count; ++i)
    {
        text += L":" + std::to_wstring(1000 + i);
    }
    return text;
}

TEST(UdpConnectivityTest, Answers)
{
    using Ports = std::vector<std::uint16_t>;
    struct Row
    {
        const char* name;
        int code;
        std::wstring text;
        bool undetermined;
        std::string address;
        int init1, init2, initPort, secondPort;
        // Entries 1.. given; the rest must be 0.
        Ports ports;
    };
    Ports nineteen;
    for (int i = 1; i < 20; ++i)
    {
        nineteen.push_back(static_cast<std::uint16_t>(1000 + i));
    }
    const std::vector<Row> rows = {
        {"address and one port", 0, L"1.2.3.4:5000", false, "1.2.3.4", 0, 0, 0, 0, {5000}},
        {"all parts",
         0,
         L"1.2.3.4:5000:5001+258:7:40000+41000",
         false,
         "1.2.3.4",
         2,
         7,
         40000,
         41000,
         {5000, 5001}},
        {"25 pieces fill entries 1 to 19", 0, ColonPieces(L"h", 25), false, "h", 0, 0, 0, 0,
         nineteen},
        {"part 2 with two pieces fails as a whole", 0, L"h:1+5:6", false, "h", 0, 6, 0, 0, {1}},
        {"part 2 not a number", 0, L"h:1+x:6:7", false, "h", 0, 6, 7, 0, {1}},
        {"part 3 not a number", 0, L"h:1+1:2:3+z", false, "h", 1, 2, 3, 0, {1}},
        {"a port piece not a number stays 0", 0, L"h:x:70000:9", false, "h", 0, 0, 0, 0, {0, 0, 9}},
        {"empty pieces", 0, L"h::+::", false, "h", 0, 0, 0, 0, {}},
        {"UNKNOWN", 0, L"UNKNOWN", true, "", 0, 0, 0, 0, {}},
        {"address only", 0, L"1.2.3.4+1:2:3", true, "", 0, 0, 0, 0, {}},
        {"empty", 0, L"", true, "", 0, 0, 0, 0, {}},
        {"failed connection", 10, L"1.2.3.4:5000", true, "", 0, 0, 0, 0, {}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        klhelper::MasterResponse answer;
        answer.SetCode(row.code);
        answer.SetText(row.text);
        const kludp::UdpConnectivity record = ParseUdpConnectivity(answer);
        EXPECT_EQ(record.undetermined, row.undetermined);
        EXPECT_EQ(record.address, row.address);
        EXPECT_EQ(record.initValue1, row.init1);
        EXPECT_EQ(record.initValue2, row.init2);
        EXPECT_EQ(record.initPort, row.initPort);
        EXPECT_EQ(record.secondPort, row.secondPort);
        EXPECT_EQ(record.ports[0], 0);
        for (std::size_t i = 1; i < record.ports.size(); ++i)
        {
            EXPECT_EQ(record.ports[i], i <= row.ports.size() ? row.ports[i - 1] : 0) << i;
        }
    }
}

}  // namespace
}  // namespace klnetwork
