#pragma once

#include <string>
#include <utility>

#include "core/identity/MIDHandling.h"

namespace kltest
{

// A machine-identity source that always answers the same version and text.
class FixedIdentitySource : public klhelper::MIDHandling
{
public:
    FixedIdentitySource(int version, std::wstring text)
        : MIDHandling(nullptr), m_version(version), m_text(std::move(text))
    {
    }
    std::wstring ComputeMIDString() override { return m_text; }
    int GetMIDVersion() override { return m_version; }

private:
    int m_version;
    std::wstring m_text;
};

}  // namespace kltest
