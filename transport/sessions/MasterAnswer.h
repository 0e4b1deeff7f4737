#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace klhelper
{
class MasterCommand;
class MasterResponse;
}  // namespace klhelper

namespace klasiolib
{

// The wire forms of master requests and answers.
//   request (CMD_MASTERCOMMAND): the rendered parameters in UTF-8; with a
//     binary body "&Binary=" and the body follow.
//   answer (CMD_MASTERRESPONSE): decimal code, '@', the text in UTF-8,
//     optionally "&Binary=" and a binary body.

// The codes the master connection gives itself.
constexpr int kMasterCodeConnectFailed = 10;
constexpr int kMasterCodeTimeout = 14;
constexpr int kMasterCodeEncryptionFailed = 99;
constexpr int kMasterCodeMalformed = 100;

std::vector<std::uint8_t> BuildMasterCommandPayload(const klhelper::MasterCommand& command);
std::vector<std::uint8_t> BuildMasterAnswerPayload(int code, const std::string& text,
                                                   const std::vector<std::uint8_t>& body);

// The answer's code and, after the first '@' behind a decimal code, the text
// up to the last "&Binary=" and the body behind it (no marker: all text).
// Without '@' or with a code that is not a decimal number (or does not fit
// an int), code 100 and nothing else.
klhelper::MasterResponse ParseMasterAnswer(const std::uint8_t* data, std::size_t length);

}  // namespace klasiolib
