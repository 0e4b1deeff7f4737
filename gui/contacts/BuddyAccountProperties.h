#pragma once

// The signed-in account's properties as the interface shows them.
class BuddyAccountProperties
{
public:
    void RegisterObservers() { m_observing = true; }
    void RemoveObservers() { m_observing = false; }
    bool IsObserving() const { return m_observing; }

private:
    bool m_observing = false;
};
