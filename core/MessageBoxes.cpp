/*
 * Routes error and warning boxes to the installed implementation, or to a standard error fallback
 * when none is installed. Both entry points meet in showBox, which picks the thread; the
 * implementation is looked up only when the box is shown, so a queued box goes to whichever one is
 * installed by then. The recording implementation keeps its list under a mutex.
 */
#include "core/MessageBoxes.h"

#include "core/CoreApp.h"

#include <atomic>
#include <cstdio>

namespace qv {

namespace {

class StderrMessageBoxes : public IMessageBoxes
{
public:
    void show(MessageBoxKind kind, std::string_view text, std::string_view title, WindowId__*) override
    {
        // The views need not end in a NUL, so each is printed with its length as the precision.
        std::fprintf(stderr, "%s: %.*s%s%.*s\n", kind == MessageBoxKind::Error ? "Error" : "Warning",
                     static_cast<int>(title.size()), title.data(), title.empty() ? "" : ": ",
                     static_cast<int>(text.size()), text.data());
    }
};

std::atomic<IMessageBoxes*>& installed()
{
    static std::atomic<IMessageBoxes*> boxes{nullptr};
    return boxes;
}

IMessageBoxes& current()
{
    static StderrMessageBoxes fallback;
    IMessageBoxes* boxes = installed().load(std::memory_order_acquire);
    return boxes ? *boxes : fallback;
}

void showBox(MessageBoxKind kind, std::string_view text, std::string_view title, WindowId__* window)
{
    if (!CoreApp::instance() || CoreApp::isGuiThread()) {
        current().show(kind, text, title, window);
        return;
    }
    // The caller's texts outlive the task: send blocks until it has run.
    CoreApp::send([&] { current().show(kind, text, title, window); });
}

} // namespace

IMessageBoxes* SetMessageBoxes(IMessageBoxes* boxes)
{
    // One atomic exchange, so no other installation slips in between reading the old pointer and
    // storing the new. Its release pairs with the acquire in current(), which makes the object's
    // construction visible to the showing thread.
    return installed().exchange(boxes, std::memory_order_acq_rel);
}

void error(std::string_view text, std::string_view title, WindowId__* window)
{
    showBox(MessageBoxKind::Error, text, title, window);
}

void warning(std::string_view text, std::string_view title, WindowId__* window)
{
    showBox(MessageBoxKind::Warning, text, title, window);
}

void RecordingMessageBoxes::show(MessageBoxKind kind, std::string_view text, std::string_view title,
                                 WindowId__* window)
{
    std::lock_guard lock(m_mutex);
    // The texts are copied because the views may dangle once show returns.
    m_boxes.push_back(Box{kind, std::string(text), std::string(title), window, std::this_thread::get_id(),
                          CoreApp::isGuiThread()});
}

std::vector<RecordingMessageBoxes::Box> RecordingMessageBoxes::boxes() const
{
    std::lock_guard lock(m_mutex);
    return m_boxes;
}

void RecordingMessageBoxes::clear()
{
    std::lock_guard lock(m_mutex);
    m_boxes.clear();
}

} // namespace qv
