#pragma once

#include <cstdint>

namespace klgui
{

// The subjects of the partner's access requests (parameter 1 of type 22 and
// of its answers), shared by the controller's access control, routing and
// presenter hand-over.
enum AccessSubject : std::uint32_t
{
    SubjectFileTransfer = 0,
    SubjectRemoteControl = 1,
    SubjectDisableInput = 2,
    SubjectChangeSides = 3,
    SubjectControlRemote = 4,
    SubjectVpn = 5,
    SubjectViewDesktop = 6,
    SubjectPresenterHandover = 7,
    SubjectPrintRemote = 11,
    SubjectPrintMine = 12,
};

// What DisableServerInput asks of the partner's input.
enum InputPermission : std::uint32_t
{
    InputEnabled = 0,
    InputDisabled = 1,
    InputDisabledBlackScreen = 2,
};

// The connect parameters' mark of a session that changed its direction.
constexpr std::uint32_t kDirectionChangedMark = 2;

}  // namespace klgui
