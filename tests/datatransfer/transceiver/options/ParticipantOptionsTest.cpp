#include <gtest/gtest.h>

#include "datatransfer/transceiver/options/DataTransceiverParticipantOptions.h"
#include "datatransfer/transceiver/options/DataTransceiverSessionOptions.h"
#include "session/connect/CConnectParam.h"
#include "session/participants/CParticipantManager.h"

namespace kldatatransceiver
{
namespace
{

TEST(ParticipantOptionsTest, OptionsWithoutSessionOptionsAnswerTheirDefaults)
{
    const DataTransceiverParticipantOptions options(nullptr);
    const std::shared_ptr<DataTransceiverBaseParticipantOptions> both[] = {
        options.GetClipboardOptions(), options.GetClassicalFileTransferOptions()};
    const std::uint8_t types[] = {3, 2};
    for (int i = 0; i < 2; ++i)
    {
        SCOPED_TRACE(i);
        const auto& each = *both[i];
        EXPECT_EQ(each.GetType(), types[i]);
        EXPECT_EQ(each.GetVersion(), 0u);
        EXPECT_EQ(each.GetStreamId(), 0u);
        EXPECT_TRUE(each.IsEnabled());
        EXPECT_FALSE(each.IsAccessGranted());
        EXPECT_EQ(each.GetParticipantIdentifier(), klhelper::InvalidParticipantIdentifier);
        EXPECT_EQ(each.GetSessionRole(), 0u);
        EXPECT_TRUE(each.GetConnectParam().expired());
        EXPECT_FALSE(each.GetPseudoSocket());
        EXPECT_EQ(each.GetOwnParticipantIdentifier(), klhelper::ParticipantIdentifier(0));
        EXPECT_EQ(each.GetParticipantDisplayName(), L"");
        EXPECT_FALSE(each.IsDumpClipboardFormats());
        EXPECT_FALSE(each.GetStatusHandler());
    }
    auto& clipboard = *options.GetClipboardOptions();
    EXPECT_TRUE(clipboard.SetAccessGranted(true));
    EXPECT_TRUE(clipboard.IsAccessGranted());
    EXPECT_EQ(clipboard.SetStreamId(17), 17u);
    EXPECT_EQ(clipboard.SetVersion(4), 4u);
    EXPECT_FALSE(clipboard.SetEnabled(false));
}

TEST(ParticipantOptionsTest, SessionValuesComeThroughTheSharedSessionOptions)
{
    const auto connectParam = klshared::CreateConnectParam(nullptr, false);
    const klhelper::ParticipantIdentifier own(0x0A000001, 7);
    connectParam->GetParticipantManager()->SetMyParticipantIdentifier(own);

    const auto session = std::make_shared<DataTransceiverSessionOptions>(2);
    session->SetConnectParam(connectParam);
    session->SetDumpClipboardFormats(0x100);  // only the low byte counts
    const DataTransceiverParticipantOptions options(session);
    const auto& transfer = *options.GetClassicalFileTransferOptions();
    EXPECT_EQ(transfer.GetSessionRole(), 2u);
    EXPECT_EQ(transfer.GetOwnParticipantIdentifier(), own);
    EXPECT_FALSE(transfer.IsDumpClipboardFormats());
    session->SetDumpClipboardFormats(1);
    EXPECT_TRUE(options.GetClipboardOptions()->IsDumpClipboardFormats());
    EXPECT_EQ(transfer.GetConnectParam().lock(), connectParam);
}

TEST(ParticipantOptionsTest, TheClassicStatusHandlerIsHeldWeakly)
{
    auto options = ParticipantOptionsClassicalFileTransfer(nullptr);
    auto handler = std::make_shared<IClassicalFileTransferStatusHandlerBase>();
    options.SetClassicalStatusHandler(handler);
    EXPECT_EQ(options.GetClassicalStatusHandler(), handler);
    handler.reset();
    EXPECT_FALSE(options.GetClassicalStatusHandler());
}

}  // namespace
}  // namespace kldatatransceiver
