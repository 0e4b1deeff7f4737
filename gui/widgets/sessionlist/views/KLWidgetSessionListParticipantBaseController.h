#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/application/windows/views/ContainerViews.h"

namespace klgui
{

class KLWidgetSessionListEntry;

// What every row of the participant list shares: the row's view (a line of
// the list in a box whose colours follow the pointer) and the row object
// it shows. The row prints one line, "Participant <name>: <state>", which
// its controller gives; then the lines of the row's controls.
//
// Threads: the main thread.
class KLWidgetSessionListParticipantBaseController
    : public std::enable_shared_from_this<KLWidgetSessionListParticipantBaseController>
{
public:
    // The box's colours, and those while the pointer is over the row.
    static constexpr const char* kBoxColour = "KLColorWidgetSessionListRowFillColor";
    static constexpr const char* kBoxBorderColour = "KLColorWidgetSessionListRowBorderColor";
    static constexpr const char* kMouseOverFillColour = "KLColorBuddyListMouseOverFillColor";
    static constexpr const char* kMouseOverBorderColour = "KLColorBuddyListMouseOverBorderColor";
    static constexpr const char* kRowLabel = "Participant";

    // The row's view: prints the controller's line, then only the views
    // handed to AddPrinted (the row's controls).
    class RowView : public klplatform::StackView
    {
    public:
        using LineSource = std::function<std::pair<std::string, std::string>()>;
        RowView();
        void SetLineSource(LineSource source);
        void AddPrinted(const std::shared_ptr<klplatform::HeadlessView>& view);
        // The pointer's crossing and a click on the row's free space.
        void SetMouseHandlers(std::function<void(bool over)> over, std::function<bool()> click);
        void SetColours(std::string fill, std::string border);

        std::optional<std::pair<std::string, std::string>> PrintedLine() const override;
        void AppendPrintedLines(
            std::vector<std::pair<std::string, std::string>>& lines) const override;
        void Describe(klplatform::ViewDescription& description) const override;
        void MouseEntered() override;
        void MouseExited() override;
        bool MouseClicked(const klplatform::ViewPoint& point) override;

    private:
        LineSource m_line;
        std::vector<std::weak_ptr<klplatform::HeadlessView>> m_printed;
        std::function<void(bool)> m_over;
        std::function<bool()> m_click;
        std::string m_fill;
        std::string m_border;
    };

    KLWidgetSessionListParticipantBaseController();
    virtual ~KLWidgetSessionListParticipantBaseController();
    KLWidgetSessionListParticipantBaseController(
        const KLWidgetSessionListParticipantBaseController&) = delete;
    KLWidgetSessionListParticipantBaseController& operator=(
        const KLWidgetSessionListParticipantBaseController&) = delete;

    // Builds the row's view; call once after construction.
    void Build();
    const std::shared_ptr<RowView>& GetView() const { return m_view; }

    // The row object shown; the controller follows its changes.
    virtual void SetRepresentedObject(std::shared_ptr<KLWidgetSessionListEntry> object);
    const std::shared_ptr<KLWidgetSessionListEntry>& GetRepresentedObject() const
    {
        return m_object;
    }
    // Shows the row object's current values.
    virtual void Refresh() = 0;
    // The controller of a waiting participant's row.
    virtual bool IsForPendingRow() const { return false; }

    bool IsMouseOver() const { return m_mouseOver; }
    // The pointer entered or left the row: the box takes the mouse-over
    // colours, then its own again.
    void MouseOverChanged(bool over);

protected:
    // The row's controls, made once.
    virtual void BuildRow(RowView& row) = 0;
    // The row's line (after "Participant ").
    virtual std::pair<std::string, std::string> RowLine() const = 0;
    // A click on the row's free space; true when taken.
    virtual bool RowClicked() { return false; }

private:
    std::shared_ptr<RowView> m_view;
    std::shared_ptr<KLWidgetSessionListEntry> m_object;
    bool m_mouseOver = false;
};

// The name a row shows and prints, in UTF-8.
std::string SessionListRowName(const KLWidgetSessionListEntry& object);

}  // namespace klgui
