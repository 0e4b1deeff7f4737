#pragma once

#include <memory>

#include "core/identity/ParticipantIdentifier.h"
#include "gui/widgets/base/IKLWidget.h"

namespace klmultimedia
{
class CVideoFrame;
class IVideoCodec;
}  // namespace klmultimedia

namespace klgui
{

class CServerClientBaseGUI;

// The video widget of a session as the widget manager keeps it (type
// kWidgetTypeVideo): the partners' camera pictures, one view per
// participant whose video arrives. Any thread; the widget moves its own work
// to the main thread.
class IKLWidgetVideo : public IKLWidget
{
public:
    // The participant's video is about to arrive: its view is made.
    virtual void AddVideoOfParticipant(klhelper::ParticipantIdentifier participant) = 0;
    // One decoded picture of the participant. The picture is valid only
    // during the call (the decoder reuses its planes); the widget copies or
    // converts what it keeps.
    virtual void NewFrame(const std::shared_ptr<klmultimedia::CVideoFrame>& frame,
                          const std::shared_ptr<klmultimedia::IVideoCodec>& codec,
                          const std::weak_ptr<CServerClientBaseGUI>& session,
                          klhelper::ParticipantIdentifier participant) = 0;
    // The participant's video ended: its view goes.
    virtual void StopVideoOfParticipant(klhelper::ParticipantIdentifier participant) = 0;
};

}  // namespace klgui
