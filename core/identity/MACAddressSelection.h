#pragma once

#include <set>

namespace klhelper
{

// The platform's choice of the network adapter that the identity sources
// use. Its set of values stays empty in this program.
class MACAddressSelection
{
public:
    MACAddressSelection() = default;
    virtual ~MACAddressSelection() = default;
    MACAddressSelection(const MACAddressSelection&) = delete;
    MACAddressSelection& operator=(const MACAddressSelection&) = delete;

    virtual void SelectAdapters() = 0;

    const std::set<int>& GetSelection() const { return m_selection; }

protected:
    std::set<int> m_selection;
};

}  // namespace klhelper
