#pragma once

#include <cstdint>
#include <string>

namespace klguibackend
{
namespace ChatLogic
{

// The client settings the chat logic reads, from the process-wide user
// settings: the registered default when nothing is stored, and false, 0 or
// an empty text when there are no settings yet (early in start-up) or the
// key is not registered. Any thread.
bool ReadChatBool(const wchar_t* key);
int ReadChatInt(const wchar_t* key);
std::wstring ReadChatString(const wchar_t* key);

// This machine's ID in chats: "ClientIdOfSession", or "ClientIDOfTSUser"
// in terminal-server mode without multi-user support.
std::uint32_t GetOwnQuorlixId();

}  // namespace ChatLogic
}  // namespace klguibackend
