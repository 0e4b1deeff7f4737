#include "gui/client/window/toolbar/ClientWindowToolbarController.h"

#include <utility>

#include "app/text/TranslateStringID.h"
#include "core/text/TextConversion.h"
#include "gui/client/window/controllers/ClientWindowController.h"
#include "gui/client/window/toolbar/ClientWindowToolbarMenuController.h"
#include "gui/client/window/toolbar/ClientWindowToolbarMenuProperties.h"

namespace klgui
{
namespace
{

using Parameter = KLToolbarItemParameter;
using Menus = ClientWindowToolbarMenuController;

constexpr double kToolbarIconSize = 16;
constexpr int kMenuButtonPriority = 1000;

struct ToolbarRow
{
    const char* identifier;
    int type;
    const wchar_t* label;
    const wchar_t* tooltip;
    int tag;
    int position;
    const char* image;
    const char* alternateImage;
    // The menu's title in the program's texts.
    const wchar_t* menu;
    int visibilityPriority;
};

// The items in the order the toolbar is described; positions place them.
const ToolbarRow kToolbarRows[] = {
    {"idlabel", Parameter::kLabel, nullptr, nullptr, 1, 0, nullptr, nullptr, nullptr, 0},
    {"space1", Parameter::kSpacer, nullptr, nullptr, 0, 1, nullptr, nullptr, nullptr, 0},
    {"close", Parameter::kSegmented, nullptr, L"IDS_TB_CLOSE_TOOLTIP", 10, 10,
     "client_toolbar_close", "client_toolbar_close_lock", nullptr, -1000},
    {"ctrAltDel", Parameter::kSegmented, L"IDS_CTRL_ALT_DEL", L"IDS_CTRL_ALT_DEL", 90, 100,
     "client_toolbar_ctrl_alt_del", nullptr, nullptr, 0},
    {"tools", Parameter::kSegmented, L"IDS_TB_ACTIONS_TITLE", L"IDS_TB_ACTIONS_TITLE", 20, 130,
     "client_toolbar_action_icon", nullptr, Menus::kActionsMenu, kMenuButtonPriority},
    {"requestRemoteControl", Parameter::kSegmented, L"IDS_ASK_RC_ACCESS", L"IDS_ASK_RC_ACCESS", 50,
     120, "client_toolbar_request_remote_control", nullptr, nullptr, 0},
    {"filetransfer", Parameter::kSegmented, L"IDS_FTRANS", L"IDS_FTRANS", 60, 110,
     "client_toolbar_filetransfer", nullptr, Menus::kFileMenu, 0},
    {"winUIEvent", Parameter::kSegmented, nullptr, L"IDS_TB_WINUIEVENTS_TOOLTIP", 100, 220,
     "client_toolbar_win8", nullptr, Menus::kWindowsEventsMenu, -1000},
    {"monitor", Parameter::kSegmented, nullptr, L"IDS_TB_MONITOR_TOOLTIP", 80, 210,
     "client_toolbar_switch_monitor", nullptr, nullptr, 0},
    {"comment", Parameter::kSegmented, L"IDS_CONNECTION_COMMENT", L"IDS_CONNECTION_COMMENT", 110,
     140, "client_toolbar_comment", nullptr, nullptr, -1000},
    {"remoteUpdate", Parameter::kSegmented, nullptr, L"IDS_TB_REMOTEUPDATE_TOOLTIP", 120, 230,
     "client_toolbar_remoteupdate", nullptr, nullptr, 0},
};

// The three further menu buttons of "tools", after Actions.
const ToolbarRow kToolsSegments[] = {
    {"tools", Parameter::kSegmented, L"IDS_TB_VIEW_TITLE", L"IDS_TB_VIEW_TITLE", 30, 131,
     "client_toolbar_view", nullptr, Menus::kViewMenu, kMenuButtonPriority},
    {"tools", Parameter::kSegmented, L"IDS_TB_AV_TITLE", L"IDS_TB_AV_TITLE", 40, 132,
     "client_toolbar_chat", nullptr, Menus::kAudioVideoMenu, kMenuButtonPriority},
    {"tools", Parameter::kSegmented, L"IDS_TB_EXTRAS_TITLE", L"IDS_TB_EXTRAS_TITLE", 70, 133,
     "client_toolbar_extras", nullptr, Menus::kExtrasMenu, kMenuButtonPriority},
};

// The observed states, each with the item it governs.
const std::pair<const char*, const char*> kObservedStates[] = {
    {"idLabelHidden", "idlabel"},
    {"closeHidden", "close"},
    {"commentHidden", "comment"},
    {"ctlrAltDelHidden", "ctrAltDel"},
    {"filetransferHidden", "filetransfer"},
    {"monitorsHidden", "monitor"},
    {"remoteUpdateHidden", "remoteUpdate"},
    {"requestRemoteControlHidden", "requestRemoteControl"},
    {"toolsHidden", "tools"},
    {"winUIEventHidden", "winUIEvent"},
    {"autolockIndicatorShown", "close"},
};

std::string ToolbarText(const wchar_t* id)
{
    return id ? klhelper::WStringToUtf8(TranslateStringID(id)) : std::string();
}

std::shared_ptr<Parameter> ParameterOf(const ToolbarRow& row, const Menus* menus)
{
    auto parameter = std::make_shared<Parameter>();
    parameter->identifier = row.identifier;
    parameter->type = row.type;
    parameter->label = ToolbarText(row.label);
    parameter->tooltip = ToolbarText(row.tooltip);
    parameter->tag = row.tag;
    parameter->position = row.position;
    parameter->visibilityPriority = row.visibilityPriority;
    if (row.image)
    {
        parameter->image = {row.image, kToolbarIconSize, kToolbarIconSize};
    }
    if (row.alternateImage)
    {
        parameter->alternateImage = {row.alternateImage, kToolbarIconSize, kToolbarIconSize};
    }
    if (row.menu && menus)
    {
        parameter->menu = menus->ToolbarMenu(Menus::MenuText(row.menu));
    }
    return parameter;
}

std::shared_ptr<ClientWindowMediator> MediatorOf(
    const std::shared_ptr<ToolbarWindowController>& windowController)
{
    const auto controller = std::dynamic_pointer_cast<ClientWindowController>(windowController);
    return controller ? controller->GetMediator() : nullptr;
}

}  // namespace

ClientWindowToolbarController::ClientWindowToolbarController(
    const std::shared_ptr<ToolbarWindowController>& windowController)
    : ClientWindowToolbarBaseController(windowController),
      m_menuController(std::make_shared<ClientWindowToolbarMenuController>(
          MediatorOf(windowController),
          std::dynamic_pointer_cast<ClientWindowController>(windowController)))
{
}

ClientWindowToolbarController::~ClientWindowToolbarController()
{
    // Before the menu controller, which owns the observed properties, goes.
    RemoveObserver();
}

KLToolbarItemParameters ClientWindowToolbarController::DefaultToolbarItemParameters() const
{
    KLToolbarItemParameters parameters;
    for (const ToolbarRow& row : kToolbarRows)
    {
        auto parameter = ParameterOf(row, m_menuController.get());
        if (parameter->identifier == "idlabel")
        {
            parameter->bindKey = "idLabel";
            parameter->bindObj = m_menuController->GetProperties();
        }
        else if (parameter->identifier == "space1")
        {
            parameter->typeSpecificInfo.width = 1;
        }
        else if (parameter->identifier == "tools")
        {
            for (const ToolbarRow& segment : kToolsSegments)
            {
                parameter->AddSubToolbarItemParameter(ParameterOf(segment, m_menuController.get()));
            }
        }
        parameters.push_back(std::move(parameter));
    }
    return parameters;
}

void ClientWindowToolbarController::SetupObserver()
{
    RemoveObserver();
    const auto& properties = m_menuController->GetProperties();
    const std::weak_ptr<ClientWindowToolbarController> weak =
        std::static_pointer_cast<ClientWindowToolbarController>(shared_from_this());
    for (const auto& [keyPath, context] : kObservedStates)
    {
        const std::string governed = context;
        m_tokens.push_back(properties->AddObserver(
            keyPath,
            [weak, governed](const std::string& changed, const BoundValue& value)
            {
                if (const auto self = weak.lock())
                {
                    self->ObserveValue(changed, value, governed);
                }
            },
            true));
    }
}

void ClientWindowToolbarController::RemoveObserver()
{
    for (const auto token : m_tokens)
    {
        m_menuController->GetProperties()->RemoveObserver(token);
    }
    m_tokens.clear();
}

void ClientWindowToolbarController::ObserveValue(const std::string& keyPath,
                                                 const BoundValue& value,
                                                 const std::string& context)
{
    const bool on = BoolValue(value);
    if (keyPath == "idLabelHidden")
    {
        if (on)
        {
            RemoveToolbarItemWithIdentifier("space1");
        }
        else
        {
            InsertItemWithItemIdentifier("space1");
        }
    }
    if (keyPath == "autolockIndicatorShown")
    {
        if (context.empty())
        {
            return;
        }
        if (on)
        {
            ShowAlternateImage(context);
        }
        else
        {
            ShowDefaultImage(context);
        }
        return;
    }
    if (keyPath.find("Hidden") == std::string::npos || context.empty())
    {
        return;
    }
    if (on)
    {
        RemoveToolbarItemWithIdentifier(context);
    }
    else
    {
        InsertItemWithItemIdentifier(context);
    }
}

}  // namespace klgui
