#include "ipc/dispatch/QuickAccessBox.h"

#include "core/wire/BCommand.h"
#include "core/wire/ipc/IpcControlCommands.h"

namespace klgui
{

QuickAccessBox QuickAccessBox::Read(const klhelper::ByteArrayTuple& serialised)
{
    const klhelper::BCommand fields = klhelper::DeserializeBCommand(serialised);
    QuickAccessBox box;
    namespace field = klhelper::ipccontrol::quickaccess::box;
    box.imageAddress = fields.GetParam(field::kImageAddress);
    box.message = fields.GetParamString(field::kMessage).second;
    box.title = fields.GetParamString(field::kTitle).second;
    box.sound = fields.GetParamUInt(field::kSound).second;
    box.accountID = fields.GetParamUInt(field::kAccountId).second;
    box.replacements = {std::to_wstring(box.accountID),
                        fields.GetParamString(field::kReplacement).second};
    return box;
}

}  // namespace klgui
