#include "ui/ProgressDlg.h"

#include "core/CoreApp.h"
#include "ui/Application.h"
#include "ui/Button.h"
#include "ui/InputState.h"
#include "ui/Label.h"
#include "ui/Layout.h"
#include "ui/ProgressBar.h"

#include <exception>
#include <memory>
#include <utility>
#include <vector>

// ---- ProgressDlg ---------------------------------------------------------------------

ProgressDlg::ProgressDlg() : ui::Dialog({}, nullptr, ui::AcrylicNone)
{
    setFlags(flags() | NotAParent);
    removeWindowTitle();
    auto* layout = new ui::VLayout(*this, 12);
    layout->setMargins(14, 14, 14, 14);
    setWindowLayout(layout);
    layout->addSpacer(*this, 12);
    m_label = layout->addRow(new ui::Label(*this));
    m_bar = layout->addRowWithWidth(new ui::ProgressBar(*this), 370);
    addButtons(layout, ui::ResultCancel);
    setClientSizeFixed();
}

ProgressDlg::~ProgressDlg()
{
    taskBar(-1, -1);
    if (processEvents && m_canceled.load())
        closeProgress();
}

void ProgressDlg::processOnce()
{
    if (processEvents)
        CoreApp::repeatProcessEvents(0);
}

void ProgressDlg::taskBar(int pos, int total)
{
    if (Application* app = Application::instance())
        app->showProgressInTaskBar(pos, total);
}

void ProgressDlg::postToGui(std::function<void()> f)
{
    std::weak_ptr<int> alive = m_alive;
    CoreApp::post([alive = std::move(alive), f = std::move(f)] {
        if (!alive.expired())
            f();
    });
}

void ProgressDlg::closeFromAnyThread()
{
    if (CoreApp::isGuiThread())
        closeProgress();
    else
        postToGui([this] { closeProgress(); });
}

std::string ProgressDlg::caption() const { return m_label->text(); }

void ProgressDlg::start(const std::string& title, int steps, const std::string& text)
{
    if (steps <= 0)
        return;
    if (Application* app = Application::instance())
        app->closeSplash();
    setWindowTitle(title);
    const bool dotted = title.size() >= 3 && title.compare(title.size() - 3, 3, "...") == 0;
    m_label->setText(dotted ? title : title + "...");
    if (!text.empty())
        m_doneText = text;
    m_canceled.exchange(false);
    m_closing = false;
    m_runEnded.store(false);
    m_completed.exchange(false);
    m_stepCount.exchange(steps);
    m_position.exchange(0);
    m_bar->setRange(0, steps);
    m_bar->setValue(0);
    if (ui::Button* cancel = getButton(ui::ResultCancel))
        cancel->setEnabled(true);
    processOnce();
    taskBar(0, steps);
    beginModal({});
    processOnce();
}

void ProgressDlg::step(const std::string& text)
{
    const int p = ++m_position;
    if (p >= m_stepCount.load())
        endRun();
    if (CoreApp::isGuiThread()) {
        syncSetPos(p, text);
        CoreApp::repeatProcessEvents(0);
        return;
    }
    postToGui([this, p, text] { syncSetPos(p, text); });
}

void ProgressDlg::syncSetPos(int p, const std::string& text)
{
    if (m_completed.load() || p != m_position.load())
        return;
    if (m_canceled.load()) {
        // The last unit was done after a cancel: the run ends here, at once
        // and with the caption it had, as a cancel seen by the work ends it.
        if (p == m_stepCount.load())
            closeProgress();
        return;
    }
    if (p == m_stepCount.load()) {
        showProgressValue();
        // A background run's dialog may be gone once the completion returns.
        const bool sync = processEvents;
        syncComplete({});
        if (sync)
            CoreApp::repeatProcessEvents(0);
        return;
    }
    std::unique_lock lock(m_lock, std::try_to_lock);
    if (!lock.owns_lock())
        return;
    if (!text.empty())
        m_label->setText(text);
    showProgressValue();
}

void ProgressDlg::showProgressValue()
{
    m_bar->setValue(m_position.load());
    processOnce();
    taskBar(m_position.load(), m_stepCount.load());
}

void ProgressDlg::message(const std::string& text)
{
    if (CoreApp::isGuiThread()) {
        syncSetMessage(text);
        CoreApp::repeatProcessEvents(0);
        return;
    }
    postToGui([this, text] { syncSetMessage(text); });
}

void ProgressDlg::syncSetMessage(const std::string& text) { m_label->setText(text); }

void ProgressDlg::complete(const std::string& text)
{
    endRun();
    if (m_canceled.load()) {
        closeFromAnyThread();
        return;
    }
    if (CoreApp::isGuiThread()) {
        syncComplete(text);
        CoreApp::repeatProcessEvents(0);
        return;
    }
    std::lock_guard lock(m_lock);
    m_completed.store(true);
    postToGui([this, text] { syncComplete(text); });
}

void ProgressDlg::syncComplete(const std::string& text)
{
    if (m_stepCount.load() == 0 || m_closing)
        return;  // closed or closing already: a late completion changes nothing
    m_closing = true;
    m_completed.store(true);
    m_position.store(m_stepCount.load());
    showProgressValue();
    m_label->setText(!text.empty() ? text : !m_doneText.empty() ? m_doneText : std::string("Done!"));
    delayCloseProgress();
}

void ProgressDlg::abort(const std::string& text)
{
    endRun();
    if (m_canceled.load()) {
        closeFromAnyThread();
        return;
    }
    if (CoreApp::isGuiThread()) {
        syncAbort(text);
        CoreApp::repeatProcessEvents(0);
        return;
    }
    postToGui([this, text] { syncAbort(text); });
}

void ProgressDlg::syncAbort(const std::string& text)
{
    if (m_stepCount.load() == 0 || m_closing)
        return;
    m_closing = true;
    if (!text.empty())
        m_label->setText(text);
    delayCloseProgress();
}

void ProgressDlg::delayCloseProgress()
{
    if (ui::Button* cancel = getButton(ui::ResultCancel))
        cancel->setEnabled(false);
    if (m_stepCount.load() != 0)
        CoreApp::repeatProcessEvents(static_cast<int>(m_closeDelayMs));
    closeProgress();
}

void ProgressDlg::closeProgress()
{
    if (m_stepCount.load() == 0)
        return;
    if (m_stepCount.exchange(0) == 0)
        return;
    taskBar(-1, -1);
    endModal(1);
    closed();
}

bool ProgressDlg::wasCanceled()
{
    const bool canceled = m_canceled.load();
    if (canceled) {
        endRun();
        closeFromAnyThread();
    }
    return canceled;
}

bool ProgressDlg::onCloseWindow()
{
    if (ui::Button* cancel = getButton(ui::ResultCancel))
        cancel->setEnabled(false);
    m_canceled.store(true);
    processOnce();
    return false;
}

bool ProgressDlg::done(int) { return onCloseWindow(); }

void ProgressDlg::onKeyDown(const KeyEvent& e)
{
    if (e.key == 'Q' && KeyboardState().ctrl()) {
        e.handled = true;
        if (Application* app = Application::instance())
            app->requestQuit();
        return;
    }
    ui::Dialog::onKeyDown(e);
}

// ---- Progress ------------------------------------------------------------------------

namespace {
// The background runs under way, in the order they started (GUI thread).
std::vector<Progress*>& runsUnderWay()
{
    static std::vector<Progress*> runs;
    return runs;
}
} // namespace

Progress::Listed::Listed(Progress* r) : run(r) { runsUnderWay().push_back(r); }

Progress::Listed::~Listed() { std::erase(runsUnderWay(), run); }

bool Progress::underWay() { return !runsUnderWay().empty(); }

void Progress::cancelAll()
{
    for (Progress* run : std::vector<Progress*>(runsUnderWay()))
        if (run->m_dialog.isRunning() && !run->m_dialog.m_canceled.load())
            run->m_dialog.onCloseWindow();
}

void Progress::cancelOver(WindowId window)
{
    if (!window)
        return;
    const auto liesOver = [window](const ui::Window& dialog) {
        // A chain of parents is short; the bound only keeps a loop from
        // running on.
        WindowId parent = dialog.parentWindowId();
        for (int depth = 0; parent && depth < 16; ++depth) {
            if (parent == window)
                return true;
            const ui::Window* w = ui::Window::getWindow(parent);
            parent = w ? w->parentWindowId() : nullptr;
        }
        return false;
    };
    for (Progress* run : std::vector<Progress*>(runsUnderWay()))
        if (run->m_dialog.isRunning() && !run->m_dialog.m_canceled.load() && liesOver(run->m_dialog))
            run->m_dialog.onCloseWindow();
}

Progress::Progress(Function work, Function done) : m_work(std::move(work)), m_done(std::move(done)) {}

void Progress::start(const std::string& title, int steps, const std::string& text)
{
    if (steps <= 0) {
        delete this;
        return;
    }
    m_dialog.processEvents = false;
    connect(m_dialog.closed, *this, &Progress::onClosed);
    m_dialog.start(title, steps, text);
    CoreApp::runInBackground([this] { work(); });
}

void Progress::work()
{
    // The run lives until the GUI thread has heard that the work returned, so
    // everything here may still use it before that last post.
    std::string failure;
    bool failed = false;
    try {
        m_work(m_dialog);
    } catch (const std::exception& e) {
        failed = true;
        failure = e.what();
    } catch (...) {
        failed = true;
        failure = "The operation failed.";
    }
    // A work that fails before it has ended its run shows why.
    if (failed && !m_dialog.m_runEnded.load())
        m_dialog.abort(failure);
    // The last post of the work: the GUI thread may end the run as soon as it
    // is queued, so nothing of the run is touched here afterwards.
    CoreApp::post([this] { onWorkReturned(); });
}

void Progress::onClosed()
{
    m_closed = true;
    endIfBoth();
}

void Progress::onWorkReturned()
{
    m_workReturned = true;
    // The reports of the work have all been handled by now (they were posted
    // before this). A dialog that is neither closed nor showing its final
    // caption was left open (a work that returned without ending its run,
    // or ended it in a way a cancel made void): it closes now, and its close
    // ends the run.
    if (m_dialog.isRunning() && !m_dialog.m_closing) {
        m_dialog.closeProgress();
        return;
    }
    endIfBoth();
}

void Progress::endIfBoth()
{
    if (!m_closed || !m_workReturned)
        return;
    if (m_done)
        m_done(m_dialog);
    delete this;
}

// ---- RunProgress ---------------------------------------------------------------------

namespace {
std::mutex g_backendMutex;
RunProgressBackend g_backend;
} // namespace

RunProgressBackend SetRunProgressBackend(RunProgressBackend backend)
{
    std::lock_guard lock(g_backendMutex);
    return std::exchange(g_backend, std::move(backend));
}

void RunProgress(const std::string& title, int steps, std::function<void(ProgressDlg&)> work,
                 std::function<void(ProgressDlg&)> done, const std::string& text)
{
    RunProgressBackend backend;
    {
        std::lock_guard lock(g_backendMutex);
        backend = g_backend;
    }
    if (backend) {
        backend(title, steps, std::move(work), std::move(done), text);
        return;
    }
    if (steps <= 0)
        return;
    (new Progress(std::move(work), std::move(done)))->start(title, steps, text);
}
