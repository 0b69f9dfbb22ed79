#pragma once
// The program's modal message boxes as a service of the framework: error and
// warning boxes with a text, a title and an optional parent window. The boxes
// themselves are drawn by a replaceable implementation (the toolkit installs
// its own); the default one writes to the standard error stream.
//
// GUI objects may only be touched on the GUI thread. A box asked for on any
// other thread while the application core exists is handed to the GUI task
// queue, and the caller blocks until it has been shown and closed; the GUI
// thread must keep draining its queue meanwhile (a modal loop does). On the
// GUI thread, or with no application core, the box is shown at once.
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

// The platform's handle of a top-level window.
struct WindowId__;

namespace qv {

enum class MessageBoxKind { Error, Warning };

class IMessageBoxes
{
public:
    virtual ~IMessageBoxes() = default;
    // Shows one box and returns when the user closed it. Called on the GUI
    // thread (or on the only thread there is, with no application core).
    virtual void show(MessageBoxKind kind, std::string_view text, std::string_view title, WindowId__* window) = 0;
};

// Installs the implementation (null: the default one) and returns the
// previous one (null for the default). The caller keeps ownership.
IMessageBoxes* SetMessageBoxes(IMessageBoxes* boxes);

// A modal box with the error icon and an OK button.
void error(std::string_view text, std::string_view title, WindowId__* window = nullptr);
// The same with the warning icon.
void warning(std::string_view text, std::string_view title, WindowId__* window = nullptr);

// The headless implementation: records every box instead of showing it.
class RecordingMessageBoxes : public IMessageBoxes
{
public:
    struct Box
    {
        MessageBoxKind kind;
        std::string text;
        std::string title;
        WindowId__* window;
        std::thread::id thread;  // the thread that showed it
        bool guiThread;          // whether that was the GUI thread
    };

    void show(MessageBoxKind kind, std::string_view text, std::string_view title, WindowId__* window) override;
    std::vector<Box> boxes() const;
    void clear();

private:
    mutable std::mutex m_mutex;
    std::vector<Box> m_boxes;
};

// Installs a recording implementation for its lifetime, then restores the
// previous one.
class ScopedRecordingMessageBoxes : public RecordingMessageBoxes
{
public:
    ScopedRecordingMessageBoxes() : m_previous(SetMessageBoxes(this)) {}
    ~ScopedRecordingMessageBoxes() override { SetMessageBoxes(m_previous); }
    ScopedRecordingMessageBoxes(const ScopedRecordingMessageBoxes&) = delete;
    ScopedRecordingMessageBoxes& operator=(const ScopedRecordingMessageBoxes&) = delete;

private:
    IMessageBoxes* m_previous;
};

} // namespace qv
