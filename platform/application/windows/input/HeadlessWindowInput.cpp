// What a person does in a window, handed to the handlers its owner set or to
// the views it names: typed text, a table's selection and opened rows, the
// page's requests, pointer and key input, actions on views and clicks; and
// the keyboard focus: the first responder and the loop of key views.
#include "platform/application/windows/HeadlessWindow.h"

#include <utility>

#include "platform/application/windows/HeadlessView.h"
#include "platform/application/windows/input/InputIdleTime.h"
#include "platform/application/windows/input/WindowInput.h"

namespace klplatform
{

void HeadlessWindow::SetTextInputHandler(std::function<bool(const std::string& text)> handler)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_textInputHandler = std::move(handler);
}

bool HeadlessWindow::TypeText(const std::string& text)
{
    NoteInput(InputKind::KeyDown);
    std::function<bool(const std::string&)> handler;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        handler = m_textInputHandler;
    }
    return handler && handler(text);
}

void HeadlessWindow::SetSelectHandler(SelectHandler handler)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_selectHandler = std::move(handler);
}

bool HeadlessWindow::Select(const std::string& table, const std::string& row, bool add)
{
    NoteInput(InputKind::LeftMouseDown);
    SelectHandler handler;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        handler = m_selectHandler;
    }
    return handler && handler(table, row, add);
}

void HeadlessWindow::SetOpenHandler(OpenHandler handler)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_openHandler = std::move(handler);
}

bool HeadlessWindow::Open(const std::string& table, const std::string& row)
{
    NoteInput(InputKind::LeftMouseDown);
    OpenHandler handler;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        handler = m_openHandler;
    }
    return handler && handler(table, row);
}

void HeadlessWindow::SetPageRequestHandler(PageRequestHandler handler)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_pageRequestHandler = std::move(handler);
}

bool HeadlessWindow::SendPageRequest(const std::string& method, const std::string& path,
                                     const std::string& body)
{
    PageRequestHandler handler;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        handler = m_pageRequestHandler;
    }
    return handler && handler(method, path, body);
}

void HeadlessWindow::SetPointerInputHandler(std::function<bool(const PointerInput&)> handler)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_pointerInputHandler = std::move(handler);
}

bool HeadlessWindow::SendPointerInput(const PointerInput& input)
{
    NoteInput(input);
    std::function<bool(const PointerInput&)> handler;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_visible)
        {
            return false;
        }
        handler = m_pointerInputHandler;
    }
    return handler && handler(input);
}

void HeadlessWindow::SetKeyInputHandler(std::function<bool(const KeyInput&)> handler)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_keyInputHandler = std::move(handler);
}

bool HeadlessWindow::SendKeyInput(const KeyInput& input)
{
    NoteInput(input);
    std::function<bool(const KeyInput&)> handler;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_visible)
        {
            return false;
        }
        handler = m_keyInputHandler;
    }
    return handler && handler(input);
}

bool HeadlessWindow::ActOnView(std::uint64_t viewID, const ViewAction& action)
{
    NoteInput(InputKind::LeftMouseDown);
    std::shared_ptr<HeadlessContentView> content;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_visible)
        {
            return false;
        }
        content = m_contentView;
    }
    if (!content || viewID == 0)
    {
        return false;
    }
    const auto view = content->FindByID(viewID);
    if (!view || !view->IsShownInTree() || !view->IsEnabled())
    {
        return false;
    }
    CloseTransientWindowsOutside(*this, std::nullopt);
    return view->Act(action);
}

bool HeadlessWindow::FocusView(std::uint64_t viewID)
{
    std::shared_ptr<HeadlessContentView> content;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_visible)
        {
            return false;
        }
        content = m_contentView;
    }
    std::shared_ptr<HeadlessView> view;
    if (viewID != 0)
    {
        view = content ? content->FindByID(viewID) : nullptr;
        if (!view || !view->IsShownInTree() || !view->IsEnabled())
        {
            return false;
        }
    }
    // Already there (the person's focus came back to it): nothing to draw.
    return GetFirstResponder() == view || MakeFirstResponder(view);
}

void HeadlessWindow::SetClickHandler(std::function<void(double x, double y)> handler)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_clickHandler = std::move(handler);
}

bool HeadlessWindow::Click(double x, double y)
{
    NoteInput(InputKind::LeftMouseDown);
    std::function<void(double, double)> handler;
    std::shared_ptr<HeadlessContentView> content;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_visible)
        {
            return false;
        }
        handler = m_clickHandler;
        content = m_contentView;
    }
    CloseTransientWindowsOutside(*this, std::make_pair(x, y));
    if (!IsVisible())
    {
        // The click outside a transient window closed it.
        return true;
    }
    if (content && content->ClickAt({x, y}))
    {
        return true;
    }
    if (!handler)
    {
        return false;
    }
    handler(x, y);
    return true;
}

bool HeadlessWindow::MakeFirstResponder(const std::shared_ptr<HeadlessView>& view)
{
    if (view && view->GetWindow().get() != this)
    {
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_firstResponder = view;
    }
    ViewsChanged();
    return true;
}

std::shared_ptr<HeadlessView> HeadlessWindow::GetFirstResponder() const
{
    std::shared_ptr<HeadlessView> view;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        view = m_firstResponder.lock();
    }
    return view && view->GetWindow().get() == this ? view : nullptr;
}

void HeadlessWindow::SetInitialFirstResponder(const std::shared_ptr<HeadlessView>& view)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_initialFirstResponder = view;
}

std::shared_ptr<HeadlessView> HeadlessWindow::GetInitialFirstResponder() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_initialFirstResponder.lock();
}

void HeadlessWindow::RecalculateKeyViewLoop()
{
    const auto content = GetContentView();
    const HeadlessView::Lock lock = HeadlessView::ViewTreeLock();
    const auto loop = content->KeyViews();
    std::vector<std::shared_ptr<HeadlessView>> pending = content->GetSubviews();
    while (!pending.empty())
    {
        auto view = std::move(pending.back());
        pending.pop_back();
        const auto subviews = view->GetSubviews();
        pending.insert(pending.end(), subviews.begin(), subviews.end());
        view->SetNextKeyView(nullptr);
    }
    for (std::size_t index = 0; index < loop.size(); ++index)
    {
        loop[index]->SetNextKeyView(loop[(index + 1) % loop.size()]);
    }
}

}  // namespace klplatform
