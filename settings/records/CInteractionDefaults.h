#pragma once

namespace klclientbase
{

// Default interaction rights of meeting participants: a type (2 is custom)
// and seven rights. Built from a mode: mode 0 allows chat and file transfer
// (2) and nothing else, any other mode gives 1 to every right. The setters
// change a right only while the type is custom.
//
// This is the smallest form that the settings need; the session framework
// owns the record and will take it over.
class CInteractionDefaults
{
public:
    static constexpr int kCustomType = 2;

    explicit CInteractionDefaults(int mode);
    virtual ~CInteractionDefaults();

    int GetType() const { return m_type; }
    int GetChat() const { return m_chat; }
    int GetVideo() const { return m_video; }
    int GetAudio() const { return m_audio; }
    int GetDrawing() const { return m_drawing; }
    int GetSeeOtherParticipants() const { return m_seeOtherParticipants; }
    int GetPointing() const { return m_pointing; }
    int GetFileTransfer() const { return m_fileTransfer; }

    void SetChat(int value);
    void SetVideo(int value);
    void SetAudio(int value);
    void SetDrawing(int value);
    void SetSeeOtherParticipants(int value);
    void SetPointing(int value);
    void SetFileTransfer(int value);

private:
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
