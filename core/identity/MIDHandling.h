#pragma once

#include <string>

namespace klhelper
{

// One source of a machine identity text: computes the text of one identity
// version. The holder (MID) asks its sources under its own lock, so a source
// must not call back into the holder.
class MIDHandling
{
public:
    MIDHandling() = default;
    virtual ~MIDHandling() = default;
    MIDHandling(const MIDHandling&) = delete;
    MIDHandling& operator=(const MIDHandling&) = delete;

    virtual std::wstring GetMIDString() = 0;
    virtual int GetVersion() = 0;
};

}  // namespace klhelper
