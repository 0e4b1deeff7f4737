#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "gui/widgets/manager/CWidgetManager.h"
#include "gui/widgets/sessionlist/CKLWidgetSessionList.h"
#include "tests/support/gui/RecordingWidget.h"

namespace kltest
{

// A participant list whose view side records nothing but counts the stops
// of its nomination timer, the last step of NotifyEntries.
class RecordingSessionList : public BasicRecordingWidget<klgui::CKLWidgetSessionList>
{
public:
    using BasicRecordingWidget::BasicRecordingWidget;
    void StartNominationTimer() override {}
    void StartDirectionChangeTimer() override {}
    void StopNominationTimer() override { ++stops; }
    void RemoveEntryView(const klhelper::ParticipantIdentifier&) override {}
    void AddEntryView(const std::shared_ptr<klgui::ISessionListParticipantEntry>&) override {}
    std::wstring GetMeetingPassword() const override { return {}; }
    void UpdateMeetingLocked() override {}

    std::atomic<int> stops{0};
};

// While it lives, the widget manager makes RecordingSessionList widgets of
// every type.
class RecordingSessionListFactory
{
public:
    RecordingSessionListFactory()
    {
        klgui::CWidgetManager::SetWidgetCreatorForTests(
            [](klgui::WidgetType type, const std::shared_ptr<klgui::IControl>& control,
               bool collapsed,
               std::shared_ptr<klgui::IKLWidgetView>& view) -> std::shared_ptr<klgui::IKLWidget>
            {
                auto made = std::make_shared<RecordingSessionList>(type, control, collapsed);
                view = made;
                return made;
            });
    }
    ~RecordingSessionListFactory() { klgui::CWidgetManager::SetWidgetCreatorForTests(nullptr); }
    RecordingSessionListFactory(const RecordingSessionListFactory&) = delete;
    RecordingSessionListFactory& operator=(const RecordingSessionListFactory&) = delete;

    // A participant list of the session, made as a widget of its own.
    static std::shared_ptr<RecordingSessionList> Make(
        const std::shared_ptr<klgui::CServerClientBaseGUI>& session)
    {
        return std::dynamic_pointer_cast<RecordingSessionList>(
            klgui::CWidgetManager::GetInstance()->CreateWidget(klgui::kWidgetTypeSessionList,
                                                               nullptr, session, false, false,
                                                               false, false, -1, false));
    }
};

}  // namespace kltest
