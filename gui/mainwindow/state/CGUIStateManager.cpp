#include "gui/mainwindow/state/CGUIStateManager.h"

#include <boost/format.hpp>

#include "app/text/TranslateStringID.h"
#include "core/logging/Logging.h"
#include "core/wire/BCommand.h"
#include "core/wire/ipc/GuiStateNotice.h"
#include "core/wire/ipc/StatusTextNotice.h"
#include "gui/mainwindow/state/CStatusTextState.h"
#include "gui/mainwindow/timers/GuiTimerSource.h"
#include "ipc/InterProcessBase.h"

namespace klgui
{
namespace
{

constexpr std::uint8_t kCommandClass = klhelper::guistate::kClass;
constexpr std::uint8_t kStatusTextType = klhelper::statustext::kType;
constexpr std::uint8_t kGUIStateType = klhelper::guistate::kType;

}  // namespace

std::shared_ptr<CGUIStateManager> CGUIStateManager::Create(
    const std::shared_ptr<klinterprocessbase::InterProcessBase>& endpoint)
{
    return Create(endpoint, Options{});
}

std::shared_ptr<CGUIStateManager> CGUIStateManager::Create(
    const std::shared_ptr<klinterprocessbase::InterProcessBase>& endpoint, Options options)
{
    auto manager = std::make_shared<CGUIStateManager>(std::move(options));
    klinterprocessbase::IpcCommandHandlerBase::RegisterForCommands(manager, endpoint);
    return manager;
}

CGUIStateManager::CGUIStateManager(Options options)
    : m_options(std::move(options)),
      m_statusText(std::make_shared<CStatusTextState>(
          m_options.executor, m_options.timers ? m_options.timers : GuiTimerSource::IOService()))
{
    m_listeners.push_back(m_statusText);
}

CGUIStateManager::~CGUIStateManager() = default;

void CGUIStateManager::GetCommands(klinterprocessbase::CommandMap& commands)
{
    commands[kCommandClass][klinterprocessbase::PriorityDefault] = {kStatusTextType, kGUIStateType};
}

bool CGUIStateManager::HandleCommand(const std::shared_ptr<klhelper::BCommand>& command)
{
    if (!command)
    {
        return false;
    }
    switch (command->GetCommandType())
    {
        case kGUIStateType:
            HandleGUIState(*command);
            return true;
        case kStatusTextType:
            HandleStatusText(*command);
            return true;
        default:
            klhelper::Log(
                klhelper::LogFormat(L"CGUIStateManager::HandleIPCCommand: Registered "
                                    L"command %1% of class %2% without a handler") %
                    static_cast<int>(command->GetCommandType()) %
                    static_cast<int>(
                        command->GetParamUChar(klhelper::BCommand::kParamCommandClass).second),
                klhelper::LogLevelError);
            return false;
    }
}

void CGUIStateManager::HandleGUIState(const klhelper::BCommand& command)
{
    std::map<std::int32_t, std::list<std::weak_ptr<CGUIState>>> subscriptions;
    {
        std::lock_guard<std::mutex> lock(m_subscriptionsLock);
        subscriptions = m_subscriptions;
    }
    const std::int32_t stateId = command.GetParamInt(klhelper::guistate::kParamState).second;
    const std::int32_t value = command.GetParamInt(klhelper::guistate::kParamDetail).second;
    const bool active = command.GetParamUChar(klhelper::guistate::kParamActive).second != 0;
    if (!UpdateCounter(stateId, active))
    {
        return;
    }
    const auto found = subscriptions.find(stateId);
    if (found == subscriptions.end())
    {
        return;
    }
    for (const auto& weakListener : found->second)
    {
        if (const auto listener = weakListener.lock())
        {
            listener->SetState(stateId, value, active);
        }
    }
}

bool CGUIStateManager::UpdateCounter(std::int32_t stateId, bool active)
{
    std::lock_guard<std::mutex> lock(m_countersLock);
    std::int32_t& count = m_counters[stateId];
    const bool wasZero = count == 0;
    if (active)
    {
        ++count;
    }
    else if (count > 0)
    {
        --count;
    }
    return wasZero != (count == 0);
}

void CGUIStateManager::HandleStatusText(const klhelper::BCommand& command)
{
    m_statusText->SetStatusText(command.GetParamInt(klhelper::statustext::kParamKind).second,
                                command.GetParamString(klhelper::statustext::kParamTextId).second,
                                command.GetParamString(klhelper::statustext::kParamFirst).second,
                                command.GetParamString(klhelper::statustext::kParamSecond).second);
}

void CGUIStateManager::AddListener(const std::shared_ptr<CGUIState>& listener)
{
    std::lock_guard<std::mutex> lock(m_listenersLock);
    m_listeners.push_back(listener);
}

void CGUIStateManager::StartAll()
{
    std::vector<std::shared_ptr<CGUIState>> listeners;
    {
        std::lock_guard<std::mutex> lock(m_listenersLock);
        listeners = m_listeners;
    }
    for (const auto& listener : listeners)
    {
        listener->Start(*this);
    }
}

void CGUIStateManager::StopAll()
{
    std::lock_guard<std::mutex> lock(m_listenersLock);
    for (const auto& listener : m_listeners)
    {
        listener->Stop();
    }
    m_listeners.clear();
}

void CGUIStateManager::Subscribe(std::int32_t stateId, const std::weak_ptr<CGUIState>& listener)
{
    std::lock_guard<std::mutex> lock(m_subscriptionsLock);
    m_subscriptions[stateId].push_back(listener);
}

std::wstring CGUIStateManager::GetStatusMessageText(const std::wstring& textId,
                                                    const std::wstring& first,
                                                    const std::wstring& second)
{
    const std::wstring translated = TranslateStringID(textId.c_str());
    if (first.empty())
    {
        return translated;
    }
    try
    {
        boost::wformat format(translated);
        format % first;
        if (!second.empty())
        {
            format % second;
        }
        return format.str();
    }
    catch (const std::exception& error)
    {
        klhelper::LogException(L"CCGUIStateManager::GetStatusMessageText()", error);
        return translated;
    }
}

}  // namespace klgui
