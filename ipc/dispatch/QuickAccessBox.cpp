#include "ipc/dispatch/QuickAccessBox.h"

#include "core/wire/BCommand.h"

namespace klgui
{

QuickAccessBox QuickAccessBox::Read(const klhelper::ByteArrayTuple& serialised)
{
    const klhelper::BCommand fields = klhelper::DeserializeBCommand(serialised);
    QuickAccessBox box;
    box.imageAddress = fields.GetParam(2);
    box.message = fields.GetParamString(4).second;
    box.title = fields.GetParamString(5).second;
    box.sound = fields.GetParamUInt(7).second;
    box.accountID = fields.GetParamUInt(9).second;
    box.replacements = {std::to_wstring(box.accountID), fields.GetParamString(3).second};
    return box;
}

}  // namespace klgui
