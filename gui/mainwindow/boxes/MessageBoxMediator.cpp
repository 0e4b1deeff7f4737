#include "gui/mainwindow/boxes/MessageBoxMediator.h"

#include <cstdint>

#include "app/text/TranslateStringID.h"
#include "core/logging/Logging.h"
#include "core/wire/BCommand.h"
#include "core/wire/ipc/IncomingServiceCommands.h"
#include "settings/records/IMessageBox.h"
#include "settings/store/SettingsIpcEndpoint.h"

namespace klgui
{
namespace
{

const std::wstring kPlainPlaceholder = L"%s";
const std::wstring kTagStart = L"@@";
const std::wstring kDisplayNameTag = L"@@CUSTOM_DISPLAY_NAME@@";
constexpr std::uint8_t kBlockRemoteInputType = klhelper::incomingservice::blockremoteinput::kType;
constexpr std::uint32_t kDesktopProcesses = 4;

// A piece of the text being filled; inserted pieces are never searched.
struct Piece
{
    std::wstring text;
    bool inserted;
};

unsigned ParseAccount(const std::wstring& text)
{
    if (text.empty() || text.find_first_not_of(L"0123456789") != std::wstring::npos)
    {
        return 0;
    }
    try
    {
        const unsigned long value = std::stoul(text);
        return value > 0xffffffffUL ? 0 : static_cast<unsigned>(value);
    }
    catch (const std::exception&)
    {
        return 0;
    }
}

}  // namespace

std::wstring MessageBoxMediator::ReplacePlaceholders(const std::vector<std::wstring>& replacements,
                                                     const std::wstring& text)
{
    std::vector<Piece> pieces{{text, false}};
    std::size_t next = 0;

    // Plain placeholders, left to right.
    for (std::size_t index = 0; index < pieces.size() && next < replacements.size(); ++index)
    {
        if (pieces[index].inserted)
        {
            continue;
        }
        const std::size_t at = pieces[index].text.find(kPlainPlaceholder);
        if (at == std::wstring::npos)
        {
            continue;
        }
        const std::wstring after = pieces[index].text.substr(at + kPlainPlaceholder.size());
        pieces[index].text.resize(at);
        pieces.insert(pieces.begin() + static_cast<std::ptrdiff_t>(index) + 1,
                      {Piece{replacements[next++], true}, Piece{after, false}});
        ++index;  // the inserted piece; the loop goes on with the rest
    }

    // Tagged placeholders, left to right.
    bool stop = false;
    for (std::size_t index = 0; index < pieces.size() && !stop; ++index)
    {
        if (pieces[index].inserted)
        {
            continue;
        }
        const std::size_t at = pieces[index].text.find(kTagStart);
        if (at == std::wstring::npos)
        {
            continue;
        }
        if (pieces[index].text.compare(at, kDisplayNameTag.size(), kDisplayNameTag) != 0)
        {
            klhelper::Log(
                L"CMessageBoxImpl::CheckTextForPlaceHolders(): Unknown key word in "
                L"string \"" +
                    text + L"\"",
                klhelper::LogLevelError);
            break;
        }
        if (replacements.size() - next < 2)
        {
            break;
        }
        const unsigned account = ParseAccount(replacements[next]);
        const std::wstring name = BuddyName(account, replacements[next + 1]);
        next += 2;
        const std::wstring after = pieces[index].text.substr(at + kDisplayNameTag.size());
        pieces[index].text.resize(at);
        pieces.insert(pieces.begin() + static_cast<std::ptrdiff_t>(index) + 1,
                      {Piece{name, true}, Piece{after, false}});
        ++index;
    }

    std::wstring result;
    for (const auto& piece : pieces)
    {
        result += piece.text;
    }
    return result;
}

std::wstring MessageBoxMediator::BuddyName(unsigned /*accountId*/, const std::wstring& fallback)
{
    return fallback.empty() ? L"<unknown user>" : fallback;
}

std::wstring MessageBoxMediator::TitleForButtonType(int type)
{
    return klshared::GetMessageBoxButtonText(
        type, [](const std::wstring& id) { return TranslateStringID(id.c_str()); });
}

void MessageBoxMediator::BlockRemoteInput(int windowNumber)
{
    SendBlockCommand(windowNumber, true);
}

void MessageBoxMediator::UnblockRemoteInput(int windowNumber)
{
    SendBlockCommand(windowNumber, false);
}

void MessageBoxMediator::SendBlockCommand(int windowNumber, bool block)
{
    if (windowNumber <= 0)
    {
        klhelper::Log(L"MessageBoxMediator::blockRemoteInput() window not visible.",
                      klhelper::LogLevelWarning);
        return;
    }
    const auto endpoint = klshared::GetSettingsIpcEndpoint();
    if (!endpoint)
    {
        return;
    }
    klhelper::BCommand command(kBlockRemoteInputType, 1, nullptr);
    const std::uint8_t flag = block ? 1 : 0;
    command.AddParam(klhelper::incomingservice::blockremoteinput::kBlock, &flag, 1);
    command.AddParamUInt(klhelper::incomingservice::blockremoteinput::kWindow,
                         static_cast<std::uint32_t>(windowNumber));
    endpoint->SendCommand(command, kDesktopProcesses);
}

}  // namespace klgui
