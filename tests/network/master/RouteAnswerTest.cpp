// Reading the answers of the route family, the unreachable-router report and
// the key requests.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/master/MasterResponse.h"
#include "network/master/CMasterConnectorAsio.h"

namespace klnetwork
{
namespace routeanswertest
{
using Asio = CMasterConnectorAsio;

klhelper::MasterResponse Response(int code, const std::wstring& text,
                                  const std::vector<std::uint8_t>& binary = {})
{
    klhelper::MasterResponse answer;
    answer.SetCode(code);
    answer.SetText(text);
    answer.SetData(binary.data(), static_cast<std::uint32_t>(binary.size()));
    return answer;
}

const std::vector<std::uint8_t> kBinary = {0x40, 0, 0x26, 1};

TEST(RouteAnswerTest, RouteAnswers)
{
    struct Row
    {
        const char* name;
        int code;
        std::wstring text;
        std::vector<std::uint8_t> binary;
        Asio::RequestRouteResponse expected;
    };
    Asio::RequestRouteResponse full;
    full.result = 1;
    full.router = L"r1.example:5938";
    full.value2 = 2;
    full.value3 = -3;
    full.value4 = 4;
    full.value5 = 5;
    full.value6 = 12;  // 123456 / 10000
    full.text7 = L"seven_7";
    full.flag8 = true;
    full.value9 = 44;  // the low byte of 300
    full.value10 = 10;
    full.value11 = 11;
    full.text12 = L"twelve";
    full.value13 = 13;
    full.value14 = 14;
    full.binaryLength = 4;
    full.binary = std::make_shared<std::vector<std::uint8_t>>(kBinary);
    Asio::RequestRouteResponse withoutValue5 = full;
    withoutValue5.value5 = 0;
    withoutValue5.binaryLength = 0;
    withoutValue5.binary = nullptr;
    Asio::RequestRouteResponse routerOnly;
    routerOnly.result = 1;
    routerOnly.router = L"whole router";
    Asio::RequestRouteResponse noRoute;
    noRoute.result = 2;
    noRoute.noRouteReason = L"partner_offline";
    Asio::RequestRouteResponse failed;
    failed.result = 3;

    const std::wstring fields = L"_2_-3_4_5_123456_seven@-@7_1_300_10_11_twelve_13_14";
    const std::vector<Row> rows = {
        {"every member", 0, L"CONNECT@r1.example:5938" + fields, kBinary, full},
        {"value 5 of 0 carries no binary part", 0,
         L"CONNECT@r1.example:5938_2_-3_4_0_123456_seven@-@7_1_300_10_11_twelve_13_14", kBinary,
         withoutValue5},
        {"a router without fields", 0, L"CONNECT@whole router", {}, routerOnly},
        {"no route", 0, L"NOROUTE_partner_offline", kBinary, noRoute},
        {"an unexpected answer", 0, L"MAINTENANCE", {}, failed},
        {"a failed connection", 14, L"CONNECT@r1" + fields, {}, failed},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        klhelper::MasterResponse answer = Response(row.code, row.text, row.binary);
        const Asio::RequestRouteResponse r = Asio::HandleMasterResponseRequestRoute(answer);
        const Asio::RequestRouteResponse& e = row.expected;
        EXPECT_EQ(e.result, r.result);
        EXPECT_EQ(e.router, r.router);
        EXPECT_EQ(e.noRouteReason, r.noRouteReason);
        EXPECT_EQ(std::vector<int>({e.value2, e.value3, e.value4, e.value5, e.value6, e.value9,
                                    e.value10, e.value11, e.value13, e.value14}),
                  std::vector<int>({r.value2, r.value3, r.value4, r.value5, r.value6, r.value9,
                                    r.value10, r.value11, r.value13, r.value14}));
        EXPECT_EQ(e.text7, r.text7);
        EXPECT_EQ(e.flag8, r.flag8);
        EXPECT_EQ(e.text12, r.text12);
        EXPECT_EQ(e.binaryLength, r.binaryLength);
        EXPECT_EQ(e.binary != nullptr, r.binary != nullptr);
        if (e.binary && r.binary)
        {
            EXPECT_EQ(*e.binary, *r.binary);
        }
    }
}

TEST(RouteAnswerTest, InstantSupportFillsTheRestOnlyWhenTheRequestAskedForIt)
{
    klhelper::BCommand carried(7, 3, nullptr);
    carried.AddParamUInt(1, 4711);
    const klhelper::ByteArrayTuple serialised = carried.Serialize();
    const std::vector<std::uint8_t> binary(serialised.Data(),
                                           serialised.Data() + serialised.Length());
    const std::wstring text = L"CONNECT@r2_2_3_4_5_60000_7_1_9_10_11_t12_13_14";
    for (const int flags : {0, 1})
    {
        SCOPED_TRACE(flags);
        klhelper::MasterResponse answer = Response(0, text, binary);
        const Asio::RequestInstantSupportResponse r =
            Asio::HandleMasterResponseRequestInstantSupport(answer, flags);
        EXPECT_EQ(1, r.result);
        EXPECT_EQ(L"r2", r.router);
        EXPECT_EQ(4, r.value4);
        EXPECT_TRUE(r.flag8);
        EXPECT_EQ(7, r.command.GetCommandType());
        EXPECT_EQ(4711u, r.command.GetParamUInt(1).second);
        const bool rest = flags == 1;
        EXPECT_EQ(std::vector<int>({rest ? 2 : 0, rest ? 3 : 0, rest ? 6 : 0, rest ? 9 : 0,
                                    rest ? 10 : 0, rest ? 11 : 0, rest ? 13 : 0, rest ? 14 : 0}),
                  std::vector<int>({r.value2, r.value3, r.value6, r.value9, r.value10, r.value11,
                                    r.value13, r.value14}));
        EXPECT_EQ(rest ? L"t12" : L"", r.text12);
    }
    struct Row
    {
        int code;
        std::wstring text;
        int result;
        std::wstring reason;
    };
    for (const Row& row : {Row{0, L"NOROUTE_x_y", 2, L"x_y"}, Row{0, L"OTHER", 3, L""},
                           Row{10, L"CONNECT@r", 3, L""}})
    {
        SCOPED_TRACE(row.text);
        klhelper::MasterResponse answer = Response(row.code, row.text);
        const auto r = Asio::HandleMasterResponseRequestInstantSupport(answer, 1);
        EXPECT_EQ(row.result, r.result);
        EXPECT_EQ(row.reason, r.noRouteReason);
        EXPECT_EQ(L"", r.router);
    }
}

TEST(RouteAnswerTest, MeetingAnswers)
{
    klhelper::MasterResponse connect =
        Response(0, L"CONNECT@mr_2_300_4_m12-345-678_6_263_8_9_10_t11_12_1");
    const Asio::ConnectToMeetingResponse r = Asio::HandleMasterResponseConnectToMeeting(connect);
    EXPECT_EQ(1, r.result);
    EXPECT_EQ(L"mr", r.router);
    EXPECT_EQ(std::vector<int>({2, 44, 4, 6, 7, 8, 9, 10, 12}),
              std::vector<int>({r.value2, r.value3, r.value4, r.value6, r.value7, r.value8,
                                r.value9, r.value10, r.value12}));
    EXPECT_EQ(L"t11", r.text11);
    EXPECT_TRUE(r.flag13);
    EXPECT_EQ(12345678, r.meeting.GetNumber());
    EXPECT_FALSE(r.meeting.IsSpecial());

    struct Row
    {
        int code;
        std::wstring text;
        int result;
        std::wstring answerText;
    };
    for (const Row& row : {Row{0, L"NOROUTE_closed_now", 2, L"closed_now"},
                           Row{0, L"FULL_5", 0, L"FULL_5"}, Row{99, L"CONNECT@mr", 3, L""}})
    {
        SCOPED_TRACE(row.text);
        klhelper::MasterResponse answer = Response(row.code, row.text);
        const auto other = Asio::HandleMasterResponseConnectToMeeting(answer);
        EXPECT_EQ(row.result, other.result);
        EXPECT_EQ(row.answerText, other.answerText);
        EXPECT_EQ(L"", other.router);
        EXPECT_TRUE(other.meeting.IsSpecial());
        EXPECT_EQ(klhelper::GenericSessionIdentifier::kMeetingLetter, other.meeting.GetType());
    }
}

TEST(RouteAnswerTest, StatusAndKeyAnswers)
{
    struct Row
    {
        int code;
        std::wstring text;
        std::vector<std::uint8_t> binary;
        int serverUnavailable;
        int getKey;
        int setKey;
    };
    const std::vector<Row> rows = {
        {0, L"OK", kBinary, 1, 1, 1},       {0, L"OK", {}, 1, 1, 1},
        {0, L"NOTFOUND", kBinary, 0, 2, 3}, {0, L"", {}, 0, 2, 3},
        {14, L"OK", kBinary, 2, 3, 3},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(testing::Message()
                     << row.code << " " << row.text.size() << " " << row.binary.size());
        klhelper::MasterResponse a = Response(row.code, row.text, row.binary);
        EXPECT_EQ(row.serverUnavailable, Asio::HandleMasterResponseServerUnavailable(a));
        klhelper::MasterResponse b = Response(row.code, row.text, row.binary);
        const Asio::GetKeyResponse key = Asio::HandleMasterResponseGetKey(b, L"GetPublicKey");
        EXPECT_EQ(row.getKey, key.result);
        if (row.getKey == 1)
        {
            EXPECT_EQ(row.binary.size(), key.keyLength);
            ASSERT_TRUE(key.key);
            EXPECT_EQ(row.binary, *key.key);
        }
        else
        {
            EXPECT_EQ(0u, key.keyLength);
            EXPECT_FALSE(key.key);
        }
        klhelper::MasterResponse c = Response(row.code, row.text, row.binary);
        EXPECT_EQ(row.setKey, Asio::HandleMasterResponseSetKey(c, L"SetPublicKey"));
    }
}

}  // namespace routeanswertest
}  // namespace klnetwork
