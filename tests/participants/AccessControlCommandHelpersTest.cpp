#include "participants/AccessControlCommandHelpers.h"

#include <gtest/gtest.h>

#include "core/wire/BCommand.h"
#include "tests/support/LogFileCapture.h"

namespace klclientbase
{
namespace
{

TEST(AccessControlCommandHelpersTest, EachHelperReadsAndWritesOnlyItsCommandType)
{
    kltest::LogFileCapture log(klhelper::LogLevelError);
    klhelper::BCommand session(23, 4, nullptr);
    KLCommandAccessControlHelper::ApplyAccessControlToKLCommand(RCAccessControl(2), session);

    RCAccessControl record(1);
    EXPECT_EQ(RSCommandAccessControlHelper::ApplyAccessControlFromRSCommand(record, session), 9);
    EXPECT_EQ(record.GetProfile(), 1);
    EXPECT_TRUE(
        log.Contains("RSCommandAccessControlHelper::ApplyAccessControlFromRSCommand: "
                     "cmd is no RSCmdSendAccessControls"));
    EXPECT_EQ(KLCommandAccessControlHelper::ApplyAccessControlFromKLCommand(record, session), 2);
    EXPECT_EQ(record.GetAllowPartnerViewDesktop(), AccessAfterConfirmation);

    // Writing into a command of the other type adds nothing; the class
    // does not matter.
    klhelper::BCommand support(58, 4, nullptr);
    KLCommandAccessControlHelper::ApplyAccessControlToKLCommand(RCAccessControl(0), support);
    EXPECT_FALSE(support.HasParam(0));
    EXPECT_TRUE(log.Contains("cmd is no KLCmdSendAccessControl"));
}

TEST(AccessControlCommandHelpersTest, APresetTravelsWhollyAndArrivesAsThePreset)
{
    klhelper::BCommand command(58, 12, nullptr);
    RSCommandAccessControlHelper::ApplyAccessControlToRSCommand(RCAccessControl(1), command);
    // Profile 1 in the sender's view: remote control, file transfer, input,
    // switch sides, remote installation, VPN, desktop, share my files, share
    // with me, my printers, remote printers.
    const int expected[12] = {1, 1, 1, 1, 0, 1, 1, 1, 0, 0, 1, 1};
    for (std::uint8_t number = 0; number < 12; ++number)
    {
        SCOPED_TRACE(static_cast<int>(number));
        const auto value = command.GetParamInt(number);
        EXPECT_EQ(value.first, 4u);
        EXPECT_EQ(value.second, expected[number]);
    }
    // Whatever the items say, profile 1 reads back as its preset.
    command.AddParamUInt(2, 2);
    RCAccessControl read(3);
    EXPECT_EQ(RSCommandAccessControlHelper::ApplyAccessControlFromRSCommand(read, command), 1);
    EXPECT_TRUE(read == RCAccessControl(1));
}

TEST(AccessControlCommandHelpersTest, ACustomRecordArrivesWithTheSharedPairsExchanged)
{
    RCAccessControl sent(3);
    sent.SetShareMyFiles(AccessDenied).SetShareFilesWithMe(AccessAllowed);
    sent.SetPrintOnMyPrinters(AccessAfterConfirmation).SetPrintOnRemotePrinters(AccessAllowed);
    klhelper::BCommand command(23, 4, nullptr);
    KLCommandAccessControlHelper::ApplyAccessControlToKLCommand(sent, command);

    RCAccessControl received(3);
    EXPECT_EQ(KLCommandAccessControlHelper::ApplyAccessControlFromKLCommand(received, command), 3);
    EXPECT_EQ(received.GetShareMyFiles(), AccessAllowed);
    EXPECT_EQ(received.GetShareFilesWithMe(), AccessDenied);
    EXPECT_EQ(received.GetPrintOnMyPrinters(), AccessAllowed);
    EXPECT_EQ(received.GetPrintOnRemotePrinters(), AccessAfterConfirmation);
}

}  // namespace
}  // namespace klclientbase
