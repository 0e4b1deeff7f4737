#pragma once

#include <memory>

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

    // Translates the view; a controller without a view loads as it is.
    virtual void AwakeFromNib();

private:
    std::shared_ptr<klplatform::HeadlessView> m_view;
};

}  // namespace klui
