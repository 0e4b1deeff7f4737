#pragma once

#include <cstdint>
#include <memory>

#include "core/identity/ParticipantIdentifier.h"

namespace klshared
{
class CPseudoSocket;
class CConnectParam;
}  // namespace klshared

namespace kldatatransceiver
{

// What every feature of one session shares about the session: this
// endpoint's role, the session's pseudo socket and its connection
// parameters. Made by the manager; no lock of its own (each field is one
// value written whole).
class DataTransceiverSessionOptions
{
public:
    // 1 this endpoint is the client of an outgoing session, 2 it serves an
    // incoming one.
    static constexpr std::uint32_t kRoleClient = 1;
    static constexpr std::uint32_t kRoleServer = 2;

    explicit DataTransceiverSessionOptions(std::uint32_t role) : m_role(role) {}

    std::uint32_t GetRole() const { return m_role; }
    // The participant manager's own identifier; identifier 0 when the
    // connection parameters or their participant manager are missing.
    klhelper::ParticipantIdentifier GetOwnParticipantIdentifier() const;
    std::shared_ptr<klshared::CPseudoSocket> GetPseudoSocket() const { return m_pseudoSocket; }
    void SetPseudoSocket(const std::shared_ptr<klshared::CPseudoSocket>& socket)
    {
        m_pseudoSocket = socket;
    }
    std::weak_ptr<klshared::CConnectParam> GetConnectParam() const { return m_connectParam; }
    void SetConnectParam(const std::weak_ptr<klshared::CConnectParam>& connectParam)
    {
        m_connectParam = connectParam;
    }
    // Used as a boolean of its low byte.
    std::uint32_t GetDumpClipboardFormats() const { return m_dumpClipboardFormats; }
    void SetDumpClipboardFormats(std::uint32_t value) { m_dumpClipboardFormats = value; }

private:
    const std::uint32_t m_role;
    std::shared_ptr<klshared::CPseudoSocket> m_pseudoSocket;
    std::weak_ptr<klshared::CConnectParam> m_connectParam;
    std::uint32_t m_dumpClipboardFormats = 0;
};

}  // namespace kldatatransceiver
