#include "gui/edition/instantsupport/InstantSupportInformation.h"

#include <algorithm>

#include "core/master/InstantSupportData.h"

void InstantSupportInformation::SetEncryptedPassword(const klhelper::ByteArrayTuple& value)
{
    // A copy of the bytes, as a data object holds its own.
    m_encryptedPassword = klhelper::ByteArrayTuple::Copy(value.Data(), value.Length());
    if (m_observer)
    {
        m_observer("encryptedPassword");
    }
}

void InstantSupportInformation::SetInstantSupportData(const klhelper::InstantSupportData& data)
{
    SetCustom(std::vector<std::wstring>(data.custom.begin(), data.custom.end()));
    SetEncryptedPassword(data.encryptedPassword);
    SetSummary(data.summary);
    SetEndCustomerName(data.endCustomerName);
    SetCustomAPI(data.customAPI);
    SetEndCustomerEmail(data.endCustomerEmail);
    SetKolmarinthVersion(data.kolmarinthVersion);
    SetWaitingMessage(data.waitingMessage);
    SetAssignedAt(data.assignedAt);
    SetClosedAt(data.closedAt);
    SetCreatedAt(data.createdAt);
    SetValidUntil(data.validUntil);
    SetEndCustomerOnlineAt(data.endCustomerOnlineAt);
    SetAssignedAccountID(data.assignedAccountID);
    SetClientIDEndCustomer(data.clientIDEndCustomer);
    SetClientIDSupporter(data.clientIDSupporter);
    SetCreatorAccountID(data.creatorAccountID);
    SetCreatorCompanyID(data.creatorCompanyID);
    SetGroupID(data.groupID);
    SetState(data.state);
    SetSupportedFeatures2(data.supportedFeatures2);
    SetSupportedFeatures(data.supportedFeatures);
    SetInstantSupportID(data.identifier.GetNumber());
}

klhelper::InstantSupportData InstantSupportInformation::InstantSupportData() const
{
    klhelper::InstantSupportData data;
    const std::size_t customCount = std::min(m_custom.size(), data.custom.size());
    std::copy_n(m_custom.begin(), customCount, data.custom.begin());
    data.encryptedPassword =
        klhelper::ByteArrayTuple::Copy(m_encryptedPassword.Data(), m_encryptedPassword.Length());
    data.summary = m_summary;
    data.endCustomerName = m_endCustomerName;
    data.customAPI = m_customAPI;
    data.endCustomerEmail = m_endCustomerEmail;
    data.kolmarinthVersion = m_kolmarinthVersion;
    data.waitingMessage = m_waitingMessage;
    data.assignedAt = m_assignedAt;
    data.closedAt = m_closedAt;
    data.createdAt = m_createdAt;
    data.validUntil = m_validUntil;
    data.endCustomerOnlineAt = m_endCustomerOnlineAt;
    data.assignedAccountID = m_assignedAccountID;
    data.clientIDEndCustomer = m_clientIDEndCustomer;
    data.clientIDSupporter = m_clientIDSupporter;
    data.creatorAccountID = m_creatorAccountID;
    data.creatorCompanyID = m_creatorCompanyID;
    data.groupID = m_groupID;
    data.state = m_state;
    data.supportedFeatures2 = m_supportedFeatures2;
    data.supportedFeatures = m_supportedFeatures;
    data.identifier = klhelper::SupportSessionIdentifier(m_instantSupportID);
    return data;
}
