#pragma once
// The program's dialogs answered as a user answers them: the desktop's file
// chooser with a path typed into it (Ctrl+L, the path, Return), and the
// drawn message boxes read and closed with Return. Each runs from a GLib
// source of its own, since the dialog runs a loop of its own.
#include "core/CoreApp.h"
#include "platform/NativeWindowGtk.h"
#include "tests/app/FerrowinTestSupport.h"
#include "ui/Dialog.h"
#include "ui/MessageBox.h"

#include <gtk/gtk.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <iostream>
#include <string>
#include <vector>

namespace ferrotest {

// Answers the next file chooser from a GLib source of its own (the chooser
// runs a loop of its own): `act` gets the chooser once it is mapped and
// tells whether the chooser took the answer as a user gives it.
class ChooserScript
{
public:
    explicit ChooserScript(std::function<bool(GtkFileChooser*)> act) : m_act(std::move(act))
    {
        m_source = g_timeout_add(100, tick, this);
    }
    ~ChooserScript()
    {
        if (m_source)
            g_source_remove(m_source);
    }
    bool ran = false;
    bool typed = false;

private:
    static gboolean tick(gpointer p)
    {
        auto* s = static_cast<ChooserScript*>(p);
        GtkWidget* chooser = nullptr;
        GList* tops = gtk_window_list_toplevels();
        for (GList* l = tops; l; l = l->next)
            if (GTK_IS_FILE_CHOOSER_DIALOG(l->data) && gtk_widget_get_mapped(GTK_WIDGET(l->data)))
                chooser = GTK_WIDGET(l->data);
        g_list_free(tops);
        if (!chooser)
            return G_SOURCE_CONTINUE;
        s->m_source = 0;
        s->ran = true;
        pumpUntil([] { return false; }, std::chrono::milliseconds(300));
        s->typed = s->m_act(GTK_FILE_CHOOSER(chooser));
        return G_SOURCE_REMOVE;
    }
    std::function<bool(GtkFileChooser*)> m_act;
    guint m_source = 0;
};

// Runs `act` and waits up to 10 s for the chooser's answer (its dialog
// response); true when it came.
inline bool answers(GtkFileChooser* chooser, const std::function<void()>& act)
{
    bool answered = false;
    g_object_ref(chooser);
    const gulong id = g_signal_connect(chooser, "response",
                                       G_CALLBACK(+[](GtkDialog*, gint, gpointer p) { *static_cast<bool*>(p) = true; }),
                                       &answered);
    act();
    pumpUntil([&] { return answered; }, std::chrono::seconds(10));
    if (g_signal_handler_is_connected(chooser, id))
        g_signal_handler_disconnect(chooser, id);
    g_object_unref(chooser);
    return answered;
}

// Gives the chooser the accept answer as its Open or Save button does, again
// while it still checks the folder or the name. Only the way round a typed
// answer that went missing: the step has failed already.
inline void accept(GtkFileChooser* chooser)
{
    for (int attempt = 0; attempt < 10; ++attempt)
        if (answers(chooser, [&] { gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_ACCEPT); }))
            return;
}

// Waits for the chooser to have the keyboard focus, as it takes it when it
// shows; true when it had it. When it has not within the limit, it is given
// the focus, so that the test goes on, and the result is false: the chooser
// showed without it.
inline bool hasKeyboard(GtkFileChooser* chooser)
{
    GtkWindow* window = GTK_WINDOW(chooser);
    if (pumpUntil([&] { return gtk_window_is_active(window) != FALSE; }, testsupport::kEventLimit))
        return true;
    std::cout << "the chooser showed without the keyboard focus\n";
    xdotool({"windowfocus", "--sync", xidOf(GTK_WIDGET(chooser))});
    return false;
}

// Types the path into the chooser as a user does: Ctrl+L, the path, Return.
// When the chooser does not answer within 10 s the path is given through
// its API, so that the test goes on, and the result is false: the step
// that typed it has failed. False too when the chooser showed without the
// keyboard focus.
inline bool typePath(GtkFileChooser* chooser, const std::filesystem::path& path)
{
    // Ctrl+A: a save chooser proposes a name with its base name selected.
    // An open chooser gets its Return after a pause, as a user presses it:
    // one pressed at once after the last key of a file that is there went
    // to the chooser's completion of the name, and cost the test the 10 s
    // it waits before pressing Return again.
    // Return again when the first found the chooser still busy with what
    // was typed, as a user presses it again.
    const bool focused = hasKeyboard(chooser);
    const bool typed = answers(chooser, [&] {
        xdotool({"key", "ctrl+l"});
        xdotool({"key", "ctrl+a"});
        xdotool({"type", "--delay", "20", path.string()});
        if (gtk_file_chooser_get_action(chooser) == GTK_FILE_CHOOSER_ACTION_OPEN)
            pumpUntil([] { return false; }, std::chrono::milliseconds(500));
        xdotool({"key", "Return"});
    }) || answers(chooser, [&] { xdotool({"key", "Return"}); });
    if (typed)
        return focused;
    std::cout << "the typed path " << path << " got no answer from the chooser\n";
    if (gtk_file_chooser_get_action(chooser) == GTK_FILE_CHOOSER_ACTION_SAVE) {
        gtk_file_chooser_set_current_folder(chooser, path.parent_path().c_str());
        pumpUntil([] { return false; }, std::chrono::milliseconds(300));
        gtk_file_chooser_set_current_name(chooser, path.filename().c_str());
    } else {
        gtk_file_chooser_set_filename(chooser, path.c_str());
    }
    pumpUntil([] { return false; }, std::chrono::milliseconds(300));
    accept(chooser);
    return false;
}

inline std::function<bool(GtkFileChooser*)> typed(const std::filesystem::path& path)
{
    return [path](GtkFileChooser* chooser) { return typePath(chooser, path); };
}

// The message boxes the program draws while the object lives: for each, its
// heading and body as the box shows them and what `probe` answered as it
// opened; each box is answered with `key` (Return: its default button),
// typed into it once it shows, and a box of one button (a report) with
// Return, its only answer. A box that opened over another is answered
// first, as the user answers the one in front; the one under it waits.
class AnsweredBoxes
{
public:
    struct Box
    {
        std::string heading;
        std::string body;
        std::string probed;
        bool answered = false;
    };

    explicit AnsweredBoxes(std::function<std::string()> probe = {}, std::string key = "Return")
        : m_probe(std::move(probe)), m_key(std::move(key))
    {
        m_previous = SetMessageDlgOpened([this](ui::Dialog& dialog) { opened(dialog); });
    }
    ~AnsweredBoxes()
    {
        *m_alive = false;
        SetMessageDlgOpened(m_previous);
    }
    AnsweredBoxes(const AnsweredBoxes&) = delete;
    AnsweredBoxes& operator=(const AnsweredBoxes&) = delete;

    // Boxes are answered only once `ready` holds, as by a user who waits
    // for something before answering.
    void answerWhen(std::function<bool()> ready) { m_ready = std::move(ready); }

    // "heading\nbody" of each box, in order.
    std::vector<std::string> texts() const
    {
        std::vector<std::string> out;
        for (const Box& b : shown)
            out.push_back(b.body.empty() ? b.heading : b.heading + "\n" + b.body);
        return out;
    }

    std::vector<Box> shown;

private:
    // The text Ctrl+C copies: "[Title]\n<heading>\n\n[Message]\n<body>\n\n[OK]".
    static std::string between(const std::string& text, const std::string& from, const std::string& to)
    {
        const size_t a = text.find(from);
        if (a == std::string::npos)
            return {};
        const size_t b = text.find(to, a + from.size());
        return text.substr(a + from.size(), b == std::string::npos ? std::string::npos : b - a - from.size());
    }

    void opened(ui::Dialog& dialog)
    {
        const std::string copied = MessageDlgClipboardText(dialog);
        const size_t index = shown.size();
        shown.push_back({between(copied, "[Title]\n", "\n\n[Message]\n"), between(copied, "[Message]\n", "\n\n["),
                         m_probe ? m_probe() : std::string(), false});
        m_open.push_back(dialog.liveness());
        // The buttons close the text: "[OK]", "[Yes] [No]".
        const std::string key = copied.find("] [", copied.rfind("\n\n[")) == std::string::npos ? "Return" : m_key;
        // Answered from the GUI thread's loop once the box shows: whoever
        // opened it may have steps of its own before it does (a start-up
        // first closes its splash).
        ui::Dialog* box = &dialog;
        const std::weak_ptr<void> boxAlive = dialog.liveness();
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        apptest::pollOnGuiThread([this, alive = m_alive, box, boxAlive, index, until, key] {
            if (!*alive || boxAlive.expired() || std::chrono::steady_clock::now() > until)
                return true;
            GtkWidget* top = GTK_WIDGET(GtkWindowOf(box->windowId()));
            if (!top || !gtk_widget_get_mapped(top) || !mayAnswer(index))
                return false;
            pumpUntil([] { return false; }, std::chrono::milliseconds(150));
            if (!*alive || boxAlive.expired())
                return true;
            // What ran meanwhile may have opened a box over this one.
            if (!mayAnswer(index))
                return false;
            xdotool({"windowfocus", "--sync", xidOf(top)});
            const bool answered = xdotool({"key", key});
            if (*alive)
                shown[index].answered = answered;
            return true;
        });
    }

    // Whether the box may be answered now: no box opened after it is still
    // open, and what the test waits for has come.
    bool mayAnswer(size_t index) const
    {
        for (size_t later = index + 1; later < m_open.size(); ++later)
            if (!m_open[later].expired())
                return false;
        return !m_ready || m_ready();
    }

    std::function<std::string()> m_probe;
    std::string m_key;
    std::function<bool()> m_ready;
    std::vector<std::weak_ptr<void>> m_open;
    std::function<void(ui::Dialog&)> m_previous;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace ferrotest
