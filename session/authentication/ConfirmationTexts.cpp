#include "session/authentication/ConfirmationTexts.h"

#include <boost/format.hpp>

#include "app/text/TranslateStringID.h"
#include "core/identity/ProductEdition.h"
#include "session/connect/CConnectParam.h"

namespace klshared
{
namespace
{

constexpr std::uint32_t kFileTransferMode = 5;
constexpr std::uint32_t kPresentationMode = 9;
constexpr std::uint32_t kPresentationKind = 2;
constexpr std::uint32_t kAccessKind = 4;
// The message box and the refusal's code of access and presentation
// requests.
constexpr std::uint32_t kAccessBox = 9;
constexpr std::uint32_t kAccessAnswer = 4;
constexpr std::uint32_t kPresentationBox = 8;
constexpr std::uint32_t kPresentationAnswer = 5;

struct ConfirmationTexts
{
    const wchar_t* title;
    const wchar_t* question;
};

constexpr ConfirmationTexts kFileTransferTexts{L"IDS_CPH_FILETRANSFER_TITLE_P1",
                                               L"IDS_ASK_CPH_FOR_FILETRANSFER"};
constexpr ConfirmationTexts kAccessTexts{L"IDS_REMOTE_CONTROL_POCKETMEET_TITLE",
                                         L"IDS_ASK_FOR_QUICK_ACCESS_TEXT"};
constexpr ConfirmationTexts kSendFileTexts{L"IDS_SENDFILE_POCKETMEET_TITLE_P1",
                                           L"IDS_SENDFILE_POCKETMEET_ASK_CONFIRMATION"};
constexpr ConfirmationTexts kPresentationTexts{L"IDS_PRESENTATION_POCKETMEET_TITLE",
                                               L"IDS_ASK_FOR_QUICK_PRESENTATION_TEXT"};

// The localised title with the name for "%1%"; a title without it, or with
// placeholders of its own, shows what it has.
std::wstring TitleWithName(const wchar_t* titleId, const std::wstring& name)
{
    const std::wstring title = TranslateStringID(titleId);
    try
    {
        boost::wformat format(title);
        format.exceptions(boost::io::all_error_bits ^
                          (boost::io::too_many_args_bit | boost::io::too_few_args_bit));
        return (format % name).str();
    }
    catch (const boost::io::format_error&)
    {
        return title;
    }
}

// The fields every request copies from the connect parameters.
AskForConfirmationConfig FromConnectParam(const CConnectParam& param)
{
    AskForConfirmationConfig config;
    config.askAnyway = param.incoming.confirmAskAnyway;
    config.partnerText = param.partnerNarrowText;
    config.nearbySecret = param.incoming.nearbySecret;
    return config;
}

void SetTexts(AskForConfirmationConfig& config, const ConfirmationTexts& texts,
              const std::wstring& name)
{
    config.partnerDisplayText = name;
    config.title = TitleWithName(texts.title, name);
    config.question = TranslateStringID(texts.question);
}

// An access, file or remote-support request.
void SetAccessRequest(AskForConfirmationConfig& config, const CConnectParam& param,
                      std::uint32_t partnerNumber)
{
    config.noAdmissionCheck = param.connectionMode == kPresentationMode;
    config.firstCode = kAccessBox;
    config.rejectionCode = kAccessAnswer;
    config.thirdCode = partnerNumber;
}

bool SwitchedToRemoteSupport(const CConnectParam& param)
{
    return klhelper::IsEditionFullUnattendedOrPockethelp() && param.GetModeChangedFlag();
}

}  // namespace

AskForConfirmationConfig CreateConfirmationConfig(const CConnectParam& param)
{
    AskForConfirmationConfig config = FromConnectParam(param);
    if (param.incoming.confirmAskAnyway)
    {
        const std::wstring& name =
            param.partnerText4.empty() ? param.partnerName : param.partnerText4;
        SetTexts(config,
                 param.connectionMode == kFileTransferMode ? kFileTransferTexts : kAccessTexts,
                 name);
        SetAccessRequest(config, param, param.loginTokenValue);
        return config;
    }
    if (SwitchedToRemoteSupport(param))
    {
        SetTexts(config, kSendFileTexts, param.partnerName);
        SetAccessRequest(config, param, param.partnerID);
        return config;
    }
    const std::uint32_t kind = param.incoming.authenticationMode;
    config.noAdmissionCheck = kind == kPresentationKind;
    config.partnerDisplayText = param.partnerName;
    config.thirdCode = param.partnerID;
    if (kind == kPresentationKind)
    {
        SetTexts(config, kPresentationTexts, param.partnerName);
        config.firstCode = kPresentationBox;
        config.rejectionCode = kPresentationAnswer;
    }
    else if (kind == kAccessKind)
    {
        SetTexts(config, kAccessTexts, param.partnerName);
        config.firstCode = kAccessBox;
        config.rejectionCode = kAccessAnswer;
    }
    return config;
}

AskForConfirmationConfig CreateIncomingConfirmationConfig(const CConnectParam& param)
{
    AskForConfirmationConfig config = FromConnectParam(param);
    const std::wstring& name = param.partnerName.empty() ? param.partnerText4 : param.partnerName;
    const ConfirmationTexts& texts = param.connectionMode == kFileTransferMode ? kFileTransferTexts
                                     : SwitchedToRemoteSupport(param)          ? kSendFileTexts
                                                                               : kAccessTexts;
    SetTexts(config, texts, name);
    SetAccessRequest(config, param, param.loginTokenValue);
    return config;
}

}  // namespace klshared
