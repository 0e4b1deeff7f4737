#include "core/master/InstantSupportData.h"

#include <gtest/gtest.h>

#include <boost/date_time/posix_time/posix_time.hpp>

#include "core/master/InstantSupportFields.h"
#include "core/wire/BCommand.h"

namespace klhelper
{
namespace
{

namespace pt = boost::posix_time;
namespace field = instantsupport;

void AddUInt(BCommand& command, std::uint8_t number, std::uint32_t value)
{
    std::uint8_t bytes[4];
    WriteLE32(bytes, value);
    command.AddParam(number, bytes, 4);
}

TEST(InstantSupportDataTest, DefaultAndOnlyTheIdentifierGiveEmptyFields)
{
    BCommand command(1);
    AddUInt(command, field::kParamNumber, 12345678);
    const InstantSupportData data = InstantSupportData::FromBCommand(command);
    EXPECT_EQ(12345678, data.identifier.GetNumber());
    EXPECT_EQ(L"s12-345-678", data.identifier.ToString());
    EXPECT_EQ(0u, data.encryptedPassword.length);
    EXPECT_TRUE(data.waitingMessage.empty());
    EXPECT_TRUE(data.custom[9].empty());
    EXPECT_EQ(0u, data.groupID);
    EXPECT_EQ(0, data.state);
    for (const pt::ptime& time : {data.createdAt, data.validUntil, data.assignedAt, data.closedAt,
                                  data.endCustomerOnlineAt})
    {
        EXPECT_TRUE(time.is_not_a_date_time());
    }
    EXPECT_FALSE(data.IsExpired());
    EXPECT_EQ(0, InstantSupportData().identifier.GetNumber());
}

TEST(InstantSupportDataTest, ReadsEveryParameter)
{
    BCommand command(1);
    AddUInt(command, field::kParamNumber, 7);
    command.AddParam(field::kParamEncryptedPassword, "\x01\x02\x03", 3);
    AddUInt(command, field::kParamGroupId, 11);
    command.AddParam(field::kParamWaitingMessage, std::wstring(L"please wait"));
    for (std::uint8_t index = 0; index < 10; ++index)
    {
        command.AddParam(static_cast<std::uint8_t>(field::kParamFirstCustomText + index),
                         L"custom" + std::to_wstring(index + 1));
    }
    command.AddParam(field::kParamCustomApi, std::wstring(L"api"));
    command.AddParam(field::kParamSummary, std::wstring(L"summary \u00e4"));
    AddUInt(command, field::kParamAssignedAccount, 18);
    AddUInt(command, field::kParamSupporterMachine, 19);
    AddUInt(command, field::kParamCustomerMachine, 20);
    command.AddParam(field::kParamCreatedAt, std::wstring(L"20240131T101500"));
    command.AddParam(field::kParamValidUntil, std::wstring(L"20240131T101500.250"));
    command.AddParam(field::kParamAssignedAt, std::wstring(L"not a time"));
    command.AddParam(field::kParamClosedAt, std::wstring(L"20241399T000000"));
    command.AddParam(field::kParamCustomerOnlineAt, std::string("20230102T030405"));
    AddUInt(command, field::kParamCreatorAccount, 28);
    AddUInt(command, field::kParamCreatorCompany, 29);
    command.AddParam(field::kParamCustomerName, std::wstring(L"Name"));
    command.AddParam(field::kParamCustomerEmail, std::wstring(L"a@b.example"));
    const std::uint8_t state = 3;
    command.AddParam(field::kParamState, &state, 1);
    command.AddParam(field::kParamVersion, std::wstring(L"15.1.2"));
    AddUInt(command, field::kParamSupportedFeatures, 0x80000001u);
    AddUInt(command, field::kParamSupportedFeatures2, 34);
    command.AddParam(field::kParamExtraText, std::wstring(L"extra"));
    AddUInt(command, field::kParamExtraValue, 36);
    command.AddParam(46, "x", 1);  // unrelated parameter

    const InstantSupportData data = InstantSupportData::FromBCommand(command);
    EXPECT_EQ(7, data.identifier.GetNumber());
    ASSERT_EQ(3u, data.encryptedPassword.length);
    EXPECT_EQ(3, data.encryptedPassword.Data()[2]);
    EXPECT_EQ(11u, data.groupID);
    EXPECT_EQ(L"please wait", data.waitingMessage);
    EXPECT_EQ(L"custom1", data.custom[0]);
    EXPECT_EQ(L"custom10", data.custom[9]);
    EXPECT_EQ(L"api", data.customAPI);
    EXPECT_EQ(L"summary \u00e4", data.summary);
    EXPECT_EQ(18u, data.assignedAccountID);
    EXPECT_EQ(19u, data.clientIDSupporter);
    EXPECT_EQ(20u, data.clientIDEndCustomer);
    EXPECT_EQ(pt::ptime(boost::gregorian::date(2024, 1, 31), pt::time_duration(10, 15, 0)),
              data.createdAt);
    EXPECT_EQ(data.createdAt + pt::milliseconds(250), data.validUntil);
    EXPECT_TRUE(data.assignedAt.is_not_a_date_time());
    EXPECT_TRUE(data.closedAt.is_not_a_date_time());
    EXPECT_EQ(pt::ptime(boost::gregorian::date(2023, 1, 2), pt::time_duration(3, 4, 5)),
              data.endCustomerOnlineAt);
    EXPECT_EQ(28u, data.creatorAccountID);
    EXPECT_EQ(29u, data.creatorCompanyID);
    EXPECT_EQ(L"Name", data.endCustomerName);
    EXPECT_EQ(L"a@b.example", data.endCustomerEmail);
    EXPECT_EQ(3, data.state);
    EXPECT_EQ(L"15.1.2", data.kolmarinthVersion);
    EXPECT_EQ(0x80000001u, data.supportedFeatures);
    EXPECT_EQ(34u, data.supportedFeatures2);
    EXPECT_EQ(L"extra", data.extraText);
    EXPECT_EQ(36u, data.extraValue);
    EXPECT_TRUE(data.IsExpired());
}

TEST(InstantSupportDataTest, WronglySizedNumbersGiveZeroAndExpiryFollowsTheClock)
{
    BCommand command(1);
    command.AddParam(field::kParamNumber, "\x01\x02", 2);
    command.AddParam(field::kParamState, "\x01\x02", 2);
    const InstantSupportData data = InstantSupportData::FromBCommand(command);
    EXPECT_EQ(0, data.identifier.GetNumber());
    EXPECT_EQ(0, data.state);

    InstantSupportData timed;
    const pt::ptime now = pt::second_clock::universal_time();
    timed.validUntil = now - pt::seconds(1);
    EXPECT_TRUE(timed.IsExpired());
    timed.validUntil = now + pt::seconds(60);
    EXPECT_FALSE(timed.IsExpired());
}

}  // namespace
}  // namespace klhelper
