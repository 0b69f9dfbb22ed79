#pragma once
// Document views in real windows under Xvfb for the tests of their item
// lists: every message box recorded (questions answered by script), the
// application with the preview synthesizer, a shown view of a new file with
// its commands recorded, and the screen points of list rows for pointer
// drags.
#include "app/XView.h"
#include "core/CoreApp.h"
#include "core/MessageBoxes.h"
#include "instrument/X7_Document.h"
#include "platform/NListViewGtk.h"
#include "tests/app/XViewFixtures.h"
#include "tests/platform/NativeTestSupport.h"
#include "tests/support/EventLimit.h"
#include "tests/support/TestDocuments.h"
#include "ui/Application.h"
#include "ui/Dialog.h"
#include "ui/MessageBox.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace listwindow {

using namespace std::chrono_literals;

constexpr int kUserKind = 1;   // ".X7U": one bank of each kind
constexpr int kBackupKind = 3; // ".X7A": the user bank and the libraries

// ---- Boxes ---------------------------------------------------------------------

// Every box of the toolkit, of the framework and of the document code, in
// the order shown; questions get `answer`.
struct Box
{
    std::string kind; // "info", "warning", "error", "question"
    std::string text;
    std::string title;
};

class Boxes : public qv::IMessageBoxes
{
public:
    Boxes()
    {
        s_current = this;
        m_ui = SetMessageBoxBackend([this](const MessageBoxRequest& r, MessageCompletion completion) {
            bool question = false;
            for (const MBButton& b : r.buttons)
                question = question || b.id == ui::ResultYes;
            const char* kind = question                       ? "question"
                               : r.icon == MBIconError        ? "error"
                               : r.icon == MBIconWarning      ? "warning"
                                                              : "info";
            record(kind, r.message, r.title);
            const int result = question ? answer : ui::ResultOK;
            if (completion) {
                completion(result);
                return 0;
            }
            return result;
        });
        m_core = qv::SetMessageBoxes(this);
        m_error = std::exchange(Document::errorBox, [](std::string_view t, std::string_view title) {
            s_current->record("error", t, title);
        });
        m_warning = std::exchange(X7_Document::warningBox, [](std::string_view t, std::string_view title) {
            s_current->record("warning", t, title);
        });
    }
    ~Boxes() override
    {
        SetMessageBoxBackend(m_ui);
        qv::SetMessageBoxes(m_core);
        Document::errorBox = m_error;
        X7_Document::warningBox = m_warning;
        s_current = nullptr;
    }

    void show(qv::MessageBoxKind kind, std::string_view text, std::string_view title, WindowId__*) override
    {
        record(kind == qv::MessageBoxKind::Error ? "error" : "warning", text, title);
    }
    void record(const char* kind, std::string_view text, std::string_view title)
    {
        Box box{kind, std::string(text), std::string(title)};
        {
            std::lock_guard lock(m_mutex);
            m_seen.push_back(box);
        }
        if (onBox)
            onBox(box);
    }
    std::vector<Box> seen() const
    {
        std::lock_guard lock(m_mutex);
        return m_seen;
    }
    void clear()
    {
        std::lock_guard lock(m_mutex);
        m_seen.clear();
    }

    int answer = ui::ResultNo;
    // Called on the GUI thread with every box as it shows.
    std::function<void(const Box&)> onBox;

private:
    static inline Boxes* s_current = nullptr;
    mutable std::mutex m_mutex;
    std::vector<Box> m_seen;
    MessageBoxShow m_ui;
    qv::IMessageBoxes* m_core = nullptr;
    Document::ErrorBoxFunction m_error = nullptr;
    X7_Document::WarningFunction m_warning = nullptr;
};

// ---- Documents -----------------------------------------------------------------

inline XS_Keybank* keybank(int bytes, int key = 60)
{
    auto* k = new XS_Keybank;
    for (int i = 0; i < bytes; ++i)
        k->audio.left.push_back(static_cast<unsigned char>(i));
    k->note_center = static_cast<uint8_t>(key);
    return k;
}

inline void fill(XS_Wave& wave, const std::string& name, int keybanks = 1, int bytes = 8)
{
    wave.setName(name);
    for (int i = 0; i < keybanks; ++i)
        wave.addKeybank(keybank(bytes, 60 + i));
}

// The application, with theMidiApp() describing the keybank panel and
// holding the preview synthesizer.
struct Session
{
    Session() { CoreApp::runPendingTasks(); }
    Application app;
    viewtest::TestApp midi;
};

// The document view as the main window builds it, its main-window commands
// recorded.
class RecordingView : public viewtest::TestView
{
public:
    void onCommand(int id) override { commands.push_back(id); }
    std::vector<int> commands;
};

// The stored bytes of a document.
inline Buffer stored(X7_Document& doc) { return testsupport::storedBytes(doc); }

// Runs GLib and the task queue until done() holds or the limit passes.
inline bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = testsupport::kEventLimit)
{
    return pt::pumpUntil(
        [&] {
            CoreApp::processTasks();
            return done();
        },
        limit);
}

// A shown document view of a new file, its waveform list showing bank 1.
struct ListWindow
{
    explicit ListWindow(int kind = kUserKind, ui::Rect at = {40, 40, 1100, 800})
    {
        view = std::make_unique<RecordingView>();
        view->newView(kind);
        ok = pt::showAt(*view, at);
        list = view->waves();
        pt::pump(60ms);
        CoreApp::runPendingTasks();
    }
    ~ListWindow()
    {
        view.reset();
        CoreApp::runPendingTasks();
    }

    X7_Document& doc() const { return *view->xdoc(); }
    XS_Bank<XS_Wave>* bank(int number) const { return doc().waves.findBank(number); }
    XS_Wave* wave(int row, int number = 1) const { return bank(number)->items[size_t(row)]; }
    size_t snapshots() const { return view->undoList.undoList.size(); }
    GtkWidget* top() const { return pt::toplevelOf(*view); }
    GtkTreeView* tree() const { return ListTreeViewOf(*list); }
    std::vector<int> selection() const
    {
        const qv::vector<int> rows = list->selectedRows();
        return std::vector<int>(rows.begin(), rows.end());
    }
    std::vector<std::string> names(int count) const
    {
        std::vector<std::string> r;
        for (int i = 0; i < count; ++i)
            r.push_back(wave(i)->hasData() ? wave(i)->name() : "-");
        return r;
    }
    // A performance at the position whose part 0 elements play the
    // content numbers.
    XS_Perf* player(int position, const std::vector<int>& contents, const std::string& name, int bank = 1) const
    {
        return testsupport::performancePlaying(doc(), position, contents, name, bank);
    }

    std::unique_ptr<RecordingView> view;
    WaveListView* list = nullptr;
    bool ok = false;
};

// Brings the window a drag starts from up over the others, as the press
// that starts the drag does. The windows are wider than half the screen: a
// drag onto another window's list starts from a window on the right, the
// left part of the other list showing beside it.
inline void raiseToDragFrom(ListWindow& from)
{
    gdk_window_raise(gtk_widget_get_window(from.top()));
    gdk_display_sync(gdk_display_get_default());
}

// The screen point of a row's name cell (the drag column) in a list of the
// window at a fraction of its height (0: its top edge, a drop between that
// row and the one above); the waveform list's when no list is given.
inline std::pair<int, int> rowPoint(ListWindow& w, int row, double fraction, const NListView* list = nullptr)
{
    if (!list)
        list = w.list;
    const GdkRectangle cell = pt::listCellOnToplevel(*list, w.top(), row, list->dragColumn());
    int ox = 0, oy = 0;
    gdk_window_get_origin(gtk_widget_get_window(w.top()), &ox, &oy);
    return std::make_pair(ox + cell.x + 30, oy + cell.y + std::max(1, int(cell.height * fraction)));
}

} // namespace listwindow
