#include "gui/edition/instantsupport/InstantSupportInformation.h"

#include <gtest/gtest.h>

#include <boost/date_time/posix_time/posix_time.hpp>
#include <set>

#include "core/master/InstantSupportData.h"

namespace
{

using boost::posix_time::time_from_string;

klhelper::InstantSupportData FullRecord()
{
    klhelper::InstantSupportData data;
    data.identifier = klhelper::SupportSessionIdentifier(12345678);
    data.encryptedPassword = klhelper::ByteArrayTuple::Copy("\x01\x02\x03", 3);
    data.groupID = 2;
    data.waitingMessage = L"wait";
    for (std::size_t index = 0; index < data.custom.size(); ++index)
    {
        data.custom[index] = L"custom" + std::to_wstring(index);
    }
    data.customAPI = L"api";
    data.summary = L"problem";
    data.assignedAccountID = 3;
    data.clientIDSupporter = 4;
    data.clientIDEndCustomer = 5;
    data.createdAt = time_from_string("2026-01-02 03:04:05");
    data.validUntil = time_from_string("2026-01-03 03:04:05");
    data.assignedAt = time_from_string("2026-01-02 04:00:00");
    // closedAt stays not-a-date-time.
    data.endCustomerOnlineAt = time_from_string("2026-01-02 03:05:00");
    data.creatorAccountID = 6;
    data.creatorCompanyID = 7;
    data.endCustomerName = L"Name \u00e9";
    data.endCustomerEmail = L"a@example.org";
    data.state = 1;
    data.kolmarinthVersion = L"15.1";
    data.supportedFeatures = 0x80000001U;
    data.supportedFeatures2 = 9;
    data.extraText = L"not mirrored";
    data.extraValue = 10;
    return data;
}

TEST(InstantSupportInformationTest, ARecordConvertsToTheHolderAndBackExceptTheUnmirroredFields)
{
    const auto record = FullRecord();
    InstantSupportInformation holder;
    std::multiset<std::string> changed;
    holder.SetPropertyObserver([&changed](const char* property) { changed.insert(property); });
    holder.SetInstantSupportData(record);
    EXPECT_EQ(12345678, holder.InstantSupportID());
    EXPECT_EQ(10U, holder.Custom().size());
    EXPECT_TRUE(holder.ClosedAt().is_not_a_date_time());
    // Every one of the 23 properties was set once.
    EXPECT_EQ(23U, changed.size());
    EXPECT_EQ(1U, changed.count("instantSupportID"));
    EXPECT_EQ(1U, changed.count("encryptedPassword"));

    const auto back = holder.InstantSupportData();
    EXPECT_EQ(record.identifier.GetNumber(), back.identifier.GetNumber());
    EXPECT_EQ(L"s12-345-678", back.identifier.ToString());
    EXPECT_TRUE(record.encryptedPassword.ContentEquals(back.encryptedPassword));
    EXPECT_NE(record.encryptedPassword.Data(), back.encryptedPassword.Data());
    EXPECT_EQ(record.groupID, back.groupID);
    EXPECT_EQ(record.waitingMessage, back.waitingMessage);
    EXPECT_EQ(record.custom, back.custom);
    EXPECT_EQ(record.customAPI, back.customAPI);
    EXPECT_EQ(record.summary, back.summary);
    EXPECT_EQ(record.assignedAccountID, back.assignedAccountID);
    EXPECT_EQ(record.clientIDSupporter, back.clientIDSupporter);
    EXPECT_EQ(record.clientIDEndCustomer, back.clientIDEndCustomer);
    EXPECT_EQ(record.createdAt, back.createdAt);
    EXPECT_EQ(record.validUntil, back.validUntil);
    EXPECT_EQ(record.assignedAt, back.assignedAt);
    EXPECT_TRUE(back.closedAt.is_not_a_date_time());
    EXPECT_EQ(record.endCustomerOnlineAt, back.endCustomerOnlineAt);
    EXPECT_EQ(record.creatorAccountID, back.creatorAccountID);
    EXPECT_EQ(record.creatorCompanyID, back.creatorCompanyID);
    EXPECT_EQ(record.endCustomerName, back.endCustomerName);
    EXPECT_EQ(record.endCustomerEmail, back.endCustomerEmail);
    EXPECT_EQ(record.state, back.state);
    EXPECT_EQ(record.kolmarinthVersion, back.kolmarinthVersion);
    EXPECT_EQ(record.supportedFeatures, back.supportedFeatures);
    EXPECT_EQ(record.supportedFeatures2, back.supportedFeatures2);
    EXPECT_EQ(L"", back.extraText);
    EXPECT_EQ(0U, back.extraValue);
}

TEST(InstantSupportInformationTest, AShortCustomListLeavesTheOtherTextsEmpty)
{
    InstantSupportInformation holder;
    holder.SetCustom({L"first", L"second"});
    const auto record = holder.InstantSupportData();
    EXPECT_EQ(L"first", record.custom[0]);
    EXPECT_EQ(L"second", record.custom[1]);
    for (std::size_t index = 2; index < record.custom.size(); ++index)
    {
        EXPECT_EQ(L"", record.custom[index]);
    }
    EXPECT_EQ(0, record.identifier.GetNumber());
    EXPECT_TRUE(record.createdAt.is_not_a_date_time());
    EXPECT_TRUE(record.encryptedPassword.Empty());

    // A list longer than the record's is cut to its ten texts.
    holder.SetCustom(std::vector<std::wstring>(12, L"x"));
    EXPECT_EQ(L"x", holder.InstantSupportData().custom[9]);
}

}  // namespace
