#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "platform/application/windows/views/ContainerViews.h"
#include "platform/application/windows/views/DisplayViews.h"

namespace klgui
{

// One shared file of the "File box" window as a person sees it: a file
// picture, the file's name over its size and owner, its state and a
// progress bar, side by side. It prints the line the window has always
// printed for the file, "File <name>: <summary>", and its parts print
// nothing of their own. Main thread for changes; any thread reads.
class FileBoxRowView : public klplatform::StackView
{
public:
    struct Facts
    {
        std::string name;
        std::uint64_t size = 0;
        std::string owner;
        // "offered", "downloading", "downloaded" or "unknown".
        std::string state;
        // 0 to 100.
        std::uint32_t progress = 0;
        // What can be done, as the printed line lists it ("download").
        std::string options;
    };

    FileBoxRowView();
    // Builds the parts; call once after construction.
    void Build();

    void Show(const Facts& facts);
    // "File <name>", the label the row prints under.
    std::string GetLabel() const;

    std::optional<std::pair<std::string, std::string>> PrintedLine() const override;

    // A size as a person reads it: "512 bytes", "3.0 MB".
    static std::string SizeText(std::uint64_t bytes);

private:
    Facts m_facts;
    std::shared_ptr<klplatform::TextView> m_name;
    std::shared_ptr<klplatform::TextView> m_details;
    std::shared_ptr<klplatform::TextView> m_state;
    std::shared_ptr<klplatform::ProgressView> m_progress;
};

}  // namespace klgui
