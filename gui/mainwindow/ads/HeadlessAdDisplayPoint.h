#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "app/mainwindow/CAdDisplayPoint.h"

namespace klhelper
{
class CThread;
}

namespace klplatform
{
class HeadlessWindow;
class TextView;
}  // namespace klplatform

namespace klgui
{

struct AdPageText;
class RecordValueView;

// The display point of this platform: a window titled with its place
// ("In-app message 8") that shows the page's address ("Page"), its title
// as a headline and its text, and prints its state ("State": loading,
// ready, shown, marked to be deleted), with one button per action callback
// ("Action 0", …). Loading is an HTTP GET of the address on a thread of its
// own; a 200 answer makes the page ready, read as text (AdPageText). A page
// that cannot be loaded gives way to the fallback of its LoadAndShow, and
// the next LoadAndShow skips it. While the window is shown, the place is
// suppressed in the in-app message handler.
//
// Threads: the load runs on its own thread and hands its outcome to the
// main thread; the window and the state change on the main thread. Close
// joins the load.
class HeadlessAdDisplayPoint : public CAdDisplayPoint,
                               public std::enable_shared_from_this<HeadlessAdDisplayPoint>
{
public:
    // Whom the display point tells about its place: suppressed while shown,
    // and which place a LoadAndShow asked for.
    struct Handler
    {
        std::function<void(int place, int value)> setPlaceSuppressed;
        std::function<void(int place)> requested;
        // The page load's time-out in milliseconds (0: the default).
        std::function<int()> loadTimeout;
    };

    static std::shared_ptr<HeadlessAdDisplayPoint> Create(int id, const std::wstring& address,
                                                          int place, Handler handler);
    ~HeadlessAdDisplayPoint() override;

    void Close() override;
    void SetToBeDeleted() override;
    std::string GetState() const;
    std::shared_ptr<klplatform::HeadlessWindow> GetWindow() const { return m_window; }

protected:
    bool Load(bool flag) override;
    bool Display(bool flag) override;

private:
    class Page;

    HeadlessAdDisplayPoint(int id, const std::wstring& address, int place, Handler handler);
    void BuildViews();
    void Loaded(bool ready, const AdPageText& page);
    void Present();
    void SetState(const std::string& state);
    void UpdateButtons();
    void JoinLoad();

    const Handler m_handler;
    const std::shared_ptr<klplatform::HeadlessWindow> m_window;
    std::shared_ptr<Page> m_page;
    std::shared_ptr<klplatform::TextView> m_addressView;
    std::shared_ptr<RecordValueView> m_stateValue;
    std::shared_ptr<klplatform::TextView> m_titleView;
    std::shared_ptr<klplatform::TextView> m_textView;

    mutable std::mutex m_stateMutex;  // the members below
    std::string m_state;
    bool m_showWhenReady = false;
    std::shared_ptr<klhelper::CThread> m_load;
};

}  // namespace klgui
