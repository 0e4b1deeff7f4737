#pragma once

#include <memory>
#include <string>
#include <utility>

namespace klhelper
{

class MACAddressSelection;

// One source of a machine identity text: computes the text of one identity
// version. It shares the platform's adapter selection, which the holder
// (MID) and every source of the process use alike. The holder asks its
// sources under its own lock, so a source must not call back into the
// holder.
class MIDHandling
{
public:
    explicit MIDHandling(std::shared_ptr<MACAddressSelection> adapterSelection)
        : m_adapterSelection(std::move(adapterSelection))
    {
    }
    virtual ~MIDHandling() = default;
    MIDHandling(const MIDHandling&) = delete;
    MIDHandling& operator=(const MIDHandling&) = delete;

    // The identity text of this source.
    virtual std::wstring ComputeMIDString() = 0;
    // The identity version the text belongs to; signed like the holder's
    // versions, which may lie below zero.
    virtual int GetMIDVersion() = 0;

    const std::shared_ptr<MACAddressSelection>& GetAdapterSelection() const
    {
        return m_adapterSelection;
    }

private:
    const std::shared_ptr<MACAddressSelection> m_adapterSelection;
};

}  // namespace klhelper
