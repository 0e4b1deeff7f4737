#include "crypto/certificates/CertificateMachine.h"

#include "core/bytes/ValueSerialization.h"
#include "core/wire/BCommand.h"

namespace klencrypt
{

CertificateMachine::CertificateMachine() = default;

CertificateMachine::CertificateMachine(const klhelper::ByteArrayTuple& serialized)
    : Certificate(serialized)
{
    DropUnlessMachine();
}

CertificateMachine::CertificateMachine(const Certificate& certificate) : Certificate(certificate)
{
    DropUnlessMachine();
}

CertificateMachine::~CertificateMachine() = default;

void CertificateMachine::DropUnlessMachine()
{
    if (IsValid() && GetCertificateType().first != CERT_MACHINE)
    {
        Clear();
    }
}

std::pair<std::uint32_t, bool> CertificateMachine::GetQuorlixID() const
{
    RequireValid("CertificateMachine::GetQuorlixID");
    return {Record()->GetParamUInt(CertFieldQuorlixID).second, IsFieldSigned(CertFieldQuorlixID)};
}

std::pair<std::vector<std::uint32_t>, bool> CertificateMachine::GetProviderIDs() const
{
    RequireValid("CertificateMachine::GetProviderIDs");
    const klhelper::ByteArrayTuple list = Record()->GetParam(CertFieldProviderIDs);
    std::vector<std::uint32_t> ids;
    for (std::uint32_t offset = 0; offset + 4 <= list.Length(); offset += 4)
    {
        ids.push_back(klhelper::ReadLE32(list.Data() + offset));
    }
    return {ids, IsFieldSigned(CertFieldProviderIDs)};
}

std::wstring CertificateMachine::ToString() const
{
    if (!IsValid())
    {
        return Certificate::ToString() + L" No Machine Data";
    }
    std::wstring text = Certificate::ToString();
    text +=
        L" QuorlixID: " + std::to_wstring(GetQuorlixID().first) + SignedMark(CertFieldQuorlixID);
    text += L" AdditionalIDs: [ ";
    for (const std::uint32_t id : GetProviderIDs().first)
    {
        text += std::to_wstring(id) + L" ";
    }
    text += L"]" + SignedMark(CertFieldProviderIDs);
    return text;
}

}  // namespace klencrypt
