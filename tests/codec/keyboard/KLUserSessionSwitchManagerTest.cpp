/*
 * Checks how the manager passes session switch notices to an observer, by posting them through the
 * process-wide SessionSwitchNotices instance. The test follows one manager through a null
 * registration, a normal one, a repeated removal, a second registration and its destruction. Since
 * the notice instance outlives the manager, observer counts and log lines are what show which
 * registrations remain at each step.
 */
#include <gtest/gtest.h>

#include "codec/keyboard/KLUserSessionSwitchManager.h"
#include "platform/keyboard/SessionSwitchNotices.h"
#include "tests/support/LogFileCapture.h"

namespace klshared
{
namespace
{

using Notices = klplatform::SessionSwitchNotices;

class SwitchCounter : public klplatform::SessionSwitchObserver
{
public:
    void SessionSwitch(bool becameActive) override { (becameActive ? active : inactive) += 1; }
    int active = 0;
    int inactive = 0;
};

TEST(KLUserSessionSwitchManagerTest, OneObserverHearsBothNoticesUntilItIsRemovedOnce)
{
    kltest::LogFileCapture log;
    auto observer = std::make_shared<SwitchCounter>();
    {
        KLUserSessionSwitchManager manager;
        manager.RegisterSessionSwitchObserver(nullptr);
        EXPECT_EQ(manager.GetRegisteredObserver(), nullptr);
        EXPECT_EQ(Notices::Instance().CountObservers(Notices::Notice::DidBecomeActive), 0u);

        manager.RegisterSessionSwitchObserver(observer);
        Notices::Instance().Post(Notices::Notice::DidResignActive);
        Notices::Instance().Post(Notices::Notice::DidBecomeActive);
        EXPECT_EQ(observer->active, 1);
        EXPECT_EQ(observer->inactive, 1);

        manager.UnregisterSessionSwitchObserver();
        manager.UnregisterSessionSwitchObserver();
        Notices::Instance().Post(Notices::Notice::DidBecomeActive);
        EXPECT_EQ(observer->active, 1);
        // Both calls log this line, though the second had nothing left to remove. Removal can
        // therefore be repeated, and the log counts calls rather than observers removed.
        EXPECT_EQ(log.CountContaining("UnRegisterSessionEvents (NSWorkspaceSession)"), 2u);

        // A second registration forgets the first, which stays registered;
        // going away removes only the second.
        manager.RegisterSessionSwitchObserver(observer);
        manager.RegisterSessionSwitchObserver(std::make_shared<SwitchCounter>());
        EXPECT_EQ(Notices::Instance().CountObservers(Notices::Notice::DidBecomeActive), 2u);
    }
    EXPECT_EQ(Notices::Instance().CountObservers(Notices::Notice::DidBecomeActive), 1u);
    EXPECT_TRUE(log.Contains("KLUserSessionSwitchHandler dealloc (NSWorkspaceSession)"));
    // The four lines are the null registration, the first real one and the two in the last step,
    // so a registration is logged even when it adds no observer.
    EXPECT_EQ(log.CountContaining("registerSessionSwitchHandler (NSWorkspaceSession)"), 4u);
    // The manager no longer knows this observer, so the test removes it by hand. Otherwise it
    // would stay in the shared instance and upset the counts of later tests in the same process.
    Notices::Instance().RemoveObserver(observer);
    EXPECT_EQ(Notices::Instance().CountObservers(Notices::Notice::DidResignActive), 0u);
}

}  // namespace
}  // namespace klshared
