#include "transport/sessions/MasterAnswer.h"

#include <algorithm>
#include <climits>
#include <string>

#include "core/master/MasterCommand.h"
#include "core/master/MasterResponse.h"
#include "core/text/TextConversion.h"

namespace klasiolib
{
namespace
{
const std::string kBinaryMarker = "&Binary=";

// A decimal number, optionally negative, that fits an int.
bool ReadDecimal(const std::uint8_t* begin, const std::uint8_t* end, int& value)
{
    bool negative = false;
    if (begin != end && *begin == '-')
    {
        negative = true;
        ++begin;
    }
    if (begin == end)
    {
        return false;
    }
    long long number = 0;
    for (const std::uint8_t* p = begin; p != end; ++p)
    {
        if (*p < '0' || *p > '9')
        {
            return false;
        }
        number = number * 10 + (*p - '0');
        if (number > static_cast<long long>(INT_MAX) + 1)
        {
            return false;
        }
    }
    number = negative ? -number : number;
    if (number > INT_MAX || number < INT_MIN)
    {
        return false;
    }
    value = static_cast<int>(number);
    return true;
}
}  // namespace

std::vector<std::uint8_t> BuildMasterCommandPayload(const klhelper::MasterCommand& command)
{
    const std::string text = klhelper::ToUtf8(command.ToString());
    std::vector<std::uint8_t> payload(text.begin(), text.end());
    if (command.GetBinaryLength() != 0)
    {
        payload.insert(payload.end(), kBinaryMarker.begin(), kBinaryMarker.end());
        payload.insert(payload.end(), command.GetBinaryData(),
                       command.GetBinaryData() + command.GetBinaryLength());
    }
    return payload;
}

std::vector<std::uint8_t> BuildMasterAnswerPayload(int code, const std::string& text,
                                                   const std::vector<std::uint8_t>& body)
{
    const std::string head = std::to_string(code) + "@" + text;
    std::vector<std::uint8_t> payload(head.begin(), head.end());
    if (!body.empty())
    {
        payload.insert(payload.end(), kBinaryMarker.begin(), kBinaryMarker.end());
        payload.insert(payload.end(), body.begin(), body.end());
    }
    return payload;
}

klhelper::MasterResponse ParseMasterAnswer(const std::uint8_t* data, std::size_t length)
{
    klhelper::MasterResponse response;
    response.SetCode(kMasterCodeMalformed);
    if (data == nullptr || length == 0)
    {
        return response;
    }
    const std::uint8_t* end = data + length;
    const std::uint8_t* at = std::find(data, end, static_cast<std::uint8_t>('@'));
    int code = 0;
    if (at == end || !ReadDecimal(data, at, code))
    {
        return response;
    }
    response.SetCode(code);
    const std::uint8_t* rest = at + 1;
    const std::uint8_t* marker =
        std::find_end(rest, end, kBinaryMarker.begin(), kBinaryMarker.end());
    const std::uint8_t* textEnd = marker;
    if (marker != end)
    {
        const std::uint8_t* body = marker + kBinaryMarker.size();
        response.SetData(body, static_cast<std::uint32_t>(end - body));
    }
    response.SetText(klhelper::Utf8ToWString(std::string(rest, textEnd)));
    return response;
}

}  // namespace klasiolib
