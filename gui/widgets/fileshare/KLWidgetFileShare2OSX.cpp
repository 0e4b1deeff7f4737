#include "gui/widgets/fileshare/KLWidgetFileShare2OSX.h"

#include <utility>

#include "app/events/NotificationCenter.h"
#include "app/text/TranslateStringID.h"
#include "gui/mainwindow/boxes/CMessageBoxImpl.h"
#include "gui/webview/CloudStorageWebView.h"
#include "gui/widgets/fileshare/KLWidgetFileInfoContainer.h"
#include "gui/widgets/fileshare/KLWidgetFileShareViewController.h"
#include "gui/widgets/manager/CWidgetManager.h"

namespace klgui
{

KLWidgetFileShare2OSX::KLWidgetFileShare2OSX(std::weak_ptr<IControl> control, bool collapsed)
    : MacWidget(kWidgetTypeFileShare, std::move(control), kResizeMode, collapsed)
{
}

std::shared_ptr<KLWidgetFileShareMediator> KLWidgetFileShare2OSX::FileShareMediator() const
{
    return std::dynamic_pointer_cast<KLWidgetFileShareMediator>(GetMediator());
}

std::shared_ptr<KLWidgetFileShareViewController> KLWidgetFileShare2OSX::FileShareViewController()
    const
{
    return std::dynamic_pointer_cast<KLWidgetFileShareViewController>(GetViewController());
}

void KLWidgetFileShare2OSX::UpdateFileItem(unsigned kind, std::uint32_t fileId)
{
    switch (kind)
    {
        case kFileItemAdded:
        {
            const auto item = KLWidgetFileInfoContainer::Create(GetFileInfoContainer(fileId));
            if (!item)
            {
                return;
            }
            const std::weak_ptr<KLWidgetFileShare2> weak = weak_from_this();
            item->SetMessageHandler(
                [weak](const std::wstring& text)
                {
                    if (const auto widget = weak.lock())
                    {
                        widget->ShowMessage(text);
                    }
                });
            if (const auto controller = FileShareViewController())
            {
                controller->AddFileShareItem(item);
            }
            const std::shared_ptr<IKLWidget> self = weak_from_this().lock();
            if (const auto manager = CWidgetManager::GetInstance(); manager && self)
            {
                manager->ShowWidget(self, CWidgetManager::kShowExpand | CWidgetManager::kShowFlash);
            }
            SetCollapsed(false);
            if (IsDocked())
            {
                ShowControl();
            }
            break;
        }
        case kFileItemRemoved:
            if (const auto controller = FileShareViewController())
            {
                controller->RemoveFileShareItemWithIdentifier(fileId);
            }
            break;
        case kFileItemDescriptionChanged:
            NotificationCenter::DefaultCenter().Post(
                KLWidgetFileInfoContainer::kUpdateInfoNotification,
                {{KLWidgetFileInfoContainer::kIdentifierKey, fileId}});
            break;
        case kFileItemProgressChanged:
            NotificationCenter::DefaultCenter().Post(
                KLWidgetFileInfoContainer::kUpdateProgressNotification,
                {{KLWidgetFileInfoContainer::kIdentifierKey, fileId}});
            break;
        default:
            break;
    }
}

void KLWidgetFileShare2OSX::UpdateCanShare()
{
    if (const auto mediator = FileShareMediator())
    {
        mediator->SetCanShare(CanShare());
    }
}

int KLWidgetFileShare2OSX::OverwriteAnswerForButton(int button)
{
    switch (button)
    {
        case 0:
            return kOverwriteSkip;
        case 1:
            return kOverwriteCancelTransfer;
        case 2:
            return kOverwriteReplace;
        case klshared::IMessageBox::kNoAnswer:
        case 3:
        case 4:
            return kOverwriteCancelTransfer;
        default:
            return kOverwriteNoAnswer;
    }
}

int KLWidgetFileShare2OSX::AskOverwrite(const std::wstring& path)
{
    const auto box = std::make_shared<CMessageBoxImpl>();
    box->SetTitle(TranslateStringID(L"IDS_FS_FILE_EXISTS_CAPTION"));
    box->SetMessage(TranslateStringID(L"IDS_FS_ALREADY_EXIST") + L"\n\t" + path + L"\n\n" +
                    TranslateStringID(L"IDS_FS_HOWTO_PROCEED"));
    box->SetButton1ID(L"IDS_FS_SKIP_FILES", nullptr);
    box->SetButton2ID(L"IDS_FS_CANCEL_FILETRANSFER", nullptr);
    box->SetButton3ID(L"IDS_FS_OVERWRITE_FILES", nullptr);
    box->SetFocusButton(0);
    return OverwriteAnswerForButton(box->ShowModal());
}

std::shared_ptr<CloudStorage::ICloudFilePickerWindow> KLWidgetFileShare2OSX::CreateCloudFilePicker()
{
    return CloudStorage::CloudStorageWebView::CreateCloudFilePickerWindow();
}

std::vector<WidgetMenuEntry> KLWidgetFileShare2OSX::GetMenuItems() const
{
    const auto mediator = FileShareMediator();
    return mediator ? mediator->WidgetMenuItemsOnlyLocations(false)
                    : std::vector<WidgetMenuEntry>();
}

void KLWidgetFileShare2OSX::OnWidgetMenuItem(std::uint32_t identifier)
{
    if (const auto mediator = FileShareMediator())
    {
        mediator->WidgetMenuItemSelected(identifier, std::nullopt);
    }
}

}  // namespace klgui
