#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/identity/ParticipantIdentifier.h"

namespace klshared
{
class CPseudoSocket;
class CConnectParam;
}  // namespace klshared

namespace kldatatransceiver
{

class DataTransceiverSessionOptions;
class IDataTransceiverStatusHandler;

// What one feature knows about one partner: who it is, its protocol version,
// the private stream registered for it, the status handler that reports its
// transfers, and through the session options the session's socket and
// connection parameters. No lock of its own: made under the manager's mutex,
// then shared; each field is one value written whole.
class DataTransceiverBaseParticipantOptions
{
public:
    virtual ~DataTransceiverBaseParticipantOptions() = default;

    // Travels as parameter 101 of the chunks command: 2 classic file
    // transfer, 3 clipboard.
    virtual std::uint8_t GetType() const { return m_type; }
    virtual klhelper::ParticipantIdentifier GetParticipantIdentifier() const
    {
        return m_participant;
    }
    virtual void SetParticipantIdentifier(const klhelper::ParticipantIdentifier& participant)
    {
        m_participant = participant;
    }
    virtual std::uint32_t GetVersion() const { return m_version; }
    virtual std::uint32_t SetVersion(std::uint32_t version) { return m_version = version; }
    virtual bool IsEnabled() const { return m_enabled; }
    virtual bool SetEnabled(bool enabled) { return m_enabled = enabled; }
    virtual bool IsAccessGranted() const { return m_accessGranted; }
    virtual bool SetAccessGranted(bool granted) { return m_accessGranted = granted; }
    virtual std::uint32_t GetStreamId() const { return m_streamId; }
    virtual std::uint32_t SetStreamId(std::uint32_t streamId) { return m_streamId = streamId; }
    virtual std::shared_ptr<IDataTransceiverStatusHandler> GetStatusHandler() const
    {
        return m_statusHandler;
    }
    virtual void SetStatusHandler(const std::shared_ptr<IDataTransceiverStatusHandler>& handler)
    {
        m_statusHandler = handler;
    }
    // The partner's display name from the session's participant manager
    // (display flags 60); empty when anything on the way is missing.
    virtual std::wstring GetParticipantDisplayName() const;
    // The session options' role; 0 without session options.
    virtual std::uint32_t GetSessionRole() const;
    // This endpoint's own identifier; identifier 0 when anything is missing.
    virtual klhelper::ParticipantIdentifier GetOwnParticipantIdentifier() const;
    virtual std::shared_ptr<klshared::CPseudoSocket> GetPseudoSocket() const;
    virtual std::weak_ptr<klshared::CConnectParam> GetConnectParam() const;
    virtual bool IsDumpClipboardFormats() const;

protected:
    DataTransceiverBaseParticipantOptions(
        std::uint8_t type, const std::shared_ptr<DataTransceiverSessionOptions>& sessionOptions);

private:
    const std::uint8_t m_type;
    klhelper::ParticipantIdentifier m_participant = klhelper::InvalidParticipantIdentifier;
    std::uint32_t m_version = 0;
    std::shared_ptr<IDataTransceiverStatusHandler> m_statusHandler;
    const std::shared_ptr<DataTransceiverSessionOptions> m_sessionOptions;
    bool m_enabled = true;
    bool m_accessGranted = false;
    std::uint32_t m_streamId = 0;
};

}  // namespace kldatatransceiver
