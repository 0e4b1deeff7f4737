#include "settings/MachineSettingsBase.h"

#include "settings/MachineSettings.h"

namespace klnetwork
{

MachineSettingsBase::MachineSettingsBase() : klhelper::Settings(klhelper::kMachineSettingsKind, {})
{
    namespace C = MachineSettingsClientKeys;
    RegisterProperty(C::PermanentPassword, klhelper::ByteArrayTuple(), 0x40000609, 0x120);
    RegisterProperty(C::General_DirectLAN, false, 0x20000009, klhelper::ValueTypeBool);
    RegisterProperty(C::LanOnly, false, 0x20000009, klhelper::ValueTypeBool);
    RegisterProperty(C::Is_Logged_In, false, 0x4000060C, klhelper::ValueTypeBool);
    RegisterProperty(C::SRPPasswordMachineIdentifier, L"", 0x40000709, 0x108);
    RegisterProperty(C::Always_Online, false, 0x20000409, klhelper::ValueTypeBool);
}

MachineSettingsBase::~MachineSettingsBase() = default;

bool MachineSettingsBase::AddedBooleanQuery()
{
    return true;
}

}  // namespace klnetwork
