#include "ui/DocumentWindow.h"

#include "core/CoreApp.h"
#include "core/Document.h"
#include "core/FileAccess.h"
#include "core/FileOperations.h"
#include "core/Formatter.h"
#include "core/MessageBoxes.h"
#include "core/Paths.h"
#include "core/ScopeGuard.h"
#include "core/Startup.h"
#include "core/StringUtils.h"
#include "ui/Application.h"
#include "ui/Dialog.h"
#include "ui/FilePrompts.h"
#include "ui/InputState.h"
#include "ui/MessageBox.h"
#include "ui/ProgressDlg.h"
#include "ui/WaitCursor.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <utility>

#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::chrono::milliseconds kIdlePeriod{250};
// A file operation shorter than this shows no progress dialog.
constexpr std::chrono::milliseconds kProgressDelay{250};

std::mutex g_runnerMutex;
DocumentWindow::FileWorkRunner g_runner;

// The progress of a save, which cannot stop half way. It has the keyboard
// while the file is written: Ctrl+W there closes the document window and
// Ctrl+Q quits, as in the window, both carried out by the window once the
// file is written.
class SavingDlg final : public ProgressDlg
{
public:
    explicit SavingDlg(DocumentWindow* owner)
        : m_owner(owner), m_alive(owner ? owner->liveness() : std::weak_ptr<void>())
    {
    }

    void onKeyDown(const KeyEvent& e) override
    {
        if (KeyboardState().ctrl() && (e.key == 'W' || e.key == 'Q')) {
            e.handled = true;
            if (e.key == 'W' && m_owner && !m_alive.expired())
                m_owner->closeWindow();
            if (e.key == 'Q')
                // After the key, as from the menu.
                CoreApp::post([] {
                    if (Application* app = Application::instance())
                        app->quit();
                });
            return;
        }
        ProgressDlg::onKeyDown(e);
    }

private:
    DocumentWindow* m_owner;
    std::weak_ptr<void> m_alive;
};

// Runs the work on the worker pool. The GUI thread waits a moment, then
// shows a progress dialog (modal: no input reaches the window) and keeps
// handling events until the work has ended. Timers and posted tasks still
// run meanwhile: the window holds those that would touch the document
// (DocumentWindow::whenNotSaving), and a close asked for meanwhile.
bool runOnPool(const std::function<bool()>& work, DocumentWindow* owner)
{
    CoreApp* app = CoreApp::instance();
    if (!app || !CoreApp::isGuiThread())
        return work();
    std::future<bool> result = app->pool.submit_task([&work] { return work(); });
    if (result.wait_for(kProgressDelay) != std::future_status::ready) {
        SavingDlg dialog(owner);
        dialog.start("Saving", 1);
        while (result.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
            CoreApp::repeatProcessEvents(std::chrono::milliseconds(16));
        dialog.closeProgress();
    }
    try {
        return result.get();
    } catch (...) {
        return false;
    }
}

std::string folderOf(const std::string& path)
{
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    return parent.empty() ? std::string(".") : parent.string();
}

// Why a save to the path cannot succeed as far as the file system tells, in
// the user's words; "" when it can. Nothing is opened, created or truncated:
// the new file is written beside the target and renamed over it, so the
// folder must take new files, and an existing target must be writable.
// Through a symbolic link the target is the link's target, and its folder
// the one written.
std::string whyNotWritable(const std::string& path)
{
    if (path.empty())
        return qv::file_error_text(ENOENT, true);
    const std::string target = qv::link_target(path);
    struct stat folder{};
    const std::string dir = folderOf(target);
    if (::stat(dir.c_str(), &folder) != 0)
        return qv::file_error_text(errno, true);
    if (!S_ISDIR(folder.st_mode))
        return qv::file_error_text(ENOTDIR, true);
    if (::access(dir.c_str(), W_OK | X_OK) != 0)
        return qv::file_error_text(errno, true);
    struct stat file{};
    if (::stat(target.c_str(), &file) == 0) {
        if (S_ISDIR(file.st_mode))
            return qv::file_error_text(EISDIR, true);
        if (::access(target.c_str(), W_OK) != 0)
            return qv::file_error_text(errno, true);
    }
    return {};
}

// "Cannot save file" with the file's name and why.
void cannotSave(const std::string& path, const std::string& why, WindowId window)
{
    qv::error(qv::cannot_save_text(GetFileName(path), why), "", window);
}

// "Unsupported file type"; the file leaves the recent files first, as the
// window may be gone once the box has been answered.
void unsupportedFile(DocumentWindow& window, const std::string& path)
{
    window.removeFromMru(path);
    qv::error(qv::sprintf("Unsupported file type\n\n%s", GetFileName(path)), "", window.windowId());
}

void rememberFolder(const std::string& path)
{
    if (Application* app = Application::instance())
        app->writeFileDialogPath(DocumentWindow::file_section, path);
}

} // namespace

namespace {
std::mutex g_loadHookMutex;
DocumentWindow::LoadStepHook g_loadHook;
} // namespace

// One load: the document it fills, owned here until the completion hands it
// to the window, and the progress indicator registered with it. The worker
// holds the load while it runs and hands it back to the GUI thread with the
// completion, so the document is always destroyed there.
//
// What the loader reports from its worker thread reaches the window's
// reportProgress on the GUI thread, and only while this load is the window's
// running load: never once the window is going, nor for a cancelled load.
class DocumentWindow::Load final : public ProgressIndicator
{
public:
    Load(DocumentWindow& owner, std::unique_ptr<Document> doc, std::string file, uint64_t number)
        : document(std::move(doc)), path(std::move(file)), generation(number), m_owner(&owner), m_alive(owner.m_alive)
    {
    }

    void reportProgress(int position, int total) override
    {
        LoadStepHook hook;
        {
            std::lock_guard lock(g_loadHookMutex);
            hook = g_loadHook;
        }
        if (hook)
            hook(position, total);
        // A cancel that came before the loader started was cleared by it.
        if (cancelled)
            document->aborted = true;
        CoreApp::post([owner = m_owner, alive = m_alive, generation = generation, position, total] {
            if (alive.lock() && owner->m_loadingGeneration == generation)
                owner->reportProgress(position, total);
        });
    }

    // Runs on the worker: fills the document, then posts the completion
    // with this load.
    static void run(std::shared_ptr<Load> load)
    {
        bool ok = false;
        if (!load->cancelled) {
            // Taken before the read: a write that comes between the two
            // makes the next save ask, never pass unasked.
            load->stamp = FileStamp::of(load->path);
            try {
                ok = load->document->fromFile(load->path);
            } catch (...) {
                ok = false;
            }
        }
        CoreApp::post([load = std::move(load), ok]() mutable {
            if (load->m_alive.lock())
                load->m_owner->loadCompleted(load, ok);
        });
    }

    void cancel()
    {
        cancelled = true;
        document->aborted = true;
    }

    std::unique_ptr<Document> document;
    const std::string path;
    const uint64_t generation;
    // The file as the load found it.
    FileStamp stamp;
    std::atomic<bool> cancelled{false};

private:
    DocumentWindow* m_owner;
    std::weak_ptr<int> m_alive;
};

std::vector<DocumentWindow*> DocumentWindow::m_windows;
const std::string DocumentWindow::file_section = "FileOpen";

// ---- Construction ------------------------------------------------------------

DocumentWindow::DocumentWindow(WindowId parent)
    : ui::Window(parent, ui::AcrylicNone), undoList(this)
{
    setAutoDelete();
    setDragDropEnabled(true);
    m_windows.push_back(this);
    connect(undoList.changed, [this](bool canUndo, bool canRedo) { undoChanged(canUndo, canRedo); });
}

DocumentWindow::~DocumentWindow()
{
    std::erase(m_windows, this);
    m_alive.reset();
    // A running load ends on its own; its document goes with it.
    cancelLoad();
    // Nothing typed into a field or a row's editor lands in the document
    // once it has gone.
    finishTyping(false);
    m_document.reset();
    m_shown.reset();
    // The document's memory goes back to the system now, not a few seconds
    // later.
    CoreApp::releaseFreedMemory();
}

void DocumentWindow::onInitWindow()
{
    ui::Window::onInitWindow();
    setDragAcceptsExtensions(allExtenstions());
    onDocumentChanged();
}

// ---- Lookup ----------------------------------------------------------------------

DocumentWindow* DocumentWindow::findWindow(const std::string& path)
{
    // A window takes its path when its load ends: until then the file it
    // loads is its own too, and one named again finds it.
    for (DocumentWindow* w : m_windows)
        if (PathCompare(w->filePath, path) || (w->m_load && PathCompare(w->m_load->path, path)))
            return w;
    return nullptr;
}

bool DocumentWindow::isShownInAWindow(const std::string& path)
{
    if (findWindow(path))
        return true;
    // A window whose file has gone from the disk still holds its name.
    const auto same = [normal = std::filesystem::path(path).lexically_normal()](const std::string& other) {
        return !other.empty() && std::filesystem::path(other).lexically_normal() == normal;
    };
    for (const DocumentWindow* w : m_windows)
        if (same(w->filePath) || (w->m_load && same(w->m_load->path)))
            return true;
    return false;
}

std::string DocumentWindow::freeNameBeside(const std::string& path)
{
    // "Song.X7U" gives "Song (2).X7U", or the first number after it that
    // names no file and no window's document: Return in the save panel
    // then overwrites nothing.
    const std::string extension = std::filesystem::path(path).extension().string();
    return FirstFreePath(path.substr(0, path.size() - extension.size()), extension,
                         [](const std::string& candidate) { return isShownInAWindow(candidate); });
}

void DocumentWindow::setFilePath(const std::string& path)
{
    filePath = path;
    setDocumentTitle(filePath);
    if (const DocTemplate* t = getDocTemplate(filePath)) {
        docTemplateId = t->id;
        addToMru(filePath);
    }
}

bool DocumentWindow::typeKnown(const std::string& path) const { return getDocTemplate(path) != nullptr; }

bool DocumentWindow::isUntouched() const { return !typeKnown(filePath) && !canUndo() && !isLoading(); }

void DocumentWindow::restartIdle()
{
    if (!isDismissed())
        startIdle(kIdlePeriod);
}

// ---- New documents and start-up ----------------------------------------------------

void DocumentWindow::newView(int id)
{
    const DocTemplate* type = templateById(id);
    if (!type)
        return;
    const std::string name = type->name.empty() ? std::string("Untitled") : type->name;
    finishEdits();
    docTemplateId = id;
    stopIdle();
    qv::scope_guard idle([this] { restartIdle(); });
    cancelLoad();
    resetView();
    m_shown.reset();
    m_document.reset(createDocument(id));
    m_diskPath.clear();
    m_diskStamp = {};
    m_document->newDocument(id);
    onFileNew();
    setFilePath(name);
    updateView(true);
    setDocumentModified(false);
    undoList.reset();
    m_document->validateDocument();
    undoList.checkPoint();
    onDocumentChanged();
    if (CoreApp::isGuiThread())
        documentOpened();
    else
        documentOpened.post();
}

void DocumentWindow::showView(int id)
{
    newView(id);
    showWindow(true);
}

bool DocumentWindow::showFile(const std::string& path)
{
    const DocTemplate* type = getDocTemplate(path);
    if (!type || type->id == -1)
        return false;
    newView(type->id);
    showWindow(true);
    openFile(path);
    return true;
}

void DocumentWindow::showLastFileOrView(int id)
{
    const std::string last = mruFileAt(0);
    const DocTemplate* type = getDocTemplate(last);
    if (!last.empty() && type && type->id != -1) {
        newView(type->id);
        showWindow(true);
        openFile(last);
        return;
    }
    newView(id);
    showWindow(true);
}

void DocumentWindow::startup()
{
    const std::vector<std::string> files = AppShellFilenames();
    if (files.empty()) {
        onStartup();
        return;
    }
    // A launch that names files shows those, never what the start-up choice
    // would: the first opens in this window when it is of one of its types;
    // otherwise the window starts on a new document, which the first of the
    // others that opens takes.
    size_t next = 0;
    const DocTemplate* type = getDocTemplate(files.front());
    if (type && type->id != -1) {
        newView(type->id);
        showWindow(true);
        openFile(files.front());
        m_namedAtLaunch = isLoading();
        next = 1;
    } else {
        showView(startupType());
    }
    // The others are handed over one by one, as files opened through the
    // desktop are; one that cannot be opened, missing ones too, says why.
    // While a box says so, the program goes on: this window may give way
    // meanwhile (its own file failed to load and another opened), and the
    // rest then goes to a window still open.
    const std::weak_ptr<void> alive = liveness();
    for (; next < files.size(); ++next) {
        DocumentWindow* to = !alive.expired() && !isDismissed() ? this : nullptr;
        for (DocumentWindow* w : m_windows)
            if (!to && !w->isDismissed())
                to = w;
        if (!to)
            return;
        to->handOver(files[next], true);
    }
}

int DocumentWindow::startupType() const { return templates.empty() ? 0 : templates.front().id; }

void DocumentWindow::leaveIfLaunchFailed()
{
    // Only a window left as it was before the load; it says why first.
    if (!std::exchange(m_namedAtLaunch, false) || !isUntouched() || isDismissed())
        return;
    for (const DocumentWindow* other : m_windows)
        if (other != this && !other->isDismissed()) {
            closeWindow();
            return;
        }
}

// ---- Opening -------------------------------------------------------------------------

void DocumentWindow::open()
{
    const std::string path = PromptFileOpen(qx<char>::join(filters, "|"), "Open File", file_section, nullptr);
    if (!path.empty())
        onInstanceData(path);
}

void DocumentWindow::onInstanceData(const std::string& path) { handOver(path, false); }

void DocumentWindow::handOver(const std::string& path, bool sayMissing)
{
    // A file to open while the document is being written goes, once the
    // write has ended, where it would go then.
    if (openAfterSave([this, path, sayMissing] { handOver(path, sayMissing); }))
        return;
    if (path.empty())
        return;
    // A file that cannot be reached (no permission, a disk that does not
    // answer) is said, here; one that is not there only when asked.
    if (const int status = fileStatusWithin(path); status != 0) {
        if (sayMissing || !FileIsMissing(status))
            qv::error(fileNotOpenedText(path, status), "", windowId());
        return;
    }
    const DocTemplate* type = getDocTemplate(path);
    if (!type) {
        unsupportedFile(*this, path);
        return;
    }
    if (DocumentWindow* shown = findWindow(path)) {
        addToMru(path);
        rememberFolder(path);
        shown->activateWindow();
        return;
    }
    if (type->id == -1)
        return;
    // What is typed or pending counts as an edit: the file then opens in a
    // new window.
    finishEdits();
    DocumentWindow* target = this;
    if (!isUntouched()) {
        Application* app = Application::instance();
        ApplicationDelegate* delegate = app ? app->delegate() : nullptr;
        target = delegate ? dynamic_cast<DocumentWindow*>(delegate->createWindow()) : nullptr;
        if (!target)
            return;
        const DocTemplate* there = target->getDocTemplate(path);
        if (!there || there->id == -1)
            return;
        target->newView(there->id);
        target->showWindow(true);
    }
    target->openFile(path);
    target->m_namedAtLaunch = sayMissing && target->isLoading();
}

bool DocumentWindow::openFile(const std::string& path)
{
    const bool allowed = mayClose();
    if (allowed)
        openDocument(path);
    return allowed;
}

void DocumentWindow::cancelLoad()
{
    // The worker keeps the load (and its document) until it has stopped;
    // its completion then finds it superseded.
    if (m_load) {
        m_load->cancel();
        m_load.reset();
    }
    pendingLoad = {};
    if (m_loadingGeneration != 0) {
        ++m_generation;
        m_loadingGeneration = 0;
        m_namedAtLaunch = false;
        if (!m_alive)
            return; // the window is going: no hooks
        reportProgress(0, 0);
        onLoadingChanged(false);
    }
}

void DocumentWindow::openDocument(const std::string& path)
{
    // The document being written stays the window's until the write ends.
    if (openAfterSave([this, path] { openDocument(path); }))
        return;
    if (path.empty())
        return;
    // The window keeps what it shows; the user learns why nothing opened
    // (a file given at start-up or the last file may have gone, or lie out
    // of reach: no permission, a disk that does not answer in time).
    if (const int status = fileStatusWithin(path); status != 0) {
        qv::error(fileNotOpenedText(path, status), "", windowId());
        return;
    }
    const DocTemplate* type = getDocTemplate(path);
    if (!type) {
        unsupportedFile(*this, path);
        return;
    }
    if (type->id == -1)
        return;
    const int id = type->id;
    finishEdits();
    // One load at a time: the running one ends before its document goes.
    cancelLoad();
    stopIdle();
    bool started = false;
    qv::scope_guard idle([this, &started] {
        if (!started)
            restartIdle();
    });
    onFileClose();
    resetView();
    // The shown document waits aside until the load has ended, and comes back
    // when it fails (a load that replaces a running one keeps the document
    // shown before both); the new one is the load's until then.
    if (m_document)
        m_shown = std::move(m_document);
    std::unique_ptr<Document> doc(createDocument(id));
    const uint64_t generation = ++m_generation;
    m_loadingGeneration = generation;
    m_load = std::make_shared<Load>(*this, std::move(doc), path, generation);
    m_load->document->setProgressIndicator(m_load.get());
    onLoadingChanged(true);

    auto load = [job = m_load]() mutable { Load::run(std::move(job)); };
    if (CoreApp* app = CoreApp::instance())
        pendingLoad = app->pool.submit_task(std::move(load));
    else
        pendingLoad = std::async(std::launch::async, std::move(load));
    started = true;
}

void DocumentWindow::loadCompleted(const std::shared_ptr<Load>& load, bool ok)
{
    if (load != m_load || load->generation != m_generation || m_loadingGeneration != load->generation)
        return;
    m_load.reset();
    m_loadingGeneration = 0;
    pendingLoad = {};
    qv::scope_guard idle([this] { restartIdle(); });
    load->document->setProgressIndicator(nullptr);
    if (!ok) {
        // The window shows again the document it had, as its title, mark and
        // history still say; the emptied one tells why and goes.
        if (m_shown) {
            const std::unique_ptr<Document> failed = std::move(load->document);
            m_document = std::move(m_shown);
            onLoadingChanged(false);
            updateView(true);
            onDocumentChanged();
            failed->showDocError(load->path);
            leaveIfLaunchFailed();
            return;
        }
        // A window that had none keeps the emptied one, which starts again as
        // a new document of the window's type; the view and the commands
        // follow it, and the path, the title, the modified mark and the undo
        // history stay. Nothing is said of a cancelled load.
        m_document = std::move(load->document);
        m_document->showDocError(load->path);
        const DocTemplate* type = templateById(docTemplateId);
        if (!type)
            type = getDocTemplate(load->path);
        if (type)
            m_document->newDocument(type->id);
        updateView(true);
        m_document->validateDocument();
        onDocumentChanged();
        onLoadingChanged(false);
        leaveIfLaunchFailed();
        return;
    }
    // The filled document is the window's now; the one shown before goes.
    m_namedAtLaunch = false;
    m_shown.reset();
    m_document = std::move(load->document);
    onLoadingChanged(false);
    const std::string path = load->path;
    m_diskPath = path;
    m_diskStamp = load->stamp;
    onFileOpen();
    setFilePath(path);
    rememberFolder(path);
    updateView(true);
    setDocumentModified(false);
    undoList.reset();
    m_document->validateDocument();
    undoList.checkPoint();
    onDocumentChanged();
    documentOpened();
}

DocumentWindow::LoadStepHook DocumentWindow::setLoadStepHook(LoadStepHook hook)
{
    std::lock_guard lock(g_loadHookMutex);
    std::swap(hook, g_loadHook);
    return hook;
}

// ---- Saving ----------------------------------------------------------------------------

DocumentWindow::FileWorkRunner DocumentWindow::setFileWorkRunner(FileWorkRunner runner)
{
    std::lock_guard lock(g_runnerMutex);
    std::swap(runner, g_runner);
    return runner;
}

bool DocumentWindow::runFileWork(const std::function<bool()>& work)
{
    FileWorkRunner runner;
    {
        std::lock_guard lock(g_runnerMutex);
        runner = g_runner;
    }
    return runner ? runner(work) : runOnPool(work, this);
}

bool DocumentWindow::writeTo(const std::string& path, bool& editedMeanwhile, FileStamp& written)
{
    editedMeanwhile = false;
    written = {};
    if (!m_document || isLoading() || m_saving)
        return false;
    m_saving = true;
    m_editedWhileSaving = false;
    qv::scope_guard saving([this] { m_saving = false; });
    Document* doc = m_document.get();
    // What the save changes in the document (sizes, orders, names, keybank
    // lengths) is done here, on the GUI thread; the worker only reads the
    // document while the window goes on painting it.
    doc->prepareToFile();
    FileStamp stamp;
    const bool ok = runFileWork([doc, path, &stamp] {
        if (!doc->writeFile(path))
            return false;
        stamp = FileStamp::of(path);
        return true;
    });
    editedMeanwhile = m_editedWhileSaving;
    if (ok)
        written = stamp;
    return ok;
}

void DocumentWindow::releaseHeldWork()
{
    std::vector<std::function<void()>> held;
    held.swap(m_held);
    for (const std::function<void()>& work : held)
        work();
    // A close asked for during the write comes once the caller has taken in
    // the result, asking as every close does.
    if (std::exchange(m_closeAfterSave, false))
        CoreApp::post([this, alive = std::weak_ptr<int>(m_alive)] {
            if (alive.lock() && !isDismissed())
                closeWindow();
        });
}

bool DocumentWindow::openAfterSave(std::function<void()> open)
{
    if (!m_saving)
        return false;
    // Posted, so that it comes after the save has said how it ended.
    m_held.push_back([this, open = std::move(open)] {
        CoreApp::post([this, open, alive = std::weak_ptr<int>(m_alive)] {
            if (alive.lock() && !isDismissed())
                open();
        });
    });
    return true;
}

bool DocumentWindow::isDiskFile(const std::string& path) const
{
    return !m_diskPath.empty() && (path == m_diskPath || PathCompare(path, m_diskPath));
}

bool DocumentWindow::mayOverwrite(const std::string& path)
{
    if (!m_diskStamp.exists || !isDiskFile(path))
        return true;
    const FileStamp now = FileStamp::of(path);
    // A file that has gone is simply written again.
    if (!now.exists || now == m_diskStamp)
        return true;
    return yesNo(qv::sprintf("The file has been changed by another program since it was opened or last saved.\n\n"
                             "Do you want to overwrite it?\n\n%s",
                             GetFileName(path)),
                 {}, windowId());
}

void DocumentWindow::whenNotSaving(std::function<void()> work)
{
    if (!work)
        return;
    if (m_saving)
        m_held.push_back(std::move(work));
    else
        work();
}

bool DocumentWindow::save()
{
    if (typeKnown(filePath))
        return saveDocument(filePath);
    return saveAs();
}

bool DocumentWindow::saveAs()
{
    return saveAsNamed({});
}

bool DocumentWindow::saveAsNamed(const std::string& name, bool leftOutAccepted)
{
    finishEdits();
    const DocTemplate* type = templateById(docTemplateId);
    const std::string filter = type ? type->buildFilter() : buildMultiFilter("All Documents");
    const std::string path = PromptFileSaveAsTyped(filter, "Save File", name.empty() ? filePath : name, {}, nullptr);
    if (path.empty())
        return false;
    if (refusedBareExtension(path, {type ? type->id : docTemplateId}))
        return false;
    // "name.X7L" typed for a backup: the user asked for the other type.
    if (type)
        if (const DocTemplate* other = typedOtherType(path, {type->id}))
            return saveAsType(*other, path);
    if (refusedUnwrittenType(path))
        return false;
    const std::string named = nameOfType(path, type, "Save File");
    return !named.empty() && saveDocument(named, leftOutAccepted);
}

const DocTemplate* DocumentWindow::typedOtherType(const std::string& path, const std::vector<int>& types) const
{
    for (const DocTemplate& t : templates)
        if (std::find(types.begin(), types.end(), t.id) == types.end() && MatchesExtensions(path, t.extensions))
            return &t;
    return nullptr;
}

bool DocumentWindow::writesAsType(const DocTemplate&) { return false; }

bool DocumentWindow::saveAsType(const DocTemplate& type, const std::string& path)
{
    refuseType(type.description, path);
    return false;
}

std::string DocumentWindow::unwrittenTypeOf(const std::string&) const { return {}; }

std::string DocumentWindow::nameOfType(const std::string& path, const DocTemplate* type, std::string_view title)
{
    // Any other extension ("r5-out.bin") would leave a file that opens as
    // nothing: the type's is added, as to a name typed without one.
    return type ? CompleteSaveName(path, type->extensions, title, windowId()) : path;
}

void DocumentWindow::refuseType(const std::string& description, const std::string& path)
{
    qv::error(
        qv::cannot_save_text(GetFileName(path), qv::sprintf("This document cannot be written as %s.", description)), "",
        windowId());
}

bool DocumentWindow::refusedBareExtension(const std::string& path, const std::vector<int>& types)
{
    // A name that is only a point, or a point and an extension (".Y2U"),
    // has no title: a file of that name is hidden and, having no extension
    // by the path rules, never opens as any type. What the extension asks
    // for is what "x.Y2U" would ask for.
    const std::string name = GetFileName(path);
    if (name.empty() || name.front() != '.' || name.find('.', 1) != std::string::npos)
        return false;
    const std::string kind = GetParentPathRel(path) + "/x" + name;
    std::string refused;
    if (const DocTemplate* t = getDocTemplate(kind)) {
        const bool written = std::find(types.begin(), types.end(), t->id) != types.end() || writesAsType(*t);
        refused = written ? std::string() : t->description;
    } else if (name.size() > 1) {
        refused = unwrittenTypeOf(kind);
        if (refused.empty())
            // An extension of no type ("r5-out.bin" gets the type's): the
            // name goes on as any such name does.
            return false;
    }
    if (refused.empty())
        cannotSave(path, "Type a name before the extension.", windowId());
    else
        refuseType(refused, path);
    return true;
}

bool DocumentWindow::refusedUnwrittenType(const std::string& path)
{
    const std::string type = unwrittenTypeOf(path);
    if (type.empty())
        return false;
    refuseType(type, path);
    return true;
}

bool DocumentWindow::writeCopy(const std::string& path)
{
    if (!m_document || isLoading() || m_saving)
        return false;
    finishEdits();
    if (const std::string why = whyNotWritable(path); !why.empty()) {
        cannotSave(path, why, windowId());
        return false;
    }
    if (isDiskFile(path)) {
        if (const std::string why = m_document->whyNotWrittenOverItsFile(); !why.empty()) {
            cannotSave(path, why, windowId());
            return false;
        }
    } else if (!mayLeaveOut(path) || !m_document || isLoading() || m_saving) {
        return false;
    }
    WaitCursor wait(true);
    bool editedMeanwhile = false;
    FileStamp stamp;
    const bool written = writeTo(path, editedMeanwhile, stamp);
    // A copy written over the window's own file is the window's write.
    if (written && isDiskFile(path))
        m_diskStamp = stamp;
    releaseHeldWork();
    if (!written) {
        wait.close();
        m_document->showDocError(path);
    }
    return written;
}

bool DocumentWindow::mayLeaveOut(const std::string& path)
{
    const std::string left = m_document->whatANewFileLeavesOut();
    return left.empty() || yesNo(qv::sprintf("%s\n\nDo you want to write the new file without it?\n\n%s", left,
                                             GetFileName(path)),
                                 {}, windowId());
}

bool DocumentWindow::saveDocument(const std::string& path)
{
    return saveDocument(path, false);
}

bool DocumentWindow::saveDocument(const std::string& path, bool leftOutAccepted)
{
    if (!m_document || isLoading() || m_saving)
        return false;
    finishEdits();
    if (const std::string why = whyNotWritable(path); !why.empty()) {
        cannotSave(path, why, windowId());
        return saveAs();
    }
    // A file whose contents the document could spoil is left as it is: the
    // save goes to a new name, or nowhere. A file of a new name that leaves
    // out what the document holds is written once the user agrees.
    if (isDiskFile(path)) {
        if (const std::string why = m_document->whyNotWrittenOverItsFile(); !why.empty()) {
            if (!yesNo(qv::sprintf("%s\n\nDo you want to save under a new name and leave the file as it is?\n\n%s",
                                   why, GetFileName(path)),
                       {}, windowId()))
                return false;
            return saveAsNamed(freeNameBeside(path), true);
        }
    } else if (!leftOutAccepted && !mayLeaveOut(path)) {
        return false;
    }
    if (!mayOverwrite(path))
        return false;
    // What ran while the question was open may have begun another write or
    // a load.
    if (!m_document || isLoading() || m_saving)
        return false;
    WaitCursor wait(true);
    bool editedMeanwhile = false;
    FileStamp stamp;
    const bool written = writeTo(path, editedMeanwhile, stamp);
    if (written) {
        m_diskPath = path;
        m_diskStamp = stamp;
        // What the file left out goes from the document, which then shows
        // what its file holds; the view lets go of it first.
        const bool drops = m_document->documentSavedDropsItems();
        if (drops)
            resetView();
        m_document->documentSaved();
        if (drops) {
            updateView(true);
            restoreView();
        }
    }
    if (written && !editedMeanwhile) {
        setFilePath(path);
        invalidateWindow();
        setDocumentModified(false);
        undoList.reset();
        m_document->validateDocument();
        undoList.checkPoint();
        onDocumentChanged();
    } else if (written) {
        // An edit was marked while the file was written: the file may lack
        // it, so the document stays modified and its history goes on.
        setFilePath(path);
        invalidateWindow();
        onDocumentChanged();
    } else {
        invalidateWindow();
    }
    // What waited for the write lands now, after its result.
    releaseHeldWork();
    if (!written) {
        wait.close();
        m_document->showDocError(path);
    }
    return written;
}

bool DocumentWindow::saveCustom(const DocTemplate* type, const std::string& title)
{
    if (!type || !m_document || isLoading() || m_saving)
        return false;
    const std::string path = PromptFileSaveAsTyped(type->buildFilter(), title, GetFileTitle(filePath), {}, nullptr);
    if (path.empty())
        return false;
    if (refusedBareExtension(path, {type->id, docTemplateId}))
        return false;
    // A name typed with the extension of a third type asks for that type.
    if (const DocTemplate* other = typedOtherType(path, {type->id, docTemplateId}))
        return saveAsType(*other, path);
    if (refusedUnwrittenType(path))
        return false;
    const std::string named = nameOfType(path, type, title);
    if (named.empty() || !writeCopy(named))
        return false;
    infoSavedFiles({named}, windowId());
    return true;
}

// ---- Closing ---------------------------------------------------------------------------

bool DocumentWindow::mayClose()
{
    finishEdits();
    // An edit that landed while the answer was being saved is not in the
    // file: the question comes again.
    while (isDocumentModified()) {
        const int answer = promptSave(filePath, {}, windowId());
        if (answer == ui::ResultNo)
            return true;
        if (answer != ui::ResultYes)
            return false;
        if (!(typeKnown(filePath) ? saveDocument(filePath) : saveAs()))
            return false;
    }
    return true;
}

bool DocumentWindow::onCloseWindow()
{
    // The file being written stays whole: the close waits for the write.
    if (m_saving) {
        m_closeAfterSave = true;
        return false;
    }
    // The digits still being typed and a pending edit are in the document
    // before the question.
    if (!mayClose())
        return false;
    // A running load is left to stop on its own.
    cancelLoad();
    stopIdle();
    onFileClose();
    return true;
}

// ---- Undo --------------------------------------------------------------------------------

void DocumentWindow::setDocumentModified(bool modified)
{
    if (modified && m_saving)
        m_editedWhileSaving = true;
    ui::Window::setDocumentModified(modified);
}

void DocumentWindow::finishEdits()
{
    finishTyping(true);
    if (hasPendingEdit())
        commitPendingEdit();
}

void DocumentWindow::pendingEditChanged() { undoChanged(canUndo(), canRedo()); }

void DocumentWindow::undoCheck()
{
    if (m_saving) {
        // No snapshot is stored beside the write.
        whenNotSaving([this] { undoCheck(); });
        return;
    }
    if (!m_document || isLoading())
        return;
    m_document->validateDocument();
    undoList.checkPoint();
    onDocumentChanged();
}

bool DocumentWindow::canUndo() const
{
    return m_document && !isLoading() && undoList.enabled && (undoList.undoList.size() >= 2 || hasPendingEdit());
}

bool DocumentWindow::canRedo() const
{
    // A pending edit takes its step before a redo and so clears the redo list.
    return m_document && !isLoading() && undoList.enabled && !undoList.redoList.empty() && !hasPendingEdit();
}

void DocumentWindow::undo()
{
    finishEdits();
    if (!canUndo())
        return;
    resetView();
    undoList.undo();
    updateView(true);
    restoreView();
    setDocumentModified(true);
    onDocumentChanged();
}

void DocumentWindow::redo()
{
    finishEdits();
    if (!canRedo())
        return;
    resetView();
    undoList.redo();
    updateView(true);
    restoreView();
    setDocumentModified(true);
    onDocumentChanged();
}

void DocumentWindow::undoReset() { undoList.reset(); }

void DocumentWindow::enableUndo(bool on)
{
    undoList.enabled = on;
    if (!on)
        undoList.reset();
    undoList.changed(canUndo(), canRedo());
}

void DocumentWindow::setUndoLimit(int count) { undoList.limit = count; }
