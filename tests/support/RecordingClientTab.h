#pragma once

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "gui/client/window/tabs/ClientTabBase.h"

namespace kltest
{

// A tab of the remote-control window that records what the session
// controller asks of it. Any thread.
class RecordingClientTab : public klgui::ClientTabBase
{
public:
    explicit RecordingClientTab(int contentMode = 1) : m_contentMode(contentMode) {}

    int GetContentMode() const override { return m_contentMode; }
    bool SetPanelNotice(int kind, bool on) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_notices.emplace_back(kind, on);
        return true;
    }
    std::vector<std::pair<int, bool>> Notices() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_notices;
    }
    bool IsClosed() const override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_closed;
    }
    // Counts as holding a moved position for the next `turns` flushes.
    void KeepPendingFor(int turns)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_pendingTurns = turns;
    }
    bool FlushPendingMouseMove(int intervalMilliseconds) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_flushes.push_back(intervalMilliseconds);
        if (m_pendingTurns == 0)
        {
            return false;
        }
        --m_pendingTurns;
        return true;
    }
    void Close(int reason) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_closed = true;
        m_closeReasons.push_back(reason);
    }
    void Refresh() override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_refreshes;
    }
    void SetPartnerName(const std::wstring& name) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_partnerNames.push_back(name);
    }
    std::vector<std::wstring> PartnerNames() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_partnerNames;
    }

    std::vector<int> Flushes() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_flushes;
    }
    std::vector<int> CloseReasons() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_closeReasons;
    }
    int Refreshes() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_refreshes;
    }

private:
    mutable std::mutex m_mutex;
    const int m_contentMode;
    std::vector<std::pair<int, bool>> m_notices;
    bool m_closed = false;
    std::vector<int> m_flushes;
    int m_pendingTurns = 0;
    std::vector<int> m_closeReasons;
    int m_refreshes = 0;
    std::vector<std::wstring> m_partnerNames;
};

}  // namespace kltest
