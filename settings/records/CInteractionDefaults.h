#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace klhelper
{
class BCommand;
}

namespace klclientbase
{

// Default interaction rights of meeting participants: a type (2 is custom)
// and seven rights. Built from a mode: mode 0 allows chat and file transfer
// (2) and nothing else, any other mode gives 1 to every right. The setters
// change a right only while the type is custom.
//
// On the wire the record is parameters 191 to 198 of the participant
// manager's interaction-defaults command; other commands carry that command
// serialised in one of their parameters (a join request, the meeting
// parameters of a session). A plain value without locking: its owners guard
// it.
class CInteractionDefaults
{
public:
    static constexpr int kCustomType = 2;

    // The meeting command that carries the record as a sub-command: the
    // participant managers' update (type 11 of class 6, whose fields
    // CParticipantManagerBase names for the layers above), sub-type 239,
    // distribution state 3.
    static constexpr std::uint8_t kSubCommandType = 11;
    static constexpr std::uint8_t kSubCommandClass = 6;
    static constexpr std::uint8_t kParamSubCommandSubType = 100;
    static constexpr std::uint8_t kParamSubCommandDistribution = 101;
    static constexpr std::uint8_t kSubCommandSubType = 239;
    static constexpr std::uint32_t kSubCommandDistribution = 3;

    explicit CInteractionDefaults(int mode);
    // Reads the sub-command held in `parameter` of `carrier`. Without that
    // parameter (or with an empty one) the record is what ReadFromBCommand
    // starts from: type 0 with every right 1. Throws klhelper::CException
    // when the parameter is no command.
    CInteractionDefaults(std::uint8_t parameter, const klhelper::BCommand& carrier);
    CInteractionDefaults(std::uint8_t parameter,
                         const std::shared_ptr<const klhelper::BCommand>& carrier);
    virtual ~CInteractionDefaults();

    // Type 0 with every right 1, then each of the parameters 191 to 198
    // that holds exactly 4 bytes.
    void ReadFromBCommand(const klhelper::BCommand& command);
    // Parameters 191 to 198, 4 bytes each.
    void WriteToBCommand(klhelper::BCommand& command) const;
    // The sub-command, serialised into `parameter` of `carrier`.
    void WriteSubCommand(std::uint8_t parameter, klhelper::BCommand& carrier) const;
    // "CInteractionDefaults = (type) [ audio,chat,pointing,see,files,video,drawing]"
    std::string ToString() const;

    int GetType() const { return m_type; }
    int GetChat() const { return m_chat; }
    int GetVideo() const { return m_video; }
    int GetAudio() const { return m_audio; }
    int GetDrawing() const { return m_drawing; }
    int GetSeeOtherParticipants() const { return m_seeOtherParticipants; }
    int GetPointing() const { return m_pointing; }
    int GetFileTransfer() const { return m_fileTransfer; }

    CInteractionDefaults& SetChat(int value);
    CInteractionDefaults& SetVideo(int value);
    CInteractionDefaults& SetAudio(int value);
    CInteractionDefaults& SetDrawing(int value);
    CInteractionDefaults& SetSeeOtherParticipants(int value);
    CInteractionDefaults& SetPointing(int value);
    CInteractionDefaults& SetFileTransfer(int value);

private:
    // Parameters 191 to 198 hold the type and the seven rights in the order
    // of the fields below.
    static constexpr std::uint8_t kFirstParameter = 191;
    static constexpr std::size_t kFieldCount = 8;

    using Field = int CInteractionDefaults::*;
    static const Field kFields[kFieldCount];

    void SetIfCustom(int& field, int value);

    int m_type;
    int m_chat;
    int m_video;
    int m_audio;
    int m_drawing;
    int m_seeOtherParticipants;
    int m_pointing;
    int m_fileTransfer;
};

}  // namespace klclientbase
