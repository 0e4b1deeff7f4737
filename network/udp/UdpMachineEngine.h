#pragma once

// The event engine shared by the UDP set-up machines, over boost.msm. Only a
// machine's own source file includes it, after raising the MPL limits that
// its transition table needs (see UdpHolePuncher.cpp).

#include <algorithm>
#include <deque>
#include <exception>
#include <functional>
#include <string>
#include <typeinfo>
#include <vector>

#include <boost/mpl/for_each.hpp>
#include <boost/mpl/size.hpp>
#include <boost/msm/back/state_machine.hpp>
#include <boost/msm/back/tools.hpp>
#include <boost/msm/front/functor_row.hpp>
#include <boost/msm/front/state_machine_def.hpp>

#include "core/logging/Logging.h"
#include "core/text/TextConversion.h"

namespace klasiolib
{
namespace kludpsm
{

// The text of a type as the run-time type information names it (mangled).
template <class T>
std::wstring TypeName()
{
    return klhelper::Utf8ToWString(typeid(T).name());
}

// The front-end base of both machines. boost.msm alone does not give the
// order of events these machines rely on: it clears its processing flag
// before the completion event and drains deferred events itself. So this
// layer keeps its own queue and processing flag in front of msm:
// - an event raised while another is processed waits in the queue, and the
//   queue drains in order before the outermost call returns;
// - once the status region is terminal, every event is dropped unseen;
// - only an event that some region handled, none deferred and no guard
//   refused is followed by the completion event, and then every deferred
//   event is offered again from the oldest; after any other outcome the
//   oldest deferred event not yet offered is;
// - an event no region takes is reported once per region (no_transition);
//   a standard exception from a row ends that event as handled, silently.
//
// Threads: only on the emerging connection's strand.
template <class Front>
class MachineEngine : public boost::msm::front::state_machine_def<Front>
{
public:
    using Back = boost::msm::back::state_machine<Front>;
    // msm's own queue is never used: this layer never calls msm re-entrantly.
    typedef int no_message_queue;

    template <class Event>
    void ProcessEvent(const Event& event)
    {
        if (IsTerminated())
        {
            return;
        }
        m_queue.push_back([this, event] { Dispatch(event); });
        if (!m_processing)
        {
            Drain();
        }
    }

    // Initial states, their entries and the completion event, then whatever
    // they raised.
    void StartMachine()
    {
        m_processing = true;
        Machine().start();
        Drain();
    }

    // A row's action that keeps the event for later (the deferral rows).
    template <class Event>
    void DeferEvent(const Event& event)
    {
        m_deferred.push_back(Deferred{[this, event] { Dispatch(event); }, true});
        m_deferring = true;
    }
    void DiscardDeferred() { m_deferred.clear(); }

    bool IsTerminated() { return Machine().template is_flag_active<boost::msm::TerminateFlag>(); }
    template <class Flag>
    bool IsFlagActive()
    {
        return Machine().template is_flag_active<Flag>();
    }
    template <class State>
    bool IsCurrent(int region)
    {
        return Machine().current_state()[region] ==
               boost::msm::back::get_state_id<typename Back::stt, State>::value;
    }

    // The state's type name, for the log line.
    static std::wstring StateName(int id)
    {
        static const std::vector<std::wstring> names = []
        {
            using States = typename boost::msm::back::generate_state_set<typename Back::stt>::type;
            constexpr int count = boost::mpl::size<States>::value;
            std::vector<char const*> raw(count, "");
            boost::mpl::for_each<States, boost::msm::wrap<boost::mpl::placeholders::_1>>(
                boost::msm::back::fill_state_names<typename Back::stt>(raw.data()));
            std::vector<std::wstring> converted;
            for (const char* name : raw)
            {
                converted.push_back(klhelper::Utf8ToWString(name));
            }
            return converted;
        }();
        return id >= 0 && id < static_cast<int>(names.size()) ? names[id] : std::wstring();
    }

    // The current states of every region, region 0 first, joined by "|".
    std::wstring StateList()
    {
        std::wstring list;
        for (int region = 0; region < Back::nr_regions::value; ++region)
        {
            list += (region == 0 ? L"" : L"|") + StateName(Machine().current_state()[region]);
        }
        return list;
    }

    // "UDP: text: (states)"; the states only at a verbose level, else "*".
    void Log(const std::wstring& text, int level)
    {
        if (level < klhelper::GetLogLevel())
        {
            return;
        }
        const std::wstring states =
            klhelper::GetLogLevel() <= klhelper::LogLevelVerbose ? StateList() : L"*";
        klhelper::Log(L"UDP: " + text + (text.empty() ? L"" : L": ") + L"(" + states + L")", level);
    }
    void Log(const klhelper::LogFormat& format, int level) { Log(format.Str(), level); }

    // msm's hooks.
    template <class Fsm, class Event>
    void no_transition(const Event&, Fsm&, int state)
    {
        Log(L"no transition from state " + StateName(state) + L" on event " + TypeName<Event>(),
            klhelper::LogLevelInfo);
    }
    template <class Fsm, class Event>
    void exception_caught(const Event&, Fsm&, std::exception&)
    {
    }

protected:
    Back& Machine() { return static_cast<Back&>(static_cast<Front&>(*this)); }

private:
    struct Deferred
    {
        std::function<void()> dispatch;
        bool offered = false;
    };

    void Drain()
    {
        m_processing = true;
        while (!m_queue.empty())
        {
            std::function<void()> next = std::move(m_queue.front());
            m_queue.pop_front();
            if (!IsTerminated())
            {
                next();
            }
        }
        m_processing = false;
    }

    template <class Event>
    void Dispatch(const Event& event)
    {
        m_deferring = false;
        const boost::msm::back::HandledEnum outcome = Machine().process_event(event);
        const bool exactlyHandled = outcome == boost::msm::back::HANDLED_TRUE && !m_deferring;
        if (exactlyHandled)
        {
            m_queue.push_back([this] { Dispatch(boost::msm::front::none()); });
            for (Deferred& entry : m_deferred)
            {
                entry.offered = false;
            }
            if (!m_deferred.empty())
            {
                m_queue.push_back(std::move(m_deferred.front().dispatch));
                m_deferred.pop_front();
            }
            return;
        }
        const auto next = std::find_if(m_deferred.begin(), m_deferred.end(),
                                       [](const Deferred& entry) { return !entry.offered; });
        if (next != m_deferred.end())
        {
            m_queue.push_back(std::move(next->dispatch));
            m_deferred.erase(next);
        }
    }

    std::deque<std::function<void()>> m_queue;
    std::deque<Deferred> m_deferred;
    bool m_processing = false;
    bool m_deferring = false;
};

// The row action that defers its event.
struct Defer
{
    template <class Event, class Fsm, class Source, class Target>
    void operator()(const Event& event, Fsm& fsm, Source&, Target&) const
    {
        fsm.DeferEvent(event);
    }
};

}  // namespace kludpsm
}  // namespace klasiolib
