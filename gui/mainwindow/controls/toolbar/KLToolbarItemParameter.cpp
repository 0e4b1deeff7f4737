#include "gui/mainwindow/controls/toolbar/KLToolbarItemParameter.h"

namespace klgui
{

void KLToolbarItemParameter::AddSubToolbarItemParameter(
    std::shared_ptr<KLToolbarItemParameter> parameter)
{
    if (parameter)
    {
        subToolbarItemParameters.push_back(std::move(parameter));
    }
}

KLToolbarItemParameters KLToolbarItemParameter::ArrayOfToolbarItemParameter(
    const std::shared_ptr<KLToolbarItemParameter>& entry)
{
    KLToolbarItemParameters entries{entry};
    entries.insert(entries.end(), entry->subToolbarItemParameters.begin(),
                   entry->subToolbarItemParameters.end());
    return entries;
}

}  // namespace klgui
