#include "gui/widgets/sessionlist/views/KLWidgetSessionListCollectionView.h"

#include "gui/widgets/sessionlist/KLWidgetSessionListEntry.h"
#include "gui/widgets/sessionlist/views/KLWidgetSessionListParticipantController.h"
#include "gui/widgets/sessionlist/views/KLWidgetSessionListParticipantPendingController.h"

namespace klgui
{

std::shared_ptr<KLWidgetSessionListParticipantBaseController>
KLWidgetSessionListCollectionView::NewItemForRepresentedObject(
    const std::shared_ptr<KLWidgetSessionListEntry>& object)
{
    std::shared_ptr<KLWidgetSessionListParticipantBaseController> item;
    if (object && object->IsPending())
    {
        item = std::make_shared<KLWidgetSessionListParticipantPendingController>();
    }
    else
    {
        item = std::make_shared<KLWidgetSessionListParticipantController>();
    }
    item->Build();
    item->SetRepresentedObject(object);
    return item;
}

}  // namespace klgui
