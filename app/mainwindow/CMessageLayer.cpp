#include "app/mainwindow/CMessageLayer.h"

#include "core/logging/Logging.h"

std::shared_ptr<CMessageLayer> CMessageLayer::Create()
{
    klhelper::Log(L"CMessageLayer::Create()", klhelper::LogLevelInfo);
    return std::make_shared<CMessageLayer>();
}

CMessageLayer::ShowMessageFromID_Result CMessageLayer::ShowMessageFromID(
    int id, const Replacements& /*replacements*/, ResultFunction /*result*/)
{
    if (id < kFirstMessageID || id > kLastMessageID)
    {
        klhelper::Log(
            klhelper::LogFormat(L"MessageLayer.ShowMessageFromID: invalid message ID %1%") % id,
            klhelper::LogLevelInfo);
        return InvalidID;
    }
    // No message has been stored: the caller shows its own text.
    return NotAvailable;
}

bool CMessageLayer::IsShowableType(const ShowMessageFromID_Result* result)
{
    return !result || (*result != Shown && *result != AvailableNotShown);
}

void CMessageLayer::RequestMessage(int id, bool force)
{
    klhelper::Log(klhelper::LogFormat(L"CMessageLayer::RequestMessage(): server messages cannot be "
                                      L"requested in this build; message %1% (force %2%) not "
                                      L"requested") %
                      id % force,
                  klhelper::LogLevelWarning);
}
