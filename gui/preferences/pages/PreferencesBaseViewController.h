#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "gui/preferences/properties/PreferencesBaseProperty.h"
#include "platform/application/windows/views/ContainerViews.h"

class KLUserDefaults;

namespace klplatform
{
class CheckBoxView;
}  // namespace klplatform

namespace klgui
{

class PreferenceRowView;

// The tab identifiers of the options window's pages.
inline constexpr const char* kPreferenceTabGeneral = "PreferenceTabGeneral";
inline constexpr const char* kPreferenceTabSecurity = "PreferenceTabSecurity";
inline constexpr const char* kPreferenceTabAudioConferencing = "PreferenceTabAudioConferencing";
inline constexpr const char* kPreferenceTabVideo = "PreferenceTabVideo";

// One page of the options window: its view, its preference properties (in
// the order it registers them) and the sums of their states, which the
// window controller sums up for the window: something is modified, a
// modified one needs a restart, one is enforced. While "Security_Adminrights"
// holds and the user is no administrator, the page's controls cannot be
// used. Each property a page shows is a labelled row (PreferenceRowView)
// that prints the property's state. Every property that enters or leaves
// the list is announced on the default notification centre. Main thread.
class PreferencesBaseViewController
{
public:
    // Posted for each property added to a page's list and for each one
    // removed (the page's destruction removes them all), on the thread that
    // changed the list. The user information holds the page under
    // kPropertyNotificationObjectKey (a const PreferencesBaseViewController*,
    // valid during the delivery only: the page may be going) and the
    // property under kPropertyNotificationKey (a Property).
    static constexpr const char* kPropertyAddedNotification =
        "PreferencesPropertyAddedNotification";
    static constexpr const char* kPropertyRemovedNotification =
        "PreferencesPropertyRemovedNotification";
    static constexpr const char* kPropertyNotificationKey = "PreferencesPropertyNotificationKey";
    static constexpr const char* kPropertyNotificationObjectKey = "object";

    using Observer = std::function<void()>;
    using ObserverToken = std::uint64_t;
    using Property = std::shared_ptr<PreferencesBaseProperty>;

    // `defaults` null: the process's user-defaults mirror.
    PreferencesBaseViewController(std::string title, std::string imageName,
                                  std::shared_ptr<KLUserDefaults> defaults = nullptr);
    virtual ~PreferencesBaseViewController();
    PreferencesBaseViewController(const PreferencesBaseViewController&) = delete;
    PreferencesBaseViewController& operator=(const PreferencesBaseViewController&) = delete;

    virtual std::string TabIdentifier() const = 0;
    // Adds the page's properties to its list (each is read as it comes).
    virtual void RegisterProperties() = 0;
    // The page became the shown one, or stopped being it.
    virtual void TabDidShow() {}
    virtual void TabDidHide() {}

    const std::string& Title() const { return m_title; }
    const std::string& ImageName() const { return m_imageName; }
    const std::shared_ptr<klplatform::StackView>& GetView() const { return m_view; }

    bool IsDirty() const { return m_dirty; }
    bool RequiresRestart() const { return m_requiresRestart; }
    bool IsEnforcedForAnyKey() const { return m_enforcedForAnyKey; }
    bool ControlsEnabled() const { return m_controlsEnabled; }
    const std::vector<Property>& PreferenceProperties() const { return m_properties; }

    // Reads the property, follows its states and adds it to the list.
    void AddProperty(Property property);
    void RemoveProperty(const Property& property);

    // Hears every change of the sums and of the properties' states.
    ObserverToken AddObserver(Observer observer);
    void RemoveObserver(ObserverToken token);

    // Appends a colon to the text of every right-aligned text of the view's
    // direct subviews, entering the stacks among them (a row, a box) by the
    // same rule; run once on a page's view when it is built.
    static void AddColonToLabels(klplatform::HeadlessView& view);
    // Sizes the check box to its title and puts the help button right after
    // it: its x becomes the box's x plus its width, the rest of its frame
    // stays.
    static void SizeCheckBox(klplatform::CheckBoxView& checkBox,
                             klplatform::HeadlessView& helpButton);

protected:
    KLUserDefaults& Defaults() const { return *m_defaults; }
    const std::shared_ptr<KLUserDefaults>& SharedDefaults() const { return m_defaults; }
    // A row for the property, added to the page's view; it shows the
    // property's states and follows them. `refresh` runs on every change
    // of the property (the row's control shows its value from it).
    std::shared_ptr<PreferenceRowView> AddRow(const Property& property, std::string label,
                                              std::shared_ptr<klplatform::HeadlessView> control,
                                              std::function<void()> refresh);
    // Every row shows its property's states again.
    void RefreshRows();

private:
    struct Row
    {
        Property property;
        std::shared_ptr<PreferenceRowView> view;
        std::function<void()> refresh;
    };

    void PropertyChanged();
    void PostPropertyNotification(const char* name, const Property& property) const;
    void UpdateControlsEnabled();
    void Notify();

    std::string m_title;
    std::string m_imageName;
    std::shared_ptr<KLUserDefaults> m_defaults;
    std::shared_ptr<klplatform::StackView> m_view;
    std::vector<Property> m_properties;
    std::map<const PreferencesBaseProperty*, PreferencesBaseProperty::ObserverToken> m_tokens;
    std::vector<Row> m_rows;
    bool m_dirty = false;
    bool m_requiresRestart = false;
    bool m_enforcedForAnyKey = false;
    bool m_controlsEnabled = true;
    std::uint64_t m_adminRightsToken = 0;
    ObserverToken m_nextObserver = 1;
    std::map<ObserverToken, std::shared_ptr<Observer>> m_observers;
};

}  // namespace klgui
