#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/mainwindow/CAdDisplayPoint.h"

namespace kltest
{

// A display point whose page is ready at once when `readyOnLoad` is set:
// Load makes the content ready (or not), Display presents it when ready.
// It records what it was asked and can press its buttons. Any thread.
class FakeAdDisplayPoint : public klgui::CAdDisplayPoint
{
public:
    class Content : public klgui::IAdContent
    {
    public:
        explicit Content(FakeAdDisplayPoint& owner) : m_owner(owner) {}
        void Present() override { m_owner.SetPresented(true); }
        bool IsReady() const override { return ready; }
        std::atomic<bool> ready{false};

    private:
        FakeAdDisplayPoint& m_owner;
    };

    FakeAdDisplayPoint(int id, const std::wstring& address, int place, bool readyOnLoad = true)
        : CAdDisplayPoint(id, place, SplitAddress(address)), m_readyOnLoad(readyOnLoad)
    {
        m_content = std::make_shared<Content>(*this);
        SetContent(m_content);
        SetPresentable(true);
    }

    void Close() override
    {
        closed = true;
        SetPresented(false);
    }
    void PressButton(int index)
    {
        if (const auto callback = GetButtonCallback(index))
        {
            callback();
        }
    }
    void MakeReady() { m_content->ready = true; }
    void MarkPresented() { SetPresented(true); }

    std::atomic<int> loads{0};
    std::atomic<int> displays{0};
    std::atomic<bool> closed{false};

protected:
    bool Load(bool) override
    {
        ++loads;
        m_content->ready = m_readyOnLoad;
        return true;
    }
    bool Display(bool) override
    {
        ++displays;
        if (m_content->ready)
        {
            SetPresented(true);
            return true;
        }
        return false;
    }

private:
    const bool m_readyOnLoad;
    std::shared_ptr<Content> m_content;
};

}  // namespace kltest
