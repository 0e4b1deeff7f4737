#include "core/master/InstantSupportData.h"

#include <exception>

#include <boost/date_time/posix_time/posix_time.hpp>

#include "core/master/InstantSupportFields.h"
#include "core/text/TextConversion.h"
#include "core/wire/BCommand.h"

namespace klhelper
{

namespace
{

// ISO 8601 basic form ("20240131T101500", optionally with a fraction).
boost::posix_time::ptime ParseIsoTime(const std::string& text)
{
    if (text.empty())
    {
        return boost::posix_time::not_a_date_time;
    }
    try
    {
        return boost::posix_time::from_iso_string(text);
    }
    catch (const std::exception&)
    {
        return boost::posix_time::not_a_date_time;
    }
}

}  // namespace

InstantSupportData::InstantSupportData()
    : createdAt(boost::posix_time::not_a_date_time),
      validUntil(boost::posix_time::not_a_date_time),
      assignedAt(boost::posix_time::not_a_date_time),
      closedAt(boost::posix_time::not_a_date_time),
      endCustomerOnlineAt(boost::posix_time::not_a_date_time)
{
}

InstantSupportData InstantSupportData::FromBCommand(const BCommand& command)
{
    InstantSupportData data;
    const auto number = [&command](std::uint8_t parameter)
    { return command.GetParamUInt(parameter).second; };
    const auto text = [&command](std::uint8_t parameter)
    { return command.GetParamString(parameter).second; };
    const auto time = [&command](std::uint8_t parameter)
    { return ParseIsoTime(WStringToUtf8(command.GetParamString(parameter).second)); };

    namespace field = instantsupport;
    data.identifier =
        SupportSessionIdentifier(static_cast<std::int32_t>(number(field::kParamNumber)));
    data.encryptedPassword = command.GetParam(field::kParamEncryptedPassword);
    data.groupID = number(field::kParamGroupId);
    data.waitingMessage = text(field::kParamWaitingMessage);
    for (std::size_t index = 0; index < data.custom.size(); ++index)
    {
        data.custom[index] = text(static_cast<std::uint8_t>(field::kParamFirstCustomText + index));
    }
    data.customAPI = text(field::kParamCustomApi);
    data.summary = text(field::kParamSummary);
    data.assignedAccountID = number(field::kParamAssignedAccount);
    data.clientIDSupporter = number(field::kParamSupporterMachine);
    data.clientIDEndCustomer = number(field::kParamCustomerMachine);
    data.createdAt = time(field::kParamCreatedAt);
    data.validUntil = time(field::kParamValidUntil);
    data.assignedAt = time(field::kParamAssignedAt);
    data.closedAt = time(field::kParamClosedAt);
    data.endCustomerOnlineAt =
        ParseIsoTime(command.GetParamStringA(field::kParamCustomerOnlineAt).second);
    data.creatorAccountID = number(field::kParamCreatorAccount);
    data.creatorCompanyID = number(field::kParamCreatorCompany);
    data.endCustomerName = text(field::kParamCustomerName);
    data.endCustomerEmail = text(field::kParamCustomerEmail);
    data.state = command.GetParamUChar(field::kParamState).second;
    data.kolmarinthVersion = text(field::kParamVersion);
    data.supportedFeatures = number(field::kParamSupportedFeatures);
    data.supportedFeatures2 = number(field::kParamSupportedFeatures2);
    data.extraText = text(field::kParamExtraText);
    data.extraValue = number(field::kParamExtraValue);
    return data;
}

bool InstantSupportData::IsExpired() const
{
    if (validUntil.is_not_a_date_time())
    {
        return false;
    }
    return validUntil < boost::posix_time::second_clock::universal_time();
}

}  // namespace klhelper
