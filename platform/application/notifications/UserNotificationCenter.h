#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace klplatform
{

// One notice of the system's user notification centre.
struct UserNotification
{
    std::string title;
    std::string informativeText;
    bool hasActionButton = false;
    // The name of the content image; empty for none.
    std::string contentImage;
    // The sender's own data by key (archived objects among them).
    std::map<std::string, std::vector<std::uint8_t>> userInfo;
    // Given by Deliver; identifies the delivered notice.
    std::uint64_t serial = 0;
};

// What the centre asks of, and tells, the program that delivers to it.
// Called on the thread that delivers or activates, outside the centre's
// lock: a delegate may deliver, remove or activate from inside a call.
class UserNotificationCenterDelegate
{
public:
    virtual ~UserNotificationCenterDelegate() = default;
    // Whether the notice is presented while the program is in front.
    virtual bool ShouldPresent(const UserNotification& notification) = 0;
    virtual void DidDeliver(const UserNotification& notification) = 0;
    // The user clicked the notice.
    virtual void DidActivate(const UserNotification& notification) = 0;
};

// Shows delivered notices where a person sees them (the desktop view's
// tray). Called outside the centre's lock: Present on the delivering
// thread, CanPresent on any thread.
class UserNotificationPresenter
{
public:
    virtual ~UserNotificationPresenter() = default;
    // Whether the desktop can show notices at all (it has a tray).
    virtual bool CanPresent() const = 0;
    virtual void Present(const UserNotification& notification) = 0;
};

// The system's user notification centre. It records what is delivered, in
// delivery order, so that the printed view and tests see it and can play
// the user (Activate); a presenter, where the desktop view sets one, shows
// each notice on the desktop as well. Without a presenter that can show
// notices the centre answers false to IsAvailable (callers show their own
// windows instead, or say in the log that they deliver anyway). Any thread
// (one mutex).
class UserNotificationCenter
{
public:
    // The process-wide centre.
    static UserNotificationCenter& Default();

    UserNotificationCenter() = default;
    UserNotificationCenter(const UserNotificationCenter&) = delete;
    UserNotificationCenter& operator=(const UserNotificationCenter&) = delete;

    // Whether the desktop shows the notices: a presenter is set and can.
    bool IsAvailable() const;

    // The presenter is held weakly; an expired one shows nothing.
    void SetPresenter(std::weak_ptr<UserNotificationPresenter> presenter);

    // The delegate is held weakly; an expired one is not called.
    void SetDelegate(std::weak_ptr<UserNotificationCenterDelegate> delegate);
    // Records the notice (with a fresh serial, which it answers), hands it
    // to the presenter and tells the delegate it was delivered.
    std::uint64_t Deliver(UserNotification notification);
    std::vector<UserNotification> Delivered() const;
    void RemoveDelivered(std::uint64_t serial);
    // The user clicks a delivered notice: the delegate hears of it. False
    // when no delivered notice has that serial.
    bool Activate(std::uint64_t serial);
    // Forgets every delivered notice, the delegate and the presenter (tests
    // start afresh).
    void Reset();

private:
    std::shared_ptr<UserNotificationCenterDelegate> LockedDelegate() const;

    mutable std::mutex m_mutex;
    std::weak_ptr<UserNotificationCenterDelegate> m_delegate;
    std::weak_ptr<UserNotificationPresenter> m_presenter;
    std::vector<UserNotification> m_delivered;
    std::uint64_t m_lastSerial = 0;
};

}  // namespace klplatform
