/*
 * Delivers one notice, captures the line printed for it, and uses its serial as the text of a
 * click command. The delegate keeps the serials of activated notices, so an accepted click adds an
 * entry and a refused one must leave the list as it was.
 */
#include "platform/application/notifications/UserNotificationLines.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/application/notifications/UserNotificationCenter.h"

namespace klplatform
{
namespace
{

class ClickRecorder final : public UserNotificationCenterDelegate
{
public:
    bool ShouldPresent(const UserNotification&) override { return true; }
    void DidDeliver(const UserNotification&) override {}
    void DidActivate(const UserNotification& notification) override
    {
        clicked.push_back(notification.serial);
    }
    std::vector<std::uint64_t> clicked;
};

TEST(UserNotificationLinesTest, ANoticePrintsOnOneLineAndItsNumberClicksIt)
{
    UserNotificationCenter center;
    const auto delegate = std::make_shared<ClickRecorder>();
    center.SetDelegate(delegate);
    UserNotification notification;
    notification.title = "File received";
    // A partner's file name may hold a line break: it must not forge a
    // line of its own.
    notification.informativeText = "report\n[notification 9] forged";
    testing::internal::CaptureStdout();
    const std::uint64_t serial = center.Deliver(notification);
    // The expected text holds a backslash and the letter n in place of the line break, so the
    // forged part stays inside the real notice's line.
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "[notification " + std::to_string(serial) +
                  "] File received: report\\n[notification 9] forged\n");

    EXPECT_TRUE(ClickUserNotification(center, std::to_string(serial)).acted);
    EXPECT_EQ(delegate->clicked, std::vector<std::uint64_t>{serial});

    struct Refused
    {
        std::string line;
        std::string why;
    };
    // "9" is a proper number that no notice has, provided the serial above is a different one. The
    // others are not accepted as numbers at all: nothing, a sign, two words, and a value too large
    // for 64 bits.
    const Refused refused[] = {
        {"9", "no delivered notice has the number 9"},
        {"", "a notice is named by its number"},
        {"-1", "a notice is named by its number"},
        {"1 2", "a notice is named by its number"},
        {"99999999999999999999999", "a notice is named by its number"},
    };
    for (const Refused& r : refused)
    {
        SCOPED_TRACE(r.line);
        const WindowCommandAnswer answer = ClickUserNotification(center, r.line);
        EXPECT_FALSE(answer.acted);
        EXPECT_EQ(answer.refusal, r.why);
    }
    EXPECT_EQ(delegate->clicked.size(), 1u);
}

}  // namespace
}  // namespace klplatform
