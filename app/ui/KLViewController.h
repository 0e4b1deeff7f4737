#pragma once

#include <memory>
#include <string>

#include "platform/application/windows/HeadlessView.h"

namespace klui
{

// The base of the program's view controllers: once its view is built it
// translates the view's texts (tool tips, button titles, field texts).
// Main thread.
class KLViewController
{
public:
    explicit KLViewController(std::shared_ptr<klplatform::HeadlessView> view = nullptr);
    virtual ~KLViewController() = default;

    const std::shared_ptr<klplatform::HeadlessView>& GetView() const { return m_view; }
    void SetView(std::shared_ptr<klplatform::HeadlessView> view) { m_view = std::move(view); }
    // What a window showing only this controller's view is called; empty
    // when none.
    const std::string& GetTitle() const { return m_title; }
    void SetTitle(std::string title) { m_title = std::move(title); }

    // Translates the view; a controller without a view loads as it is.
    virtual void AwakeFromNib();

private:
    std::shared_ptr<klplatform::HeadlessView> m_view;
    std::string m_title;
};

}  // namespace klui
