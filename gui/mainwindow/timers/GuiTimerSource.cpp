/*
 * Provides one-shot timers from two sources, one on the I/O service and one on the main loop. In
 * both, the timer object and its pending function share an atomic flag, and whichever clears it
 * first decides whether the function runs. A caller therefore keeps the returned timer for as long
 * as it wants the function to run.
 */
#include "gui/mainwindow/timers/GuiTimerSource.h"

#include <atomic>

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>

#include "core/io/CIOService.h"
#include "core/logging/Logging.h"
#include "platform/application/loop/MainLoop.h"

namespace klgui
{
namespace
{

// Shared between a timer and its pending function: the function runs only
// while the flag is still set.
using LiveFlag = std::shared_ptr<std::atomic<bool>>;

class IOServiceTimer : public GuiTimer
{
public:
    IOServiceTimer(boost::asio::io_context& service, std::chrono::milliseconds delay,
                   GuiTimerSource::Function function)
        : m_timer(std::make_shared<boost::asio::steady_timer>(service, delay)),
          m_live(std::make_shared<std::atomic<bool>>(true))
    {
        // The handler keeps the asio timer alive until it ran; the flag
        // makes a cancellation that races with the expiry win.
        m_timer->async_wait(
            [timer = m_timer, live = m_live,
             function = std::move(function)](const boost::system::error_code& error)
            {
                // A cancelled wait arrives with an error and stops here. Without an error, the
                // exchange lets either this handler or Cancel take the flag, never both.
                if (!error && live->exchange(false))
                {
                    // The flag is already false, so a function that destroys its own timer makes
                    // Cancel do nothing.
                    function();
                }
            });
    }
    ~IOServiceTimer() override { Cancel(); }
    void Cancel() override
    {
        if (m_live->exchange(false))
        {
            // An asio timer must not be used from two threads at once, so the cancel is posted to
            // its executor; the captured pointer keeps it alive until then.
            boost::asio::post(m_timer->get_executor(), [timer = m_timer] { timer->cancel(); });
        }
    }

private:
    std::shared_ptr<boost::asio::steady_timer> m_timer;
    LiveFlag m_live;
};

class IOServiceTimerSource : public GuiTimerSource
{
public:
    std::unique_ptr<GuiTimer> Start(std::chrono::milliseconds delay, Function function) override
    {
        auto* service = klhelper::CIOService::Instance();
        if (!service)
        {
            klhelper::Log(L"GuiTimerSource::IOService(): no I/O service, timer not started",
                          klhelper::LogLevelWarning);
            // The caller gets null and the function never runs.
            return nullptr;
        }
        return std::make_unique<IOServiceTimer>(*service, delay, std::move(function));
    }
};

class MainLoopTimer : public GuiTimer
{
public:
    explicit MainLoopTimer(LiveFlag live) : m_live(std::move(live)) {}
    ~MainLoopTimer() override { Cancel(); }
    // Nothing is withdrawn from the main loop; the posted function still comes due and finds the
    // flag cleared.
    void Cancel() override { m_live->store(false); }

private:
    LiveFlag m_live;
};

class MainLoopTimerSource : public GuiTimerSource
{
public:
    std::unique_ptr<GuiTimer> Start(std::chrono::milliseconds delay, Function function) override
    {
        auto live = std::make_shared<std::atomic<bool>>(true);
        klplatform::MainLoop::Instance().PostDelayed(delay,
                                                     [live, function = std::move(function)]
                                                     {
                                                         if (live->exchange(false))
                                                         {
                                                             function();
                                                         }
                                                     });
        return std::make_unique<MainLoopTimer>(std::move(live));
    }
};

}  // namespace

std::chrono::milliseconds GuiTimerSource::Now() const
{
    // The steady clock does not jump when the system time is set; its epoch is arbitrary, so only
    // differences between two values mean anything.
    return std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
}

std::shared_ptr<GuiTimerSource> GuiTimerSource::IOService()
{
    static const auto source = std::make_shared<IOServiceTimerSource>();
    return source;
}

std::shared_ptr<GuiTimerSource> GuiTimerSource::MainLoop()
{
    static const auto source = std::make_shared<MainLoopTimerSource>();
    return source;
}

}  // namespace klgui
