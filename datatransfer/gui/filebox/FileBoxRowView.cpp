#include "datatransfer/gui/filebox/FileBoxRowView.h"

#include <cstdio>
#include <iterator>

namespace klgui
{
namespace
{
// The file picture beside the name, in points.
constexpr double kPictureSize = 32;
}  // namespace

FileBoxRowView::FileBoxRowView() : StackView(klplatform::StackAxis::Horizontal, 12) {}

void FileBoxRowView::Build()
{
    AddArranged(std::make_shared<klplatform::ImageView>("", "filetransfer_file", kPictureSize,
                                                        kPictureSize),
                klplatform::ViewAlignment::Centre);
    auto texts = std::make_shared<klplatform::StackView>(klplatform::StackAxis::Vertical, 2);
    m_name = std::make_shared<klplatform::TextView>();
    m_details = std::make_shared<klplatform::TextView>("", "", klplatform::TextStyle::Caption);
    texts->AddArranged(m_name);
    texts->AddArranged(m_details);
    AddArranged(texts, klplatform::ViewAlignment::Centre);
    m_state = std::make_shared<klplatform::TextView>("", "", klplatform::TextStyle::Caption);
    m_state->SetAlignment(klplatform::ViewAlignment::Trailing);
    AddArranged(m_state, klplatform::ViewAlignment::Centre);
    m_progress = std::make_shared<klplatform::ProgressView>();
    AddArranged(m_progress, klplatform::ViewAlignment::Centre);
}

void FileBoxRowView::Show(const Facts& facts)
{
    {
        const auto lock = ViewTreeLock();
        m_facts = facts;
    }
    m_name->SetText(facts.name);
    m_details->SetText(SizeText(facts.size) + " \u00b7 shared by " + facts.owner);
    m_state->SetText(facts.state);
    m_progress->SetProgress(facts.progress / 100.0);
    StateChanged();
}

std::string FileBoxRowView::GetLabel() const
{
    const auto lock = ViewTreeLock();
    return "File " + m_facts.name;
}

std::optional<std::pair<std::string, std::string>> FileBoxRowView::PrintedLine() const
{
    const auto lock = ViewTreeLock();
    return std::make_pair("File " + m_facts.name, std::to_string(m_facts.size) + " bytes, owner " +
                                                      m_facts.owner + ", " + m_facts.state + ", " +
                                                      std::to_string(m_facts.progress) + " %, " +
                                                      m_facts.options);
}

std::string FileBoxRowView::SizeText(std::uint64_t bytes)
{
    if (bytes < 1024)
    {
        return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
    }
    const char* const units[] = {"KB", "MB", "GB", "TB"};
    double value = static_cast<double>(bytes) / 1024;
    std::size_t unit = 0;
    while (value >= 1024 && unit + 1 < std::size(units))
    {
        value /= 1024;
        ++unit;
    }
    char text[32];
    std::snprintf(text, sizeof(text), "%.1f %s", value, units[unit]);
    return text;
}

}  // namespace klgui
