#include "session/boxes/CIPCMessageBox.h"

#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "core/text/LocalisedText.h"
#include "core/wire/BCommand.h"
#include "core/wire/ipc/IpcControlCommands.h"
#include "tests/support/FakeIpcEndpoint.h"
#include "tests/support/FakeMessageBoxInterface.h"
#include "tests/support/LogFileCapture.h"
#include "tests/support/Polling.h"
#include "tests/support/TestBytes.h"

namespace klshared
{
namespace
{
using kltest::FakeIpcEndpoint;
using kltest::FakeMessageBoxInterface;

// The wire form written out by hand: per parameter its number, its u32
// length and its bytes, in ascending number.
std::string Param(std::uint8_t number, const kltest::Bytes& bytes)
{
    std::uint8_t head[5] = {number, static_cast<std::uint8_t>(bytes.size()), 0, 0, 0};
    return kltest::ToHex(head, 5) + kltest::ToHex(bytes.data(), bytes.size());
}
kltest::Bytes U32(std::uint32_t value)
{
    return {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
            static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
}
kltest::Bytes Utf16(const std::string& ascii)
{
    kltest::Bytes bytes;
    for (const char c : ascii)
    {
        bytes.push_back(static_cast<std::uint8_t>(c));
        bytes.push_back(0);
    }
    bytes.push_back(0);
    bytes.push_back(0);
    return bytes;
}

class CIPCMessageBoxTest : public ::testing::Test
{
protected:
    explicit CIPCMessageBoxTest(std::uint32_t ownType = 1, std::uint32_t peers = 3)
        : m_endpoint(std::make_shared<FakeIpcEndpoint>(ownType, peers)),
          m_scope(m_endpoint),
          m_interface(m_endpoint)
    {
        klhelper::SetStringIdTranslator([](const std::wstring& id) { return L"<" + id + L">"; });
    }
    ~CIPCMessageBoxTest() override { klhelper::SetStringIdTranslator(nullptr); }

    // What the endpoint recorded, handed to the remote interface.
    void DeliverToInterface()
    {
        for (const auto& sent : m_endpoint->TakeSent())
        {
            m_interface.Take(sent.Stamped());
        }
    }

    std::shared_ptr<FakeIpcEndpoint> m_endpoint;
    kltest::ScopedSessionEndpoint m_scope;
    FakeMessageBoxInterface m_interface;
};

TEST_F(CIPCMessageBoxTest, TheShowRequestCarriesTheRecordedSettingsByteExact)
{
    const auto box = CIPCMessageBox::Create(L"IDS_T", L"IDS_M", 1, 0, 0, 0, 0, -1);
    const int id = box->GetID();
    // The title and message by identifier, one button of kind 1 (its
    // localised text), no count-down: parameters 2, 3, 7 to 11 and 24 to 27
    // are absent.
    const std::string byIdentifier = "040a" + Param(1, {1}) + Param(4, U32(id)) + Param(5, U32(0)) +
                                     Param(6, Utf16("<IDS_OK>")) + Param(13, U32(1)) +
                                     Param(18, Utf16("IDS_T")) + Param(19, Utf16("IDS_M")) +
                                     Param(28, U32(0)) + Param(29, U32(0)) + Param(254, {1});
    EXPECT_EQ(kltest::ToHex(box->BuildShowRequest(true).Serialize()), byIdentifier);
    // A text replaces the identifier, also an empty one.
    box->SetMessage(L"");
    const std::string byText = "040a" + Param(1, {1}) + Param(3, Utf16("")) + Param(4, U32(id)) +
                               Param(5, U32(0)) + Param(6, Utf16("<IDS_OK>")) + Param(13, U32(1)) +
                               Param(18, Utf16("IDS_T")) + Param(28, U32(0)) + Param(29, U32(0)) +
                               Param(254, {1});
    EXPECT_EQ(kltest::ToHex(box->BuildShowRequest(true).Serialize()), byText);

    // Every optional parameter.
    box->SetMessageID(L"IDS_M");
    box->SetTitle(L"T");
    box->SetReplacements({L"a"});
    box->AddReplacement(L"b");
    box->SetIcon(4);
    box->SetAccountID(9);
    box->SetImageURL("u");
    box->SetButton2ID(L"IDS_NO", nullptr);
    box->SetButton(3, L"Four", nullptr);
    box->SetButton(7, L"ignored", nullptr);
    box->SetFocusButton(1);
    box->SetExtraValue(5);
    box->SetTimer(30, 1);
    box->SetBlockRemoteInput(true);
    box->SetSuppressionKey(L"K");
    box->SetSuppressionButton(L"S", true);
    box->SetSound(2);
    const std::string full =
        "0416" + Param(1, {0}) + Param(2, Utf16("T")) + Param(4, U32(id)) + Param(5, U32(4)) +
        Param(6, Utf16("<IDS_OK>")) + Param(9, Utf16("Four")) + Param(10, U32(30)) +
        Param(11, U32(1)) + Param(13, U32(1)) + Param(14, U32(1)) + Param(15, Utf16("S")) +
        Param(16, {1}) + Param(19, Utf16("IDS_M")) +
        Param(20, {2, 0, 0, 0, 'a', 0, 2, 0, 0, 0, 'b', 0}) + Param(21, Utf16("K")) +
        Param(22, {1}) + Param(23, U32(5)) + Param(25, Utf16("IDS_NO")) + Param(28, U32(2)) +
        Param(29, U32(9)) + Param(30, {'u'}) + Param(254, {1});
    EXPECT_EQ(kltest::ToHex(box->BuildShowRequest(false).Serialize()), full);
}

TEST_F(CIPCMessageBoxTest, AnAnswerRunsItsButtonAndShowModalReturnsIt)
{
    const auto box = CIPCMessageBox::Create(L"IDS_T", L"IDS_M", 1, 2, 0, 0, 0, -1);
    int pressed = -1;
    box->SetButton2(L"No", [&] { pressed = 1; });
    auto modal = std::async(std::launch::async, [&] { return box->ShowModal(); });
    ASSERT_TRUE(kltest::WaitUntil([&] { return m_endpoint->PendingCallbacks() == 1; }));
    EXPECT_TRUE(box->IsVisible());
    DeliverToInterface();
    ASSERT_EQ(m_interface.Requests().size(), 1u);
    EXPECT_EQ(
        m_interface.Requests()[0].GetParamUChar(klhelper::ipccontrol::messagebox::kModal).second,
        1);
    ASSERT_TRUE(m_interface.Press(m_interface.Requests()[0], 1));
    EXPECT_EQ(modal.get(), 1);
    EXPECT_EQ(pressed, 1);
    EXPECT_FALSE(box->IsVisible());
    EXPECT_TRUE(box->IsDone());
}

TEST_F(CIPCMessageBoxTest, CancellationAndTimeOutAnswerMinusOneWithTheirLogLines)
{
    kltest::LogFileCapture log(klhelper::LogLevelInfo);
    const auto box = CIPCMessageBox::Create(L"IDS_T", L"IDS_M", 1, 0, 0, 0, 0, -1);
    bool buttonRan = false;
    box->SetButton1(L"OK", [&] { buttonRan = true; });

    // The interface disconnects: the link cancels what was registered for it.
    auto modal = std::async(std::launch::async, [&] { return box->ShowModal(); });
    ASSERT_TRUE(kltest::WaitUntil([&] { return m_endpoint->PendingCallbacks() == 1; }));
    m_endpoint->CancelFor(1);  // the service's peers: not this request
    EXPECT_EQ(m_endpoint->PendingCallbacks(), 1u);
    m_endpoint->CancelFor(2);
    EXPECT_EQ(modal.get(), -1);
    EXPECT_TRUE(log.Contains("CIPCMessageBox::MessageboxResponse() canceled"));
    EXPECT_FALSE(box->IsVisible());

    // The link times the request out.
    auto expired = std::async(std::launch::async, [&] { return box->ShowModal(); });
    ASSERT_TRUE(kltest::WaitUntil([&] { return m_endpoint->PendingCallbacks() == 1; }));
    EXPECT_TRUE(m_endpoint->TimeOut(m_endpoint->TakeSent().back().id));
    EXPECT_EQ(expired.get(), -1);
    EXPECT_TRUE(log.Contains("CIPCMessageBox::MessageboxResponse() timeout"));

    std::vector<std::pair<int, bool>> results;
    box->ShowModalAsync([&](int button, bool timedOut) { results.emplace_back(button, timedOut); });
    const auto sent = m_endpoint->TakeSent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent.back().mask, 2u);
    EXPECT_TRUE(m_endpoint->TimeOut(sent.back().id));
    EXPECT_TRUE(log.Contains("CIPCMessageBox::MessageboxResponse() timeout"));
    EXPECT_EQ(results, (std::vector<std::pair<int, bool>>{{-1, true}}));
    EXPECT_FALSE(buttonRan);
}

TEST_F(CIPCMessageBoxTest, AnAnswerOutsideTheButtonsRunsNoCallbackButReachesTheCaller)
{
    const auto box = CIPCMessageBox::Create(L"IDS_T", L"IDS_M", 1, 0, 0, 0, 0, -1);
    bool buttonRan = false;
    box->SetButton1(L"OK", [&] { buttonRan = true; });
    std::vector<int> results;
    box->ShowModalAsync([&](int button, bool) { results.push_back(button); });
    DeliverToInterface();
    ASSERT_TRUE(m_interface.Press(m_interface.Requests()[0], 7));
    EXPECT_EQ(results, std::vector<int>{7});
    EXPECT_FALSE(buttonRan);
}

TEST_F(CIPCMessageBoxTest, ConsecutiveBoxesGetConsecutiveIdsAndCloseByTheirs)
{
    const auto first = CIPCMessageBox::Create(L"a", L"b", 0, 0, 0, 0, 0, -1);
    const auto second = CIPCMessageBox::Create(L"a", L"b", 0, 0, 0, 0, 0, -1);
    EXPECT_EQ(second->GetID(), first->GetID() + 1);
    EXPECT_EQ(first->GetCategory(), IMessageBox::CategoryShownByOtherProcess);
    second->Close();
    const auto sent = m_endpoint->TakeSent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_FALSE(sent[0].withCallback);
    EXPECT_EQ(sent[0].mask, 2u);
    EXPECT_EQ(sent[0].command.GetParamUInt(klhelper::ipccontrol::messagebox::kBoxId).second,
              static_cast<std::uint32_t>(second->GetID()));
    EXPECT_EQ(sent[0].command.GetParamUChar(klhelper::ipccontrol::messagebox::kClose).second, 1);
    m_interface.Take(sent[0].Stamped());
    EXPECT_EQ(m_interface.Closed(),
              std::vector<std::uint32_t>{static_cast<std::uint32_t>(second->GetID())});
}

class UnreachableInterfaceTest : public CIPCMessageBoxTest
{
protected:
    UnreachableInterfaceTest() : CIPCMessageBoxTest(1, 1) {}
};

TEST_F(UnreachableInterfaceTest, AnswersAtOnceWithoutSending)
{
    const auto plain = CIPCMessageBox::Create(L"a", L"b", 1, 0, 0, 0, 0, -1);
    EXPECT_EQ(plain->ShowModal(), -1);
    const auto counting = CIPCMessageBox::Create(L"a", L"b", 1, 0, 0, 0, 30, 1);
    EXPECT_EQ(counting->ShowModal(), 1);
    std::vector<std::pair<int, bool>> results;
    const auto record = [&](int button, bool timedOut) { results.emplace_back(button, timedOut); };
    plain->ShowModalAsync(record);
    counting->ShowModalAsync(record);
    plain->Show();
    EXPECT_EQ(results, (std::vector<std::pair<int, bool>>{{-1, false}, {1, true}}));
    EXPECT_TRUE(m_endpoint->TakeSent().empty());
    EXPECT_FALSE(plain->IsVisible());
}

// The interface itself: requests are delivered within the send.
class SameProcessInterfaceTest : public CIPCMessageBoxTest
{
protected:
    SameProcessInterfaceTest() : CIPCMessageBoxTest(2, 1) { m_interface.ReceiveLocally(); }
};

TEST_F(SameProcessInterfaceTest, AnAnswerDuringTheSendIsKept)
{
    m_interface.AnswerAtOnce(0);
    const auto box = CIPCMessageBox::Create(L"a", L"b", 1, 0, 0, 0, 0, -1);
    int ran = 0;
    box->SetButton1(L"OK", [&] { ++ran; });
    EXPECT_EQ(box->ShowModal(), 0);
    EXPECT_EQ(ran, 1);
    EXPECT_FALSE(box->IsVisible());
    // The interface shows the boxes of its own process too, modal or not
    // (a partner's message during this process's own login).
    box->Show();
    EXPECT_EQ(m_interface.Requests().size(), 2u);
    EXPECT_EQ(ran, 2);
    // A modal show after an asynchronous one still returns.
    box->ShowModalAsync([](int, bool) {});
    EXPECT_EQ(box->ShowModal(), 0);
    EXPECT_EQ(ran, 4);
}

TEST(CIPCMessageBoxOwnershipTest, ABoxWithoutAnOwnerSendsNothing)
{
    const auto endpoint = std::make_shared<FakeIpcEndpoint>(1, 3);
    kltest::ScopedSessionEndpoint scope(endpoint);
    CIPCMessageBox box;
    EXPECT_THROW(box.Show(), std::bad_weak_ptr);
    EXPECT_TRUE(endpoint->TakeSent().empty());
}

TEST(MessageBoxButtonTextTest, KindsNameTheirTexts)
{
    const auto identity = [](const std::wstring& id) { return id; };
    EXPECT_EQ(GetMessageBoxButtonText(1, identity), L"IDS_OK");
    EXPECT_EQ(GetMessageBoxButtonText(46, identity), L"IDS_ACCEPT");
    EXPECT_EQ(GetMessageBoxButtonText(28, identity), L"Undefined");
    EXPECT_EQ(GetMessageBoxButtonText(0, identity), L"Undefined");
}

}  // namespace
}  // namespace klshared
