#pragma once

#include "app/boxes/KLSingleton.h"

// The incoming-session interface of the support edition.
class ServerGUIInterface : public KLSingleton<ServerGUIInterface>
{
public:
    void RemoveAllServerThreads() { ++m_removals; }
    void EnforcePasswordSecurity(bool enforce) { m_passwordSecurityEnforced = enforce; }
    bool IsPasswordSecurityEnforced() const { return m_passwordSecurityEnforced; }
    int GetServerThreadRemovals() const { return m_removals; }

private:
    bool m_passwordSecurityEnforced = false;
    int m_removals = 0;
};
