#include "settings/records/CInteractionDefaults.h"

namespace klclientbase
{

CInteractionDefaults::CInteractionDefaults(int mode)
    : m_type(mode),
      m_chat(mode == 0 ? 2 : 1),
      m_video(mode == 0 ? 0 : 1),
      m_audio(mode == 0 ? 0 : 1),
      m_drawing(mode == 0 ? 0 : 1),
      m_seeOtherParticipants(mode == 0 ? 0 : 1),
      m_pointing(mode == 0 ? 0 : 1),
      m_fileTransfer(mode == 0 ? 2 : 1)
{
}

CInteractionDefaults::~CInteractionDefaults() = default;

void CInteractionDefaults::SetIfCustom(int& field, int value)
{
    if (m_type == kCustomType)
    {
        field = value;
    }
}

void CInteractionDefaults::SetChat(int value)
{
    SetIfCustom(m_chat, value);
}

void CInteractionDefaults::SetVideo(int value)
{
    SetIfCustom(m_video, value);
}

void CInteractionDefaults::SetAudio(int value)
{
    SetIfCustom(m_audio, value);
}

void CInteractionDefaults::SetDrawing(int value)
{
    SetIfCustom(m_drawing, value);
}

void CInteractionDefaults::SetSeeOtherParticipants(int value)
{
    SetIfCustom(m_seeOtherParticipants, value);
}

void CInteractionDefaults::SetPointing(int value)
{
    SetIfCustom(m_pointing, value);
}

void CInteractionDefaults::SetFileTransfer(int value)
{
    SetIfCustom(m_fileTransfer, value);
}

}  // namespace klclientbase
