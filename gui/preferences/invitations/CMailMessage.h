#pragma once

#include <string>
#include <vector>

namespace klgui
{

// One prepared message: what the invitation mail window shows and sends.
struct CMailMessage
{
    // The sender; left empty by the composer and not used when sending.
    std::wstring m_fromAddress;
    std::vector<std::wstring> m_toAddresses;
    std::vector<std::wstring> m_ccAddresses;
    std::vector<std::wstring> m_bccAddresses;
    std::wstring m_subject;
    std::wstring m_text;

    bool operator==(const CMailMessage& other) const;
    bool operator!=(const CMailMessage& other) const { return !(*this == other); }
};

}  // namespace klgui
