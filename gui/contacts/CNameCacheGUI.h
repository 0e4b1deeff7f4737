#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "app/names/CNameCache.h"

namespace klgui
{

// The interface's name cache: the name of a numeric ID is the alias the
// contact tree gives it, as a computer entry (the primary name) or as the
// machine of a contact (the secondary name). It names session partners
// and answers the other processes' name requests (IPC control command 62)
// with a name push (63).
//
// Any thread: the look-ups walk the contact tree under its own locks; a
// request is answered on the thread that handles it.
class CNameCacheGUI : public klshared::CNameCache
{
public:
    // Installs a new cache as the process-wide one; false when one is
    // installed already (it stays).
    static bool Create();

    std::wstring GetPreferredName(std::uint32_t numericID) override;
    // The alias of the first computer entry with that ID, group by group.
    std::wstring GetPrimaryName(std::uint32_t numericID) override;
    // The alias of the first contact signed in on a machine with that ID.
    std::wstring GetSecondaryName(std::uint32_t numericID) override;
    // Pushes both names of the ID that parameter 1 holds (its first four
    // bytes, little-endian; 0 when shorter) to the other processes but the
    // service: parameter 1 the ID, 2 the contact's name, 3 the computer's,
    // each text UTF-16LE with its terminating zero. Nothing without a
    // command or an IPC endpoint.
    void HandleNameCacheRequest(const std::shared_ptr<klhelper::BCommand>& command) override;

    // The push of type 63 for an ID and its two names.
    static klhelper::BCommand MakeNamePush(std::uint32_t numericID, const std::wstring& contactName,
                                           const std::wstring& computerName);
};

}  // namespace klgui
