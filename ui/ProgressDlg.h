#pragma once
// The progress dialog of long operations: a caption, a bar and a Cancel
// button, shown as a sheet. Used synchronously (the GUI thread works and
// reports, the dialog processes events on every report) or by a background
// run (RunProgress: the work runs on the worker pool, the done function on
// the GUI thread once the dialog has closed and the work has returned). The
// reporting calls may come from any thread.
#include "core/Signal.h"
#include "ui/Dialog.h"

#include <any>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace ui {
class Label;
class ProgressBar;
} // namespace ui

class ProgressDlg : public ui::Dialog
{
public:
    // Builds the dialog, hidden.
    ProgressDlg();
    ~ProgressDlg() override;

    // Shows the dialog and resets it for a run of `steps` steps; nothing for
    // 0 or fewer steps. `text` (when not empty) is shown at completion.
    void start(const std::string& title, int steps, const std::string& text = {});

    // ---- Reports, from any thread ----
    // Counts one step; a non-empty text becomes the caption.
    virtual void step(const std::string& text = {});
    // Replaces the caption.
    virtual void message(const std::string& text);
    // Ends the run as finished: the text, else the done text, else "Done!".
    void complete(const std::string& text = {});
    // Ends the run as failed with the text as caption.
    void abort(const std::string& text = {});
    // True when the user asked to cancel; then the dialog closes.
    bool wasCanceled();

    // ---- GUI-thread halves ----
    void syncSetPos(int pos, const std::string& text);
    void syncComplete(const std::string& text);
    void syncAbort(const std::string& text);
    void syncSetMessage(const std::string& text);
    void showProgressValue();
    void delayCloseProgress();
    void closeProgress();

    bool onCloseWindow() override;
    // Every end request is a cancel request.
    bool done(int result) override;
    // Ctrl+Q, which reaches the dialog while it holds the input, asks to quit
    // once the runs are over (Application::requestQuit).
    void onKeyDown(const KeyEvent& e) override;

    // The caption shown now.
    std::string caption() const;
    int position() const { return m_position.load(); }
    int stepCount() const { return m_stepCount.load(); }
    bool isRunning() const { return m_stepCount.load() != 0; }
    ui::ProgressBar* bar() const { return m_bar; }

    // Emitted once when the dialog closes.
    qv::signal<> closed;
    // A slot the dialog never reads: the work leaves its result here for the
    // done function.
    std::any data;
    // Whether reports process events (synchronous use); a background run
    // clears it.
    bool processEvents = true;

private:
    friend class Progress;
    void processOnce();
    void endRun() { m_runEnded.store(true); }
    void taskBar(int pos, int total);
    void closeFromAnyThread();
    // Runs `f` on the GUI thread later unless the dialog is gone by then.
    void postToGui(std::function<void()> f);

    ui::Label* m_label = nullptr;
    ui::ProgressBar* m_bar = nullptr;
    std::string m_doneText;
    int64_t m_closeDelayMs = 650;
    std::atomic<bool> m_canceled{false};
    std::atomic<bool> m_completed{false};
    std::mutex m_lock;
    std::atomic<int> m_position{0};
    std::atomic<int> m_stepCount{0};
    // Set while the final caption shows; a second ending is ignored.
    bool m_closing = false;
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
    // Set by the call that ends the current run (on the thread that works).
    std::atomic<bool> m_runEnded{false};
};

// One background run; it owns itself. It ends, running its done function and
// deleting itself, once both its dialog has closed and its work function has
// returned, whichever comes second: a work may still write its data after
// the step that closes the dialog.
class Progress : public Connector
{
public:
    using Function = std::function<void(ProgressDlg&)>;
    Progress(Function work, Function done);
    // Starts the run (deletes this at once for 0 or fewer steps).
    void start(const std::string& title, int steps, const std::string& text);

    ProgressDlg& dialog() { return m_dialog; }

    // GUI thread: whether a background run is under way (from its start
    // until its done function has returned), and a cancel, as the Cancel
    // button gives it, for every one whose dialog still shows.
    static bool underWay();
    static void cancelAll();
    // GUI thread: the same cancel for the runs whose dialog lies over the
    // window (is its child, or a child of a window that is); the runs over
    // other windows go on.
    static void cancelOver(WindowId window);

private:
    // Lists the run among those under way for as long as it lives.
    struct Listed
    {
        explicit Listed(Progress* run);
        ~Listed();
        Listed(const Listed&) = delete;
        Listed& operator=(const Listed&) = delete;
        Progress* run;
    };

    // The task on the worker pool.
    void work();
    // GUI thread, once each.
    void onClosed();
    void onWorkReturned();
    void endIfBoth();

    Function m_work;
    Function m_done;
    ProgressDlg m_dialog;
    // Both GUI thread only.
    bool m_closed = false;
    bool m_workReturned = false;
    Listed m_listed{this};
};

// Runs `work` on the worker pool under a progress dialog titled `title` with
// `steps` steps, then `done` (may be empty) on the GUI thread after the
// dialog closed and the work returned; `text` is the done text. GUI thread;
// returns at once. A work that throws ends the run with the exception's text;
// one that returns without ending the run closes it all the same.
void RunProgress(const std::string& title, int steps, std::function<void(ProgressDlg&)> work,
                 std::function<void(ProgressDlg&)> done = {}, const std::string& text = {});

// Replaces RunProgress (tests script it); empty restores the dialog. Returns
// the previous.
using RunProgressBackend = std::function<void(const std::string& title, int steps,
                                              std::function<void(ProgressDlg&)> work,
                                              std::function<void(ProgressDlg&)> done, const std::string& text)>;
RunProgressBackend SetRunProgressBackend(RunProgressBackend backend);
