#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <boost/date_time/posix_time/posix_time_types.hpp>

#include "core/bytes/ByteArrayTuple.h"

namespace klhelper
{
struct InstantSupportData;
}

// The interface's holder of one instant-support record, as the support
// edition's windows and request objects hand it around. Filled on the thread
// that delivers a contact-list answer, then owned by its receiver alone (not
// shared between threads). Each setter tells the observer, when one is set,
// the name of the property it changed; the observer runs in the setter's
// thread and may not destroy the holder.
class InstantSupportInformation
{
public:
    using Date = boost::posix_time::ptime;  // not-a-date-time when unset
    using PropertyObserver = std::function<void(const char* property)>;

    InstantSupportInformation() = default;

    // Every property from the record (the record's two further fields have
    // no property).
    void SetInstantSupportData(const klhelper::InstantSupportData& data);
    // A record of the properties: custom texts beyond the array's length,
    // and the two further fields, stay empty.
    klhelper::InstantSupportData InstantSupportData() const;

    void SetPropertyObserver(PropertyObserver observer) { m_observer = std::move(observer); }

    std::int32_t InstantSupportID() const { return m_instantSupportID; }
    void SetInstantSupportID(std::int32_t value)
    {
        Set(m_instantSupportID, value, "instantSupportID");
    }
    const klhelper::ByteArrayTuple& EncryptedPassword() const { return m_encryptedPassword; }
    void SetEncryptedPassword(const klhelper::ByteArrayTuple& value);
    std::uint32_t GroupID() const { return m_groupID; }
    void SetGroupID(std::uint32_t value) { Set(m_groupID, value, "groupID"); }
    const std::wstring& WaitingMessage() const { return m_waitingMessage; }
    void SetWaitingMessage(const std::wstring& value)
    {
        Set(m_waitingMessage, value, "waitingMessage");
    }
    const std::vector<std::wstring>& Custom() const { return m_custom; }
    void SetCustom(const std::vector<std::wstring>& value) { Set(m_custom, value, "custom"); }
    const std::wstring& CustomAPI() const { return m_customAPI; }
    void SetCustomAPI(const std::wstring& value) { Set(m_customAPI, value, "customAPI"); }
    const std::wstring& Summary() const { return m_summary; }
    void SetSummary(const std::wstring& value) { Set(m_summary, value, "summary"); }
    std::uint32_t AssignedAccountID() const { return m_assignedAccountID; }
    void SetAssignedAccountID(std::uint32_t value)
    {
        Set(m_assignedAccountID, value, "assignedAccountID");
    }
    std::uint32_t ClientIDSupporter() const { return m_clientIDSupporter; }
    void SetClientIDSupporter(std::uint32_t value)
    {
        Set(m_clientIDSupporter, value, "clientIDSupporter");
    }
    std::uint32_t ClientIDEndCustomer() const { return m_clientIDEndCustomer; }
    void SetClientIDEndCustomer(std::uint32_t value)
    {
        Set(m_clientIDEndCustomer, value, "clientIDEndCustomer");
    }
    const Date& CreatedAt() const { return m_createdAt; }
    void SetCreatedAt(const Date& value) { Set(m_createdAt, value, "createdAt"); }
    const Date& ValidUntil() const { return m_validUntil; }
    void SetValidUntil(const Date& value) { Set(m_validUntil, value, "validUntil"); }
    const Date& AssignedAt() const { return m_assignedAt; }
    void SetAssignedAt(const Date& value) { Set(m_assignedAt, value, "assignedAt"); }
    const Date& ClosedAt() const { return m_closedAt; }
    void SetClosedAt(const Date& value) { Set(m_closedAt, value, "closedAt"); }
    const Date& EndCustomerOnlineAt() const { return m_endCustomerOnlineAt; }
    void SetEndCustomerOnlineAt(const Date& value)
    {
        Set(m_endCustomerOnlineAt, value, "endCustomerOnlineAt");
    }
    std::uint32_t CreatorAccountID() const { return m_creatorAccountID; }
    void SetCreatorAccountID(std::uint32_t value)
    {
        Set(m_creatorAccountID, value, "creatorAccountID");
    }
    std::uint32_t CreatorCompanyID() const { return m_creatorCompanyID; }
    void SetCreatorCompanyID(std::uint32_t value)
    {
        Set(m_creatorCompanyID, value, "creatorCompanyID");
    }
    const std::wstring& EndCustomerName() const { return m_endCustomerName; }
    void SetEndCustomerName(const std::wstring& value)
    {
        Set(m_endCustomerName, value, "endCustomerName");
    }
    const std::wstring& EndCustomerEmail() const { return m_endCustomerEmail; }
    void SetEndCustomerEmail(const std::wstring& value)
    {
        Set(m_endCustomerEmail, value, "endCustomerEmail");
    }
    std::uint8_t State() const { return m_state; }
    void SetState(std::uint8_t value) { Set(m_state, value, "state"); }
    const std::wstring& KolmarinthVersion() const { return m_kolmarinthVersion; }
    void SetKolmarinthVersion(const std::wstring& value)
    {
        Set(m_kolmarinthVersion, value, "kolmarinthVersion");
    }
    std::uint32_t SupportedFeatures() const { return m_supportedFeatures; }
    void SetSupportedFeatures(std::uint32_t value)
    {
        Set(m_supportedFeatures, value, "supportedFeatures");
    }
    std::uint32_t SupportedFeatures2() const { return m_supportedFeatures2; }
    void SetSupportedFeatures2(std::uint32_t value)
    {
        Set(m_supportedFeatures2, value, "supportedFeatures2");
    }

private:
    template <typename T>
    void Set(T& field, const T& value, const char* property)
    {
        field = value;
        if (m_observer)
        {
            m_observer(property);
        }
    }

    std::int32_t m_instantSupportID = 0;
    klhelper::ByteArrayTuple m_encryptedPassword;
    std::uint32_t m_groupID = 0;
    std::wstring m_waitingMessage;
    std::vector<std::wstring> m_custom;
    std::wstring m_customAPI;
    std::wstring m_summary;
    std::uint32_t m_assignedAccountID = 0;
    std::uint32_t m_clientIDSupporter = 0;
    std::uint32_t m_clientIDEndCustomer = 0;
    Date m_createdAt;
    Date m_validUntil;
    Date m_assignedAt;
    Date m_closedAt;
    Date m_endCustomerOnlineAt;
    std::uint32_t m_creatorAccountID = 0;
    std::uint32_t m_creatorCompanyID = 0;
    std::wstring m_endCustomerName;
    std::wstring m_endCustomerEmail;
    std::uint8_t m_state = 0;
    std::wstring m_kolmarinthVersion;
    std::uint32_t m_supportedFeatures = 0;
    std::uint32_t m_supportedFeatures2 = 0;
    PropertyObserver m_observer;
};
