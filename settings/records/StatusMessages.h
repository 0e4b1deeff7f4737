#pragma once

#include <cstdint>
#include <string>

namespace klhelper
{
class BCommand;
}

namespace klshared
{

// Modes of a status message.
enum StatusMessageMode : std::int32_t
{
    StatusMessageInfo = 0,
    StatusMessageProgress = 1,
    StatusMessageError = 2,
    // Used by the outgoing connection set-up for "IDS_NO_CONNECTION_ERROR".
    StatusMessageMode3 = 3
};

// Status messages of the connection code for the interface processes: a
// status command (type 7, class 1) with the text identifier of the localised
// string in parameter 1, two texts to insert in parameters 3 and 4 and the
// mode in parameter 2, sent over the IPC endpoint to the interface processes.
// Without an endpoint the message is dropped silently. Any thread.
//
// `textId` is UTF-8 (the platform string); the texts are wide strings.
void PostStatusMessage(std::int32_t mode, const std::string& textId, const std::wstring& first,
                       const std::wstring& second);
void PostStatusInfo(const std::string& textId, const std::wstring& first,
                    const std::wstring& second);
void PostStatusProgress(const std::string& textId, const std::wstring& first,
                        const std::wstring& second);
void PostStatusError(const std::string& textId, const std::wstring& first,
                     const std::wstring& second);
void PostStatusMode3(const std::string& textId, const std::wstring& first,
                     const std::wstring& second);

// The status command as PostStatusMessage sends it.
klhelper::BCommand BuildStatusCommand(std::int32_t mode, const std::string& textId,
                                      const std::wstring& first, const std::wstring& second);

}  // namespace klshared
