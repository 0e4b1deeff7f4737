#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/master/MasterResponse.h"
#include "network/master/CMasterConnectorAsio.h"
#include "network/master/MasterRequest.h"

namespace klnetwork
{
namespace
{
using Login = CMasterConnectorAsio::LoginUserResponse;

klhelper::MasterResponse Answer(int code, const std::wstring& text)
{
    klhelper::MasterResponse answer;
    answer.SetCode(code);
    answer.SetText(text);
    return answer;
}

// Fields 1..22 of a login answer, "_" joined; `set` overrides single fields.
std::wstring LoginText(const std::vector<std::pair<int, std::wstring>>& set)
{
    std::vector<std::wstring> fields(22);
    for (const auto& [index, value] : set)
    {
        fields[static_cast<std::size_t>(index - 1)] = value;
    }
    std::wstring text;
    for (std::size_t i = 0; i < fields.size(); ++i)
    {
        text += (i == 0 ? L"" : L"_") + fields[i];
    }
    return text;
}

TEST(LoginAnswerTest, ResultKinds)
{
    struct Row
    {
        int code;
        std::wstring text;
        int result;
        // Field 15 of the answer, read only when the fields are read.
        int clientId;
    };
    const std::wstring keepAlive = LoginText({{4, L"2"}, {6, L"ka1.example:5938"}, {15, L"77"}});
    const std::vector<Row> rows = {
        {10, keepAlive, 7, 0},
        {14, L"", 7, 0},
        {0, L"UNKNOWN", 0, 0},
        {0, L"BLOCKED", 3, 0},
        {0, L"ATTGUIDVERSIONNOTSUPPORTED", 5, 0},
        {0, L"INVALIDATTGUID", 4, 0},
        {0, L"ATTGUIDBLOCKED", 6, 0},
        {0, L"Error_NoKeepAliveServer", 10, 0},
        // Only the whole text counts as one of the words.
        {0, L"UNKNOWN_", -1, 0},
        {0, keepAlive, 2, 77},
        {0, LoginText({{4, L"1"}, {15, L"77"}}), 1, 77},
        {0, LoginText({{4, L"3"}, {15, L"77"}}), -1, 77},
        {0, L"", -1, 0},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(std::string(row.text.begin(), row.text.end()));
        auto answer = Answer(row.code, row.text);
        const Login login = CMasterConnectorAsio::HandleMasterResponseLogin(answer);
        EXPECT_EQ(login.result, row.result);
        EXPECT_EQ(login.clientId, row.clientId);
    }
}

TEST(LoginAnswerTest, FieldsOfAKeepAliveAnswer)
{
    auto answer = Answer(0, LoginText({{4, L"2"},
                                       {5, L"gw.example"},
                                       {6, L"ka@-@1.example:5938"},
                                       {7, L"12345"},
                                       {8, L"-8"},
                                       {9, L"nine"},
                                       {10, L"10.1.2.3"},
                                       {12, L"udp1:3478"},
                                       {13, L"udp2"},
                                       {15, L"987654321"},
                                       {16, L"5"},
                                       {22, L"a,,b,"}}));
    const Login login = CMasterConnectorAsio::HandleMasterResponseLogin(answer);
    EXPECT_EQ(login.result, 2);
    EXPECT_EQ(login.gatewayName, L"gw.example");
    EXPECT_EQ(login.keepAliveHost, "ka_1.example");
    EXPECT_EQ(login.keepAlivePort, 5938);
    EXPECT_EQ(login.keyChecksum, 12345);
    EXPECT_EQ(login.value8, -8);
    EXPECT_EQ(login.value9, 0);
    EXPECT_EQ(login.vpnAddress, L"10.1.2.3");
    EXPECT_EQ(login.udpPingDestination1, L"udp1:3478");
    EXPECT_EQ(login.udpPingDestination2, L"udp2");
    EXPECT_EQ(login.clientId, 987654321);
    EXPECT_TRUE(login.flag16);
    EXPECT_EQ(login.list, (std::vector<std::wstring>{L"a", L"", L"b", L""}));
}

TEST(LoginAnswerTest, KeepAliveServerField)
{
    struct Row
    {
        std::wstring field;
        std::string host;
        std::uint16_t port;
    };
    const std::vector<Row> rows = {
        {L"host.example:5938", "host.example", 5938},
        {L"host.example", "host.example", 0},
        {L"a:b:443", "a:b", 443},
        {L"host:port", "host", 0},
        {L"host:70000", "host", 0},
        {L"", "", 0},
        {L"h\u00e9:1", "h\xc3\xa9", 1},
    };
    for (const Row& row : rows)
    {
        auto answer = Answer(0, LoginText({{4, L"1"}, {6, row.field}}));
        const Login login = CMasterConnectorAsio::HandleMasterResponseLogin(answer);
        EXPECT_EQ(login.result, 1);
        EXPECT_EQ(login.keepAliveHost, row.host);
        EXPECT_EQ(login.keepAlivePort, row.port);
        EXPECT_TRUE(login.list.empty());
        EXPECT_FALSE(login.flag16);
    }
}

TEST(MasterRequestTest, ConnectionKindOfTheSetting)
{
    using C = klasiolib::IConnection;
    const std::vector<std::pair<int, C::PortIndex>> rows = {
        {1, C::PortIndexHttp}, {2, C::PortIndexHttp}, {4, C::PortIndexPort443},
        {8, C::PortIndexTcp},  {0, C::PortIndexHttp}, {3, C::PortIndexHttp},
        {16, C::PortIndexHttp}};
    for (const auto& [value, kind] : rows)
    {
        EXPECT_EQ(NetworkToConnectionProtocol(value), kind) << value;
    }
}

TEST(MasterRequestTest, TheFunctionNameComesFirstAndStays)
{
    klhelper::MasterCommand command = MakeMasterCommand(L"Login");
    command.AddParam(L"f", L"Other", false);
    command.AddParam(L"Runtime", 5);
    command.AddParam(L"V", L"x&y=z", false);
    EXPECT_EQ(command.ToString(), L"f=Login&runtime=5&v=x_y=z");
}

TEST(RegisterAnswerTest, AnswerKinds)
{
    using Register = CMasterConnectorAsio::RegisterUserResponse;
    struct Row
    {
        int code;
        std::wstring text;
        Register expected;
    };
    const std::vector<Row> rows = {
        {0, L"77:42", {1, 77, 42, 0, L"", 0}},
        {0, L"77:42+0+", {1, 77, 42, 0, L"", 0}},
        {0,
         L"77:42+3+1b4e28ba-2fa1-11d2-883f-0016d3cca427",
         {1, 77, 42, 3, L"1b4e28ba-2fa1-11d2-883f-0016d3cca427", 0}},
        {0, L"77:42:9", {1, 77, 0, 0, L"", 0}},
        {0, L"77", {1, 77, 0, 0, L"", 0}},
        {0, L"0:42+2", {0, 0, 42, 2, L"", 0}},
        {0, L"", {0, 0, 0, 0, L"", 0}},
        {0, L"RENEWIGUID", {2, 0, 0, 0, L"", 1234}},
        {0, L"ATTGUIDVERSIONNOTSUPPORTED", {4, 0, 0, 0, L"", 0}},
        {0, L"INVALIDATTGUID", {3, 0, 0, 0, L"", 0}},
        {0, L"ATTGUIDBLOCKED", {5, 0, 0, 0, L"", 0}},
        {10, L"77:42", {6, 0, 0, 0, L"", 0}},
        {100, L"", {6, 0, 0, 0, L"", 0}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(std::string(row.text.begin(), row.text.end()));
        auto answer = Answer(row.code, row.text);
        const Register r = CMasterConnectorAsio::HandleMasterResponseRegister(answer, 1234);
        EXPECT_EQ(r.result, row.expected.result);
        EXPECT_EQ(r.clientId, row.expected.clientId);
        EXPECT_EQ(r.clientIc, row.expected.clientIc);
        EXPECT_EQ(r.midVersion, row.expected.midVersion);
        EXPECT_EQ(r.attractionGuid, row.expected.attractionGuid);
        EXPECT_EQ(r.callerValue, row.expected.callerValue);
    }
}

}  // namespace
}  // namespace klnetwork
