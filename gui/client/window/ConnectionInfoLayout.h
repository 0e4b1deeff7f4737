#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace klplatform
{
class HeadlessWindow;
class TextView;
}  // namespace klplatform

namespace klgui
{

// The connection information as a person reads it: two columns, each fact's
// name right-aligned on the left and its value on the right, one fact a
// line from the top of the window down. Each value prints as
// "<name>: <value>", the line a label of that name printed.
//
// Threads: the main thread (the views print from any thread).
class ConnectionInfoLayout
{
public:
    static constexpr double kWidth = 440;
    static constexpr double kRowHeight = 20;
    static constexpr double kMargin = 16;
    static constexpr double kNameWidth = 180;

    // The rows of these names, in order; the window takes the size they
    // need.
    ConnectionInfoLayout(const std::shared_ptr<klplatform::HeadlessWindow>& window,
                         const std::vector<std::string>& names);
    ConnectionInfoLayout(const ConnectionInfoLayout&) = delete;
    ConnectionInfoLayout& operator=(const ConnectionInfoLayout&) = delete;

    // Nothing for a name without a row.
    void SetValue(const std::string& name, const std::string& value);

private:
    std::map<std::string, std::shared_ptr<klplatform::TextView>> m_values;
};

}  // namespace klgui
