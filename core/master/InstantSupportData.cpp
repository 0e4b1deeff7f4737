#include "core/master/InstantSupportData.h"

#include <exception>

#include <boost/date_time/posix_time/posix_time.hpp>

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

    data.identifier = SupportSessionIdentifier(static_cast<std::int32_t>(number(200)));
    data.encryptedPassword = command.GetParam(230);
    data.groupID = number(202);
    data.waitingMessage = text(203);
    for (std::size_t index = 0; index < data.custom.size(); ++index)
    {
        data.custom[index] = text(static_cast<std::uint8_t>(208 + index));
    }
    data.customAPI = text(207);
    data.summary = text(206);
    data.assignedAccountID = number(218);
    data.clientIDSupporter = number(219);
    data.clientIDEndCustomer = number(220);
    data.createdAt = time(224);
    data.validUntil = time(225);
    data.assignedAt = time(226);
    data.closedAt = time(227);
    data.endCustomerOnlineAt = ParseIsoTime(command.GetParamStringA(231).second);
    data.creatorAccountID = number(228);
    data.creatorCompanyID = number(229);
    data.endCustomerName = text(204);
    data.endCustomerEmail = text(205);
    data.state = command.GetParamUChar(223).second;
    data.kolmarinthVersion = text(232);
    data.supportedFeatures = number(233);
    data.supportedFeatures2 = number(234);
    data.extraText = text(235);
    data.extraValue = number(236);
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
