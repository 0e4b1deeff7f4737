#pragma once

#include <cstdint>
#include <optional>

#include "gui/mainwindow/ConnectionProperties.h"

namespace klbuddytypes
{

// A device on which a contact is signed in, as the contact-list messages
// carry it; the tree builds or updates a machine from it. Plain value.
struct MachineRecord
{
    std::uint32_t entryID = 0;                        // tag 18: the contact's entry
    std::uint32_t clientID = 0;                       // tag 7
    std::uint32_t machineID = 0;                      // tag 26: the sign-in's session
    std::optional<std::uint32_t> supportedFeatures;   // tag 40
    std::optional<std::uint32_t> supportedFeatures2;  // tag 113
    bool completeList = false;     // the list flag the reader is given; not read by the tree
    std::uint32_t clientType = 0;  // tag 45; MachineKindBrowser (2) is a web browser
    ConnectionProperties connectionProperties;
    std::uint32_t state = 0;  // tag 39: the online state
};

}  // namespace klbuddytypes
