#pragma once

#include <boost/signals2/signal.hpp>

#include "gui/client/controller/ObservableValue.h"
#include "settings/records/RCAccessControl.h"

namespace klgui
{

// The values of an outgoing session that its remote-control window observes
// besides what the partner reported (ClientRemoteState): whether the
// partner's cursor is drawn, whether disabling the partner's input blanks
// its screen, whether the partner may be offered an update, whether the
// partner's sound plays, and the session's access record as it changes.
//
// Threads: written on the session's client thread or the main thread; the
// signals run their slots on the writing thread.
struct ClientWindowValues
{
    ObservableValue<bool> remoteCursorShown{false};
    ObservableValue<bool> blackScreenOnDisableInput{false};
    ObservableValue<bool> remoteUpdateAvailable{false};
    ObservableValue<bool> remoteAudioActive{false};
    boost::signals2::signal<void(const klclientbase::RCAccessControl&)> accessControlChanged;
};

}  // namespace klgui
