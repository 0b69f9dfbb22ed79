/*
 * Turns a message, title, icon and set of buttons into a request and hands it to the installed
 * function that shows boxes, or to standard error when there is none. The notices and questions
 * differ in the buttons and icon they pick and meet in MessageBox, which orders the buttons,
 * copies the installed function under a lock and moves to the GUI thread if needed. error() first
 * tries a backend of its own. Blocking questions use the returned id; the forms with a completion
 * ignore the returned 0.
 */
#include "ui/MessageBox.h"

#include "core/CoreApp.h"
#include "core/FileAccess.h"
#include "core/Formatter.h"
#include "core/Paths.h"
#include "core/TextConversions.h"
#include "ui/Dialog.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <mutex>
#include <utility>

namespace {

// One mutex guards both backends below. It is held just to copy or exchange a function, never
// while a box shows, because a shown box can lead to another MessageBox call, which locks it
// again.
std::mutex& backendMutex()
{
    static std::mutex m;
    return m;
}

// Created on first use, so a backend can be installed during static initialization too, whatever
// the order of the source files.
MessageBoxBackend& errorBackend()
{
    static MessageBoxBackend current;
    return current;
}

MessageBoxShow& showBackend()
{
    static MessageBoxShow current;
    return current;
}

// Without a drawn box: the box goes to the standard error stream and the
// answer is the one that changes nothing.
int headlessShow(const MessageBoxRequest& request, const MessageCompletion& completion)
{
    std::fprintf(stderr, "%s: %s\n", request.title.c_str(), request.message.c_str());
    // With no button at all the answer is 2 (Cancel). Otherwise the leftmost button answers: Yes,
    // No and Cancel are displayed as Cancel, No, Yes, so Cancel is returned.
    int result = request.buttons.empty() ? 2 : request.buttons.front().id;
    if (completion) {
        // Posted, so that the completion does not run inside the caller's own call.
        CoreApp::post([completion, result] { completion(result); });
        return 0;
    }
    return result;
}

int promptImpl(int buttons, std::string_view message, std::string_view title, WindowId parent,
               MessageCompletion completion)
{
    // IconFromWording takes the title first, MessageBox the message first. Both are string views,
    // so swapping them would compile and pick the wrong icon.
    return MessageBox(parent, message, title, buttons, IconFromWording(title, message), {}, std::move(completion));
}

int promptSaveImpl(const std::string& path, std::string_view title, WindowId parent, MessageCompletion completion)
{
    const std::string name = GetFileName(path);
    // The line break makes the question the heading of the drawn box and the rest its body.
    std::string message = "Save changes to " + name + "?\nYour changes will be lost if you don't save.";
    // The standard ids carry other texts here, and the display order becomes Cancel, Don't Save,
    // Save. No standard set is passed, or Yes and No would appear a second time.
    const std::vector<MBButton> extra{{ui::ResultYes, "Save"}, {ui::ResultNo, "Don't Save"},
                                      {ui::ResultCancel, "Cancel"}};
    return MessageBox(parent, message, title, std::nullopt, MBIconWarning, extra, std::move(completion));
}

} // namespace

MessageBoxShow SetMessageBoxBackend(MessageBoxShow next)
{
    std::lock_guard lock(backendMutex());
    return std::exchange(showBackend(), std::move(next));
}

MessageBoxBackend SetErrorBoxBackend(MessageBoxBackend next)
{
    std::lock_guard lock(backendMutex());
    return std::exchange(errorBackend(), std::move(next));
}

// The title is searched before the message, and an error word beats a warning: "Warning: copy
// failed" gives the error icon. The message counts only for the exact words "not found", as in
// "File not found!".
MBIcon IconFromWording(std::string_view title, std::string_view message)
{
    std::string t(title);
    // A title with a byte of 128 or more is not lower-cased, so it matches only where the word is
    // already in lower case.
    if (std::all_of(t.begin(), t.end(), [](char c) { return static_cast<unsigned char>(c) < 128; }))
        for (char& c : t)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
    if (t.find("failed") != std::string::npos || t.find("error") != std::string::npos)
        return MBIconError;
    if (t.find("warning") != std::string::npos)
        return MBIconWarning;
    if (message.find("not found") != std::string_view::npos)
        return MBIconWarning;
    return MBIconNone;
}

std::vector<MBButton> MessageBoxButtons(std::optional<int> buttons, const std::vector<MBButton>& extra)
{
    std::vector<MBButton> list = extra;
    if (buttons) {
        const int set = *buttons;
        if (set & ui::ResultYes)
            list.push_back({ui::ResultYes, "Yes"});
        if (set & ui::ResultNo)
            list.push_back({ui::ResultNo, "No"});
        if (set & ui::ResultOK)
            list.push_back({ui::ResultOK, "OK"});
        if (set & ui::ResultCancel)
            list.push_back({ui::ResultCancel, "Cancel"});
    }
    // Both moves are stable, and Cancel goes second to end up leftmost: Yes, No, Cancel becomes
    // No, Yes, Cancel and then Cancel, No, Yes. Buttons with other ids keep their relative order.
    std::stable_partition(list.begin(), list.end(), [](const MBButton& b) { return b.id == ui::ResultNo; });
    std::stable_partition(list.begin(), list.end(), [](const MBButton& b) { return b.id == ui::ResultCancel; });
    return list;
}

int MessageBox(WindowId parent, std::string_view message, std::string_view title, std::optional<int> buttons,
               MBIcon icon, const std::vector<MBButton>& extra, MessageCompletion completion)
{
    MessageBoxRequest request;
    request.parent = parent;
    // The views are copied into strings because a posted request outlives this call and perhaps
    // the caller's text.
    request.message = std::string(message);
    request.title = std::string(title);
    request.icon = icon;
    request.buttons = MessageBoxButtons(buttons, extra);
    MessageBoxShow show;
    {
        std::lock_guard lock(backendMutex());
        show = showBackend();
    }
    // Tested before the thread is, so without a backend the text is written by the calling thread,
    // worker or not.
    if (!show)
        return headlessShow(request, completion);
    if (CoreApp::instance() && !CoreApp::isGuiThread()) {
        // A worker's box is shown by the GUI thread; the blocking form
        // waits there for the answer, the completion form returns at once.
        if (completion) {
            // Captured by value, since this frame may be gone when the GUI thread runs the lambda.
            // The blocking call below can capture by reference because it waits.
            CoreApp::post([show, request, completion = std::move(completion)] { show(request, completion); });
            return 0;
        }
        return CoreApp::send([&] { return show(request, {}); });
    }
    return show(request, std::move(completion));
}

void info(std::string_view message, std::string_view title, WindowId parent)
{
    MessageBox(parent, message, title, ui::ResultOK, MBIconInformation, {});
}

std::string savedText(std::string_view what, std::string_view where)
{
    return qv::sprintf("%s saved\n%s", what, where);
}

void infoSaved(std::string_view what, std::string_view where, WindowId parent)
{
    info(savedText(what, where), {}, parent);
}

void infoSavedFiles(const qv::vector<std::string>& paths, WindowId parent)
{
    if (paths.empty())
        return;
    std::string where;
    // A line break goes before each path but the first: "a.txt" and "b.txt" end up on two lines
    // below "2 Files saved".
    for (const std::string& path : paths)
        where += (where.empty() ? "" : "\n") + path;
    infoSaved(PrintNounCount("File", static_cast<int>(paths.size())), where, parent);
}

std::string fileNotFoundText(const std::string& path)
{
    // The fixed status gives the same wording as fileNotOpenedText has for ENOENT.
    return qv::not_opened_text(GetCompactPath(path), ENOENT);
}

std::string fileNotOpenedText(const std::string& path, int status)
{
    return qv::not_opened_text(GetCompactPath(path), status);
}

void warning(std::string_view message, std::string_view title, WindowId parent)
{
    MessageBox(parent, message, title, ui::ResultOK, MBIconWarning, {});
}

void error(std::string_view message, std::string_view title, WindowId parent)
{
    MessageBoxBackend backend;
    {
        std::lock_guard lock(backendMutex());
        backend = errorBackend();
    }
    // Runs on the calling thread, without the move to the GUI thread that MessageBox makes.
    if (backend) {
        backend(message, title, parent);
        return;
    }
    MessageBox(parent, message, title, ui::ResultOK, MBIconError, {});
}

bool okCancel(std::string_view message, std::string_view title, WindowId parent)
{
    // Every result but OK counts as a refusal, including the Cancel that Escape gives in the drawn
    // box.
    return promptImpl(ui::ResultOK | ui::ResultCancel, message, title, parent, {}) == ui::ResultOK;
}

void okCancel(std::string_view message, MessageCompletion completion, std::string_view title, WindowId parent)
{
    // An empty completion would make this call block and lose the answer.
    promptImpl(ui::ResultOK | ui::ResultCancel, message, title, parent, std::move(completion));
}

bool yesNo(std::string_view message, std::string_view title, WindowId parent)
{
    return promptImpl(ui::ResultYes | ui::ResultNo, message, title, parent, {}) == ui::ResultYes;
}

void yesNo(std::string_view message, MessageCompletion completion, std::string_view title, WindowId parent)
{
    promptImpl(ui::ResultYes | ui::ResultNo, message, title, parent, std::move(completion));
}

int yesNoCancel(std::string_view message, std::string_view title, WindowId parent)
{
    return promptImpl(ui::ResultYes | ui::ResultNo | ui::ResultCancel, message, title, parent, {});
}

void yesNoCancel(std::string_view message, MessageCompletion completion, std::string_view title, WindowId parent)
{
    promptImpl(ui::ResultYes | ui::ResultNo | ui::ResultCancel, message, title, parent, std::move(completion));
}

int promptSave(const std::string& path, std::string_view title, WindowId parent)
{
    return promptSaveImpl(path, title, parent, {});
}

void promptSave(const std::string& path, MessageCompletion completion, std::string_view title, WindowId parent)
{
    promptSaveImpl(path, title, parent, std::move(completion));
}

std::string choice(std::string_view message, std::string_view title, const qv::vector<std::string>& items,
                   WindowId parent)
{
    if (items.empty())
        return {};
    std::vector<MBButton> extra;
    // Ids from 10 up stay clear of No (8) and Cancel (2), so MessageBoxButtons leaves the items in
    // their order.
    for (size_t i = 0; i < items.size(); ++i)
        extra.push_back({10 + static_cast<int>(i), items[i]});
    const int result = MessageBox(parent, message, title, std::nullopt, MBIconNone, extra);
    const int index = result - 10;
    // With three items, 12 is index 2, the last one. A result of 2 would be index -8 and gives an
    // empty text.
    if (index < 0 || index >= static_cast<int>(items.size()))
        return {};
    return items[static_cast<size_t>(index)];
}

void ToolkitMessageBoxes::show(qv::MessageBoxKind kind, std::string_view text, std::string_view title,
                               WindowId__* window)
{
    // Kinds other than Error are shown as warnings. No completion is passed, so the call returns
    // when the box is closed.
    MessageBox(window, text, title, ui::ResultOK, kind == qv::MessageBoxKind::Error ? MBIconError : MBIconWarning,
               {});
}
