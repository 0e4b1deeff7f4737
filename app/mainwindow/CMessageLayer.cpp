#include "app/mainwindow/CMessageLayer.h"

#include <mutex>
#include <utility>

#include <boost/signals2/signal.hpp>

#include "app/mainwindow/IMasterMessageHandler.h"
#include "app/mainwindow/MessageLayerNeighbours.h"
#include "app/text/TranslateStringID.h"
#include "core/errors/CException.h"
#include "core/identity/ProductVersion.h"
#include "core/logging/LogFormat.h"
#include "core/logging/Logging.h"
#include "core/system/AdminUser.h"
#include "core/system/SystemInformation.h"
#include "core/text/TextConversion.h"
#include "core/text/dates/DateTime.h"
#include "core/wire/BCommand.h"
#include "settings/classes/UserSettings.h"
#include "settings/classes/UserSettingsKeys.h"
#include "settings/records/IMessageBox.h"
#include "settings/store/ISettings.h"

namespace klgui
{
namespace
{

using klhelper::Log;
using klhelper::LogFormat;

constexpr std::uint8_t kParamText = 8;
constexpr std::uint8_t kParamCaption = 20;
constexpr std::uint8_t kParamNoImmediateDisplay = 21;
constexpr std::uint8_t kParamText22 = 22;
constexpr std::uint8_t kParamDisplayType = 23;
constexpr std::uint8_t kParamUrl = 24;
constexpr std::uint8_t kParamDontShowAgain = 25;
constexpr std::uint8_t kParamMessageID = 26;
constexpr std::uint8_t kParamText27 = 27;
constexpr std::uint8_t kParamButtons = 28;
constexpr std::uint8_t kParamValue29 = 29;
constexpr std::uint8_t kParamMode = 30;
constexpr std::uint8_t kParamText31 = 31;
constexpr std::uint8_t kParamHeight = 32;
constexpr std::uint8_t kParamWidth = 33;
constexpr std::uint8_t kParamAudience = 35;

constexpr int kModeStore = 1;
constexpr int kModeShow = 2;
constexpr std::int32_t kMaximumDialogSide = 5000;
constexpr std::uint8_t kMessageRequestType = 38;
constexpr std::uint8_t kContactListClass = 3;
// The request's fields: the message's ID, the interface's language and
// country, this installation's client ID, its version and its module code.
constexpr std::uint8_t kRequestParamMessageID = 1;
constexpr std::uint8_t kRequestParamLanguage = 2;
constexpr std::uint8_t kRequestParamCountry = 3;
constexpr std::uint8_t kRequestParamClientID = 4;
constexpr std::uint8_t kRequestParamVersion = 5;
constexpr std::uint8_t kRequestParamModule = 6;
constexpr std::uint32_t kRequestTimeoutSeconds = 10;
constexpr std::uint32_t kOrdinaryPartnerCode = 10802;
constexpr std::uint32_t kAccountSignedIn = 4;
constexpr int kAccountMessage = 42;
constexpr int kInAppListMessage = 35;

using Signal = boost::signals2::signal<void(int)>;

struct LayerState
{
    std::mutex storeMutex;  // the store only
    std::map<int, CMessageLayer::MessageParameters> store;

    std::mutex registryMutex;  // the listener signals
    std::map<int, std::shared_ptr<Signal>> listeners;

    std::mutex subscriptionMutex;
    std::vector<boost::signals2::scoped_connection> subscriptions;
};

LayerState& State()
{
    static LayerState state;
    return state;
}

std::shared_ptr<klhelper::ISettings> Settings()
{
    return klshared::GetUserSettings();
}

template <typename Read>
auto ReadSetting(const wchar_t* key, Read read) -> decltype(read(*Settings()))
{
    const auto settings = Settings();
    if (!settings || !settings->IsPropertyRegistered(key))
    {
        return {};
    }
    return read(*settings);
}

std::int32_t ClientIdOfSession()
{
    return ReadSetting(L"ClientIdOfSession",
                       [](klhelper::ISettings& s) { return s.GetInt(L"ClientIdOfSession"); });
}

bool IsLoggedIn()
{
    return ReadSetting(L"Is_Logged_In",
                       [](klhelper::ISettings& s) { return s.GetBool(L"Is_Logged_In"); });
}

std::wstring VersionSetting()
{
    return ReadSetting(L"Version", [](klhelper::ISettings& s) { return s.GetString(L"Version"); });
}

// Each two-character sequence backslash-n becomes a line feed.
std::wstring UnescapeLineFeeds(std::wstring text)
{
    std::size_t position = 0;
    while ((position = text.find(L"\\n", position)) != std::wstring::npos)
    {
        text.replace(position, 2, L"\n");
        ++position;
    }
    return text;
}

std::int32_t IntParameter(const klhelper::BCommand& command, std::uint8_t number)
{
    const auto value = command.GetParamInt(number);
    return value.first != 0 ? value.second : 0;
}

bool BoolParameter(const klhelper::BCommand& command, std::uint8_t number)
{
    const auto value = command.GetParamBool(number);
    return value.first != 0 && value.second;
}

std::wstring TextParameter(const klhelper::BCommand& command, std::uint8_t number)
{
    return command.GetParamString(number).second;
}

bool HasValidSize(const CMessageLayer::MessageParameters& parameters)
{
    return parameters.height >= 1 && parameters.height <= kMaximumDialogSide &&
           parameters.width >= 1 && parameters.width <= kMaximumDialogSide;
}

bool ComputeValid(const CMessageLayer::MessageParameters& parameters)
{
    if (parameters.displayType < CMessageLayer::MessageBox ||
        parameters.displayType > CMessageLayer::TextOnly)
    {
        return false;
    }
    if (parameters.displayType == CMessageLayer::HostedWebDialog &&
        (!CMessageLayer::IsValidWebAddress(parameters.url) || !HasValidSize(parameters)))
    {
        return false;
    }
    if (parameters.displayType == CMessageLayer::TextOnly && parameters.text.empty())
    {
        return false;
    }
    for (const auto& button : parameters.buttons)
    {
        if (button.action == klhelper::CButtonPropertiesType::kActionOpenURL &&
            !CMessageLayer::IsValidWebAddress(button.parameter))
        {
            return false;
        }
    }
    return true;
}

void ReplaceFirst(std::wstring& text, const std::wstring& key, const std::wstring& value)
{
    if (key.empty())
    {
        return;
    }
    const std::size_t found = text.find(key);
    if (found != std::wstring::npos)
    {
        text.replace(found, key.size(), value);
    }
}

// What a button does when pressed (and for the auto action); empty for the
// actions without a function.
std::function<void()> ActionFunction(const CMessageLayer::ButtonProperties& button)
{
    switch (button.action)
    {
        case 0:
        case 1:
        case 6:
        case 9:
            return {};
        case 2:
        case 3:
        case 7:
            // The value still reaches the caller through the result function.
            return [] {};
        case klhelper::CButtonPropertiesType::kActionOpenURL:
        {
            const std::wstring address = button.parameter;
            return [address]
            {
                if (CMessageLayer::IsValidWebAddress(address))
                {
                    klhelper::OpenURL(address);
                }
                else
                {
                    Log(L"URL is not valid. no browser window opened.", klhelper::LogLevelInfo);
                }
            };
        }
        case klhelper::CButtonPropertiesType::kActionAuto:
            Log(L"Action type \"Auto\" invalid for message box.", klhelper::LogLevelInfo);
            return {};
        default:
            Log(L"invalid action type for message box.", klhelper::LogLevelInfo);
            return {};
    }
}

// The position of a button ID in the box: 1 first, 3 second, 2 third, 4
// fourth; -1 for any other ID.
int PositionOfButton(std::uint32_t buttonID)
{
    switch (buttonID)
    {
        case 1:
            return 0;
        case 3:
            return 1;
        case 2:
            return 2;
        case 4:
            return 3;
        default:
            return -1;
    }
}

bool ShowMessageBox(const CMessageLayer::MessageParameters& parameters,
                    const std::wstring& suppressionKey, const CMessageLayer::ResultFunction& result)
{
    const auto neighbours = GetMessageLayerNeighbours();
    const auto box = neighbours ? neighbours->CreateMessageBox(parameters.caption, parameters.text,
                                                               suppressionKey)
                                : nullptr;
    std::map<int, CMessageLayer::ButtonAction> actions;
    if (box)
    {
        for (const auto& button : parameters.buttons)
        {
            const int position = PositionOfButton(button.buttonID);
            if (position < 0)
            {
                Log(L"Invalid Button ID. No Button displayed for this ID.", klhelper::LogLevelInfo);
                continue;
            }
            box->SetButton(position, button.text, ActionFunction(button));
            actions[position] = button.action;
            if (button.timerSeconds != 0)
            {
                box->SetTimer(static_cast<int>(button.timerSeconds), position);
            }
        }
    }
    if (!box)
    {
        Log(LogFormat(L"CMessageLayer: no message-box handler, message %1% not shown") %
                parameters.messageID,
            klhelper::LogLevelWarning);
        // Nothing is on screen: the caller may still show its own text.
        return false;
    }
    if (result)
    {
        box->ShowWithCallback(
            [actions, result](int pressed, bool timedOut)
            {
                const auto found = actions.find(pressed);
                result(found != actions.end() ? found->second : 0, timedOut);
            });
    }
    else
    {
        box->Show();
    }
    neighbours->AddMessageBox(box);
    return true;
}

void RunAutoAction(const CMessageLayer::MessageParameters& parameters)
{
    if (parameters.buttons.empty())
    {
        Log(L"No properties for auto action. Nothing done.", klhelper::LogLevelInfo);
        return;
    }
    const auto action = ActionFunction(parameters.buttons.front());
    if (!action)
    {
        Log(L"Function for auto action is null. Nothing done.", klhelper::LogLevelInfo);
        return;
    }
    action();
}

// Raises the listeners of `id` under the registry lock.
void NotifyListeners(int id)
{
    LayerState& state = State();
    std::lock_guard<std::mutex> lock(state.registryMutex);
    const auto found = state.listeners.find(id);
    if (found != state.listeners.end())
    {
        (*found->second)(id);
    }
}

void RequestStartupMessages()
{
    // Once online: the address of the in-app message list, which its
    // handler otherwise asks for only when its timer runs.
    CMessageLayer::RequestMessage(kInAppListMessage, false);
}

void OnSignInChanged()
{
    if (IsLoggedIn() && ClientIdOfSession() != 0)
    {
        RequestStartupMessages();
    }
}

}  // namespace

void CMessageLayer::Init()
{
    Log(L"CMessageLayer::Init()", klhelper::LogLevelInfo);
    LayerState& state = State();
    std::vector<boost::signals2::scoped_connection> connections;
    if (const auto settings = Settings())
    {
        for (const wchar_t* key : {L"Is_Logged_In", L"ClientIdOfSession"})
        {
            if (settings->IsPropertyRegistered(key))
            {
                connections.emplace_back(settings->ConnectValueChanged(
                    key, [](const std::wstring&, const klhelper::PropertyValue&)
                    { OnSignInChanged(); }));
            }
        }
    }
    if (const auto neighbours = GetMessageLayerNeighbours())
    {
        connections.emplace_back(neighbours->ConnectAccountLoginState(
            [](int loginState)
            {
                if (loginState == static_cast<int>(kAccountSignedIn))
                {
                    RequestMessage(kAccountMessage, false);
                }
            }));
    }
    {
        std::lock_guard<std::mutex> lock(state.subscriptionMutex);
        for (auto& connection : connections)
        {
            state.subscriptions.push_back(std::move(connection));
        }
    }
    OnSignInChanged();
}

void CMessageLayer::Shutdown()
{
    LayerState& state = State();
    std::vector<boost::signals2::scoped_connection> subscriptions;
    {
        std::lock_guard<std::mutex> lock(state.subscriptionMutex);
        subscriptions.swap(state.subscriptions);
    }
    subscriptions.clear();
    std::map<int, std::shared_ptr<Signal>> listeners;
    {
        std::lock_guard<std::mutex> lock(state.registryMutex);
        listeners.swap(state.listeners);
    }
    std::lock_guard<std::mutex> lock(state.storeMutex);
    state.store.clear();
}

bool CMessageLayer::IsValidWebAddress(const std::wstring& address)
{
    for (const wchar_t* prefix : {L"http://", L"www.", L"https://"})
    {
        if (address.compare(0, std::wcslen(prefix), prefix) == 0)
        {
            return true;
        }
    }
    return false;
}

CMessageLayer::MessageParameters CMessageLayer::GetMessageParametersFromBCommand(
    const klhelper::BCommand& command)
{
    MessageParameters parameters;
    parameters.text = UnescapeLineFeeds(TextParameter(command, kParamText));
    parameters.caption = UnescapeLineFeeds(TextParameter(command, kParamCaption));
    parameters.url = TextParameter(command, kParamUrl);
    parameters.text27 = TextParameter(command, kParamText27);
    parameters.displayType = IntParameter(command, kParamDisplayType);
    parameters.text22 = UnescapeLineFeeds(TextParameter(command, kParamText22));
    parameters.noImmediateDisplay = BoolParameter(command, kParamNoImmediateDisplay);
    try
    {
        parameters.buttons =
            command.GetParamVector(kParamButtons, &klhelper::CButtonPropertiesType::FromBytes)
                .second;
    }
    catch (const klhelper::CException& error)
    {
        Log(L"CMessageLayer::GetMessageParametersFromBCommand(): "
            L"Caught exception while retrieving ButtonProperties: " +
                klhelper::Utf8ToWString(error.what()),
            klhelper::LogLevelCritical);
        parameters.buttons.clear();
    }
    parameters.value29 = IntParameter(command, kParamValue29);
    parameters.offerDontShowAgain = BoolParameter(command, kParamDontShowAgain);
    parameters.messageID = IntParameter(command, kParamMessageID);
    parameters.receivedAt = klhelper::GetTickCountSec();
    parameters.text31 = TextParameter(command, kParamText31);
    parameters.height = IntParameter(command, kParamHeight);
    parameters.width = IntParameter(command, kParamWidth);
    parameters.audience = IntParameter(command, kParamAudience);
    parameters.valid = ComputeValid(parameters);
    return parameters;
}

void CMessageLayer::DisplayBCommandMessage(const klhelper::BCommand& command, int status)
{
    if (status == 2)
    {
        Log(L"CMessageLayer::DisplayBCommandMessage(): canceled", klhelper::LogLevelInfo);
        return;
    }
    if (status == 1)
    {
        Log(L"Timeout for master message.", klhelper::LogLevelInfo);
        return;
    }
    if (!command.HasParam(kParamMessageID))
    {
        Log(L"Message id not set in DisplayBCommandMessage()", klhelper::LogLevelInfo);
        return;
    }
    const MessageParameters parameters = GetMessageParametersFromBCommand(command);
    if (!parameters.valid)
    {
        Log(LogFormat(L"Invalid message in DisplayBCommandMessage(). Message ID %1%") %
                parameters.messageID,
            klhelper::LogLevelInfo);
        return;
    }
    if (!command.HasParam(kParamMode))
    {
        return;
    }
    const std::int32_t mode = IntParameter(command, kParamMode);
    if (mode == kModeStore)
    {
        StoreMessage(command);
    }
    else if (mode == kModeShow)
    {
        if (!parameters.noImmediateDisplay)
        {
            ShowSpecificMessage(parameters, BuildPlaceholders(), nullptr);
        }
    }
    else
    {
        Log(L"Invalid message mode for Master message.", klhelper::LogLevelInfo);
    }
}

void CMessageLayer::StoreMessage(const klhelper::BCommand& command)
{
    if (!command.HasParam(kParamMessageID))
    {
        Log(L"Message id was not set.", klhelper::LogLevelInfo);
        return;
    }
    MessageParameters parameters = GetMessageParametersFromBCommand(command);
    const int id = parameters.messageID;
    const bool valid = parameters.valid;
    {
        LayerState& state = State();
        std::lock_guard<std::mutex> lock(state.storeMutex);
        state.store[id] = std::move(parameters);
    }
    if (!valid)
    {
        Log(LogFormat(L"Message with id %1% was invalid") % id, klhelper::LogLevelInfo);
        return;
    }
    Log(LogFormat(L"MessageLayer: Received and saved message with ID %1%") % id,
        klhelper::LogLevelVerbose);
    NotifyListeners(id);
}

bool CMessageLayer::IsMessageAvailable(int id)
{
    LayerState& state = State();
    std::lock_guard<std::mutex> lock(state.storeMutex);
    const auto found = state.store.find(id);
    return found != state.store.end() && found->second.valid;
}

void CMessageLayer::RequestMessage(int id, bool force)
{
    if (!force && IsMessageAvailable(id))
    {
        return;
    }
    klhelper::BCommand request(kMessageRequestType, kContactListClass, nullptr);
    request.AddParamUInt(kRequestParamMessageID, static_cast<std::uint32_t>(id));
    request.AddParam(kRequestParamLanguage, TranslateStringID(L"IDS_LNG"));
    request.AddParam(kRequestParamCountry, klhelper::GetCountryCode());
    request.AddParamUInt(kRequestParamClientID, static_cast<std::uint32_t>(ClientIdOfSession()));
    request.AddParam(kRequestParamVersion, VersionSetting());
    request.AddParam(kRequestParamModule, klhelper::GetModuleCode());

    // Unavailable until the answer arrives (and after a time-out). Reset
    // before sending: over the link in this process the answer may arrive
    // before the send returns, and must not be wiped out.
    {
        LayerState& state = State();
        std::lock_guard<std::mutex> lock(state.storeMutex);
        state.store[id] = MessageParameters();
    }
    const auto neighbours = GetMessageLayerNeighbours();
    if (!neighbours || !neighbours->SendRequest(request, &CMessageLayer::DisplayBCommandMessage,
                                                kRequestTimeoutSeconds))
    {
        Log(LogFormat(L"CMessageLayer::RequestMessage(): no contact-list link, message %1% not "
                      L"requested") %
                id,
            klhelper::LogLevelWarning);
    }
}

CMessageLayer::ShowMessageFromID_Result CMessageLayer::ShowMessageFromID(
    int id, const Replacements& replacements, ResultFunction result)
{
    if (id < kFirstMessageID || id > kLastMessageID)
    {
        Log(LogFormat(L"MessageLayer.ShowMessageFromID: invalid message ID %1%") % id,
            klhelper::LogLevelInfo);
        return InvalidID;
    }
    // The in-app message of the ID's place comes first.
    static const std::map<int, int> kInAppPlaces = {{4, 2}, {5, 3}, {6, 1}, {14, 5}, {34, 8}};
    const auto place = kInAppPlaces.find(id);
    const auto neighbours = GetMessageLayerNeighbours();
    if (place != kInAppPlaces.end() && neighbours)
    {
        const Replacements copy = replacements;
        auto fallback = [id, copy, result] { ShowMessageFromID(id, copy, result); };
        if (id == 4)
        {
            neighbours->OnTrigger(2, 1);
        }
        else if (id == 5)
        {
            neighbours->OnTrigger(3, 1);
        }
        const int messageID = neighbours->GetMessageForPlace(place->second, false);
        if (messageID != 0)
        {
            if (id == 34)
            {
                neighbours->SetMessageAction(messageID, 0,
                                             [result]
                                             {
                                                 if (result)
                                                 {
                                                     result(1, false);
                                                 }
                                             });
                neighbours->SetMessageAction(messageID, 1,
                                             [result]
                                             {
                                                 if (result)
                                                 {
                                                     result(9, false);
                                                 }
                                             });
            }
            if (neighbours->ShowMessage(messageID, fallback))
            {
                return Shown;
            }
        }
    }
    MessageParameters parameters;
    {
        LayerState& state = State();
        std::lock_guard<std::mutex> lock(state.storeMutex);
        const auto found = state.store.find(id);
        if (found == state.store.end() || !found->second.valid)
        {
            return NotAvailable;
        }
        parameters = found->second;
    }
    ApplyReplacements(parameters, replacements);
    return ShowSpecificMessage(std::move(parameters), BuildPlaceholders(), std::move(result))
               ? Shown
               : AvailableNotShown;
}

bool CMessageLayer::IsShowableType(const ShowMessageFromID_Result* result)
{
    return !result || (*result != Shown && *result != AvailableNotShown);
}

bool CMessageLayer::ShowSpecificMessage(MessageParameters parameters,
                                        const Replacements& placeholders, ResultFunction result)
{
    if (parameters.audience == 1)
    {
        return false;
    }
    if (parameters.audience == 2)
    {
        const auto neighbours = GetMessageLayerNeighbours();
        const bool service = neighbours && neighbours->IsServiceRunning();
        if (!service && !klhelper::IsAdminUser())
        {
            return false;
        }
    }
    ApplyReplacements(parameters, placeholders);
    switch (parameters.displayType)
    {
        case MessageBox:
        {
            std::wstring key;
            if (parameters.offerDontShowAgain)
            {
                key = klshared::UserSettingsKeys::MsgBoxDontShow_ServerMessagePrefix +
                      std::to_wstring(parameters.messageID);
                const auto settings = Settings();
                if (settings && settings->IsPropertyRegistered(key) && settings->GetBool(key))
                {
                    return false;
                }
            }
            return ShowMessageBox(parameters, key, result);
        }
        case HostedWebDialog:
            if (parameters.height <= 0 || parameters.width <= 0)
            {
                Log(L"Invalid window size for HostedBrowserDialog in ShowSpecificMessage().",
                    klhelper::LogLevelInfo);
            }
            // No hosted web dialog on this platform.
            return true;
        case HtaFile:
            return true;
        case AutoAction:
            RunAutoAction(parameters);
            return true;
        case TextOnly:
            return false;
        default:
            Log(L"No matching display type found.", klhelper::LogLevelInfo);
            return false;
    }
}

std::wstring CMessageLayer::GetMessageText(int id)
{
    LayerState& state = State();
    std::lock_guard<std::mutex> lock(state.storeMutex);
    const auto found = state.store.find(id);
    return found != state.store.end() && found->second.valid ? found->second.text : std::wstring();
}

boost::signals2::connection CMessageLayer::RegisterMasterMessageHandler(
    std::weak_ptr<IMasterMessageHandler> handler, int id, bool request)
{
    LayerState& state = State();
    boost::signals2::connection connection;
    {
        std::lock_guard<std::mutex> lock(state.registryMutex);
        auto& signal = state.listeners[id];
        if (!signal)
        {
            signal = std::make_shared<Signal>();
        }
        connection = signal->connect(
            [handler](int messageID)
            {
                if (const auto alive = handler.lock())
                {
                    alive->OnMasterMessage(messageID);
                }
            });
    }
    if (IsMessageAvailable(id))
    {
        NotifyListeners(id);
    }
    else if (request)
    {
        RequestMessage(id, false);
    }
    return connection;
}

void CMessageLayer::OnPartnerCode(std::uint32_t partnerCode)
{
    if (partnerCode == 0 || partnerCode == kOrdinaryPartnerCode)
    {
        return;
    }
    RequestMessage(6, false);
    RequestMessage(14, false);
}

CMessageLayer::Replacements CMessageLayer::BuildPlaceholders()
{
    Replacements placeholders;
    placeholders[L"@@id@@"] = std::to_wstring(ClientIdOfSession());
    placeholders[L"@@ic@@"] = std::to_wstring(
        ReadSetting(L"ClientIC", [](klhelper::ISettings& s) { return s.GetInt(L"ClientIC"); }));
    placeholders[L"@@lng@@"] = TranslateStringID(L"IDS_LNG");
    placeholders[L"@@version@@"] = VersionSetting();
    placeholders[L"@@companyname@@"] = std::wstring();
    return placeholders;
}

void CMessageLayer::ApplyReplacements(MessageParameters& parameters, const Replacements& map)
{
    for (const auto& [key, value] : map)
    {
        for (std::wstring* text : {&parameters.text, &parameters.caption, &parameters.url,
                                   &parameters.text27, &parameters.text22, &parameters.text31})
        {
            ReplaceFirst(*text, key, value);
        }
        for (auto& button : parameters.buttons)
        {
            ReplaceFirst(button.parameter, key, value);
        }
    }
}

}  // namespace klgui
