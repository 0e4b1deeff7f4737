#pragma once

#include <memory>

namespace klgui
{

class KLWidgetSessionListEntry;
class KLWidgetSessionListParticipantBaseController;

// Chooses the row controller of a row object of the participant list: the
// pending row for a participant waiting for admission, else the
// participant row; the controller is built and shows the object.
// Main thread.
class KLWidgetSessionListCollectionView
{
public:
    static std::shared_ptr<KLWidgetSessionListParticipantBaseController>
    NewItemForRepresentedObject(const std::shared_ptr<KLWidgetSessionListEntry>& object);
};

}  // namespace klgui
