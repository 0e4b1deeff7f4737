#include "gui/preferences/pages/PreferencesBaseViewController.h"

#include <algorithm>

#include "app/events/NotificationCenter.h"
#include "gui/preferences/pages/PreferenceRowView.h"
#include "platform/application/windows/views/ControlViews.h"
#include "platform/application/windows/views/DisplayViews.h"
#include "settings/userdefaults/UserDefaultsMirror.h"

namespace klgui
{

PreferencesBaseViewController::PreferencesBaseViewController(
    std::string title, std::string imageName, std::shared_ptr<KLUserDefaults> defaults)
    : m_title(std::move(title)),
      m_imageName(std::move(imageName)),
      m_defaults(defaults ? std::move(defaults) : KLUserDefaults::GetKLUserDefaults()),
      m_view(std::make_shared<klplatform::StackView>(klplatform::StackAxis::Vertical, 10))
{
    m_adminRightsToken = m_defaults->AddObserver(PreferencesBaseProperty::kAdminRightsKey,
                                                 [this](const std::wstring&)
                                                 {
                                                     UpdateControlsEnabled();
                                                     Notify();
                                                 });
    UpdateControlsEnabled();
}

PreferencesBaseViewController::~PreferencesBaseViewController()
{
    m_defaults->RemoveObserver(m_adminRightsToken, PreferencesBaseProperty::kAdminRightsKey);
    // The list empties first, ending every observation of a property.
    while (!m_properties.empty())
    {
        RemoveProperty(m_properties.back());
    }
}

void PreferencesBaseViewController::UpdateControlsEnabled()
{
    m_controlsEnabled = !m_defaults->BoolForKey(PreferencesBaseProperty::kAdminRightsKey) ||
                        PreferencesUserIsAdministrator();
}

void PreferencesBaseViewController::AddProperty(Property property)
{
    if (!property)
    {
        return;
    }
    property->Reload();
    m_tokens[property.get()] = property->AddObserver([this] { PropertyChanged(); });
    m_properties.push_back(property);
    PropertyChanged();
    PostPropertyNotification(kPropertyAddedNotification, property);
}

void PreferencesBaseViewController::RemoveProperty(const Property& property)
{
    const auto found = std::find(m_properties.begin(), m_properties.end(), property);
    if (found == m_properties.end())
    {
        return;
    }
    // Held here: the list may have held the last reference.
    const Property removed = property;
    removed->RemoveObserver(m_tokens[property.get()]);
    m_tokens.erase(removed.get());
    m_rows.erase(std::remove_if(m_rows.begin(), m_rows.end(),
                                [&removed](const Row& row) { return row.property == removed; }),
                 m_rows.end());
    m_properties.erase(found);
    PropertyChanged();
    PostPropertyNotification(kPropertyRemovedNotification, removed);
}

void PreferencesBaseViewController::PostPropertyNotification(const char* name,
                                                             const Property& property) const
{
    NotificationCenter::DefaultCenter().Post(
        name,
        {{kPropertyNotificationObjectKey, static_cast<const PreferencesBaseViewController*>(this)},
         {kPropertyNotificationKey, property}});
}

void PreferencesBaseViewController::PropertyChanged()
{
    m_dirty = std::any_of(m_properties.begin(), m_properties.end(),
                          [](const Property& property) { return property->IsModified(); });
    m_requiresRestart = std::any_of(m_properties.begin(), m_properties.end(),
                                    [](const Property& property)
                                    { return property->IsModified() && property->NeedsRestart(); });
    m_enforcedForAnyKey =
        std::any_of(m_properties.begin(), m_properties.end(),
                    [](const Property& property) { return property->IsEnforced(); });
    Notify();
}

void PreferencesBaseViewController::Notify()
{
    RefreshRows();
    std::vector<std::shared_ptr<Observer>> observers;
    for (const auto& entry : m_observers)
    {
        observers.push_back(entry.second);
    }
    for (const auto& observer : observers)
    {
        (*observer)();
    }
}

PreferencesBaseViewController::ObserverToken PreferencesBaseViewController::AddObserver(
    Observer observer)
{
    const ObserverToken token = m_nextObserver++;
    m_observers.emplace(token, std::make_shared<Observer>(std::move(observer)));
    return token;
}

void PreferencesBaseViewController::RemoveObserver(ObserverToken token)
{
    m_observers.erase(token);
}

std::shared_ptr<PreferenceRowView> PreferencesBaseViewController::AddRow(
    const Property& property, std::string label, std::shared_ptr<klplatform::HeadlessView> control,
    std::function<void()> refresh)
{
    auto row = PreferenceRowView::Create(std::move(label), std::move(control));
    m_view->AddArranged(row);
    m_rows.push_back({property, row, std::move(refresh)});
    RefreshRows();
    return row;
}

void PreferencesBaseViewController::RefreshRows()
{
    for (const Row& row : m_rows)
    {
        if (row.refresh)
        {
            row.refresh();
        }
        row.view->SetStates(row.property->IsModified(), row.property->IsEnforced(),
                            !row.property->IsEnabled() || !m_controlsEnabled);
    }
}

void PreferencesBaseViewController::SizeCheckBox(klplatform::CheckBoxView& checkBox,
                                                 klplatform::HeadlessView& helpButton)
{
    checkBox.SizeToFit();
    const klplatform::WindowFrame box = checkBox.GetFrame();
    helpButton.SetFrameOrigin(box.x + box.width, helpButton.GetFrame().y);
}

void PreferencesBaseViewController::AddColonToLabels(klplatform::HeadlessView& view)
{
    for (const auto& subview : view.GetSubviews())
    {
        if (const auto text = std::dynamic_pointer_cast<klplatform::TextView>(subview))
        {
            if (text->GetAlignment() == klplatform::ViewAlignment::Trailing)
            {
                text->SetText(text->GetText() + ":");
            }
        }
        else if (std::dynamic_pointer_cast<klplatform::StackView>(subview))
        {
            AddColonToLabels(*subview);
        }
    }
}

}  // namespace klgui
