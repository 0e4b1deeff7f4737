#include "settings/records/CInteractionDefaults.h"

#include <boost/format.hpp>

#include "core/wire/BCommand.h"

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

CInteractionDefaults::CInteractionDefaults(std::uint8_t parameter,
                                           const klhelper::BCommand& carrier)
    : CInteractionDefaults(1)
{
    // A carrier without the sub-command gives the record reading starts from.
    m_type = 0;
    const klhelper::ByteArrayTuple bytes = carrier.GetParam(parameter);
    if (!bytes.Empty())
    {
        klhelper::BCommand command;
        command.Deserialize(bytes.Data(), static_cast<std::int32_t>(bytes.Length()));
        ReadFromBCommand(command);
    }
}

CInteractionDefaults::CInteractionDefaults(std::uint8_t parameter,
                                           const std::shared_ptr<const klhelper::BCommand>& carrier)
    : CInteractionDefaults(parameter, carrier ? *carrier : klhelper::BCommand())
{
}

CInteractionDefaults::~CInteractionDefaults() = default;

const CInteractionDefaults::Field CInteractionDefaults::kFields[kFieldCount] = {
    &CInteractionDefaults::m_type,     &CInteractionDefaults::m_chat,
    &CInteractionDefaults::m_video,    &CInteractionDefaults::m_audio,
    &CInteractionDefaults::m_drawing,  &CInteractionDefaults::m_seeOtherParticipants,
    &CInteractionDefaults::m_pointing, &CInteractionDefaults::m_fileTransfer};

void CInteractionDefaults::ReadFromBCommand(const klhelper::BCommand& command)
{
    for (const Field field : kFields)
    {
        this->*field = 1;
    }
    m_type = 0;
    for (std::size_t index = 0; index < kFieldCount; ++index)
    {
        const auto value = command.GetParamInt(static_cast<std::uint8_t>(kFirstParameter + index));
        if (value.first == 4)
        {
            this->*kFields[index] = value.second;
        }
    }
}

void CInteractionDefaults::WriteToBCommand(klhelper::BCommand& command) const
{
    for (std::size_t index = 0; index < kFieldCount; ++index)
    {
        command.AddParamUInt(static_cast<std::uint8_t>(kFirstParameter + index),
                             static_cast<std::uint32_t>(this->*kFields[index]));
    }
}

void CInteractionDefaults::WriteSubCommand(std::uint8_t parameter,
                                           klhelper::BCommand& carrier) const
{
    klhelper::BCommand command(kSubCommandType, kSubCommandClass, nullptr);
    command.AddParamUInt(kParamSubCommandDistribution, kSubCommandDistribution);
    const std::uint8_t subType = kSubCommandSubType;
    command.AddParam(kParamSubCommandSubType, &subType, 1);
    WriteToBCommand(command);
    carrier.AddParam(parameter, command.Serialize());
}

std::string CInteractionDefaults::ToString() const
{
    return (boost::format("CInteractionDefaults = (%1%) [ %2%,%3%,%4%,%5%,%6%,%7%,%8%]") % m_type %
            m_audio % m_chat % m_pointing % m_seeOtherParticipants % m_fileTransfer % m_video %
            m_drawing)
        .str();
}

void CInteractionDefaults::SetIfCustom(int& field, int value)
{
    if (m_type == kCustomType)
    {
        field = value;
    }
}

CInteractionDefaults& CInteractionDefaults::SetChat(int value)
{
    SetIfCustom(m_chat, value);
    return *this;
}

CInteractionDefaults& CInteractionDefaults::SetVideo(int value)
{
    SetIfCustom(m_video, value);
    return *this;
}

CInteractionDefaults& CInteractionDefaults::SetAudio(int value)
{
    SetIfCustom(m_audio, value);
    return *this;
}

CInteractionDefaults& CInteractionDefaults::SetDrawing(int value)
{
    SetIfCustom(m_drawing, value);
    return *this;
}

CInteractionDefaults& CInteractionDefaults::SetSeeOtherParticipants(int value)
{
    SetIfCustom(m_seeOtherParticipants, value);
    return *this;
}

CInteractionDefaults& CInteractionDefaults::SetPointing(int value)
{
    SetIfCustom(m_pointing, value);
    return *this;
}

CInteractionDefaults& CInteractionDefaults::SetFileTransfer(int value)
{
    SetIfCustom(m_fileTransfer, value);
    return *this;
}

}  // namespace klclientbase
