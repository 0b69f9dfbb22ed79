#pragma once
// The top-level window that owns one document: the document object, its
// path and type, the modified mark, the snapshot undo history and a running
// load. It carries every file flow: a new document, Open, dropped files,
// recent files, the files named at launch, Save, Save As, export under
// another type, the save question on close, undo and redo.
//
// Abstract: the application's document view derives from it, makes the
// document in createDocument and reacts to the hooks. Loads run on the
// worker pool into a document of their own, which the window takes when the
// completion, posted back to the GUI thread, runs: while a file loads the
// window has no document, so nothing on the GUI thread reads or changes the
// one being filled; the one it showed waits aside and comes back when the
// load fails. A cancelled load is left to end on its own; the window
// never waits for it. Saves run on the worker pool too: while the document
// is being written, the work that would edit or snapshot it waits for the
// write to end (whenNotSaving), and so does a file to open that arrives
// meanwhile. A save over the window's own file asks first when the file was
// written by someone else since the window read or wrote it. The live
// document windows are listed, in order of construction, in m_windows.
#include "core/FileStamp.h"
#include "core/ProgressIndicator.h"
#include "core/Signal.h"
#include "core/UndoList.h"
#include "ui/DocTemplate.h"
#include "ui/Window.h"

#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class Document;

class DocumentWindow : public ui::Window, public IDocumentOwner, public DocTemplateOwner, public ProgressIndicator
{
public:
    explicit DocumentWindow(WindowId parent = nullptr);
    // Cancels a running load without waiting for it.
    ~DocumentWindow() override;

    // (can undo, can redo) after every change of the undo history.
    qv::signal<bool, bool> undoChanged;
    // A new document or a loaded file is in place.
    qv::signal<> documentOpened;
    // The document's file; for a new document its type's name, or "Untitled".
    std::string filePath;
    UndoList undoList;
    int docTemplateId = 0;
    // The load running on the worker pool; empty when none was started.
    std::future<void> pendingLoad;

    // The live document windows, in order of construction.
    static std::vector<DocumentWindow*> m_windows;
    // The dialog id under which the Open dialog and every load remember the
    // folder.
    static const std::string file_section;

    // ---- ui::Window ---------------------------------------------------------
    void startup() override;
    void onInstanceData(const std::string& path) override;
    void onInitWindow() override;
    bool onCloseWindow() override;
    bool openFile(const std::string& path) override;
    // A mark set while the document is being written leaves it modified
    // after the write: that edit may not be in the file.
    void setDocumentModified(bool modified) override;

    // ---- Hooks ---------------------------------------------------------------
    Document* document() override { return m_document.get(); }
    // A new, empty document of the type; the window takes it.
    virtual Document* createDocument(int id) = 0;
    // After a new document, a load, undo and redo.
    virtual void updateView(bool) {}
    // After a new document is made, before its path is set.
    virtual void onFileNew() {}
    // After a successful load, before its path is set.
    virtual void onFileOpen() {}
    // Before a load replaces the document, and when the window closes.
    virtual void onFileClose() {}
    // Before the document is replaced or restored: drop all that points into it.
    virtual void resetView() {}
    // After undo and redo, once updateView has run: show the restored
    // document where the view stood before.
    virtual void restoreView() {}
    // A load started (the window has no document until it ends) or ended.
    virtual void onLoadingChanged(bool /*loading*/) {}
    // After every change of the document.
    virtual void onDocumentChanged() {}
    // At start-up when no file was named at launch.
    virtual void onStartup() {}
    // The type of the new document a window starts on when files were named
    // at launch and the first is of none of its types; the first type here.
    virtual int startupType() const;
    // Where a window menu would be added; the desktop's menu bar has its own.
    virtual void addWindowMenu() {}

    // ---- Lookup --------------------------------------------------------------
    // The window showing the same file on disk, or loading it, or null.
    static DocumentWindow* findWindow(const std::string& path);
    // Whether a window shows or loads the file (findWindow), or holds its
    // path although the file has gone from the disk.
    static bool isShownInAWindow(const std::string& path);
    // A name beside the path for a document that may not be written over
    // its file: "Song.X7U" gives the first of "Song (2).X7U", "Song (3).X7U"
    // ... that names neither a file nor a window's document.
    static std::string freeNameBeside(const std::string& path);
    // The path, the title, and for a known type the type and the recent files.
    void setFilePath(const std::string& path);

    // ---- New documents and start-up ------------------------------------------
    void newView(int id);
    void showView(int id);
    bool showFile(const std::string& path);
    void showLastFileOrView(int id);

    // ---- Opening and saving ----------------------------------------------------
    // The Open command.
    void open();
    // Loads the file into a new document on the worker pool; the window
    // shows no document until the load has ended. A file that is not there
    // or cannot be reached (no permission, a disk that does not answer) is
    // said in a box and changes nothing. Asked for while the document is
    // being written, the load begins once the write has ended.
    void openDocument(const std::string& path);
    // Whether a load has been started and its completion has not yet run.
    bool isLoading() const { return m_loadingGeneration != 0; }
    bool save();
    bool saveAs();
    bool saveDocument(const std::string& path);
    // Writes the document under another type; the window stays as it is.
    bool saveCustom(const DocTemplate* type, const std::string& title);
    // Save As, or an export, answered with a name typed with the extension of
    // another of the window's types: this refuses with a message; a window
    // whose documents can be written as that type writes them (writeCopy).
    // True when written.
    virtual bool saveAsType(const DocTemplate& type, const std::string& path);
    // Whether saveAsType writes the document as the type; the default
    // writes it as none.
    virtual bool writesAsType(const DocTemplate& type);
    // The name of the file type that a name typed for Save As or an export
    // asks for by its extension when the window has no type of its own with
    // that extension and never writes it (one read for import only, say),
    // refused as saveAsType refuses; "" for a name that asks for none such.
    virtual std::string unwrittenTypeOf(const std::string& path) const;
    // Writes the document to the path; the window's path, mark and history
    // stay as they are. Reports a failure itself.
    bool writeCopy(const std::string& path);

    // ---- Closing ---------------------------------------------------------------
    // The save question; false keeps the window open.
    bool mayClose();

    // ---- Edits on their way -----------------------------------------------------
    // Applies what is still being typed in the window and takes the undo step
    // of an edit still pending, so that what follows (undo, redo, save,
    // close, a new or loaded document) finds every edit recorded.
    void finishEdits();
    // An edit is in the document whose undo step is still to come (the view
    // takes one step for a burst of changes). The view reports it with
    // pendingEditChanged and takes the step in commitPendingEdit.
    virtual bool hasPendingEdit() const { return false; }
    virtual void commitPendingEdit() {}
    // Undo and Redo follow an edit that became pending.
    void pendingEditChanged();

    // Whether the document is being written on the worker pool.
    bool isSaving() const { return m_saving; }
    // Whether a close asked for during the write waits for its end.
    bool isCloseWaiting() const { return m_closeAfterSave; }
    // Runs the work now or, while the document is being written, once the
    // write has ended and its result is in, in the order held; work held by
    // a window that goes is dropped.
    void whenNotSaving(std::function<void()> work);

    // ---- Undo ------------------------------------------------------------------
    // After every edit (the caller has refreshed the view and set the mark).
    // While the document is being written, the snapshot waits for the end.
    void undoCheck();
    bool canUndo() const;
    bool canRedo() const;
    void undo();
    void redo();
    void undoReset();
    void enableUndo(bool on);
    void setUndoLimit(int count);

    // Runs `work` (file access) on the worker pool while the GUI stays
    // responsive; a progress dialog shows when it takes long. Returns its
    // result. Tests replace the runner; returns the previous one.
    using FileWorkRunner = std::function<bool(const std::function<bool()>& work)>;
    static FileWorkRunner setFileWorkRunner(FileWorkRunner runner);
    // Called on the loading thread with each progress report of a load,
    // before the report goes on to the window; tests pause loads with it.
    // Returns the previous hook.
    using LoadStepHook = std::function<void(int position, int total)>;
    static LoadStepHook setLoadStepHook(LoadStepHook hook);

private:
    bool runFileWork(const std::function<bool()>& work);
    // Cancels the running load: it stops at its next check, on its own,
    // and its completion does nothing. Never waits.
    void cancelLoad();
    // What onInstanceData does; `sayMissing` says a file that is not there
    // (a file named at launch) where the desktop's hand-over passes it over.
    void handOver(const std::string& path, bool sayMissing);
    // After a failed load of a file named at launch: the window goes when it
    // is left as it was before the load and another document window stays,
    // so that an empty window is left only when no file named opened.
    void leaveIfLaunchFailed();
    bool typeKnown(const std::string& path) const;
    // Save As, offering `name` (the window's file when empty);
    // `leftOutAccepted` when the user has already agreed to what a file of
    // a new name leaves out.
    bool saveAsNamed(const std::string& name, bool leftOutAccepted = false);
    bool saveDocument(const std::string& path, bool leftOutAccepted);
    // Before the document is written to a file that is not the window's
    // own: true when it may be, asking the user when such a file leaves out
    // what the document holds (whatANewFileLeavesOut).
    bool mayLeaveOut(const std::string& path);
    // The first type, none of `types`, whose extensions the path ends in.
    const DocTemplate* typedOtherType(const std::string& path, const std::vector<int>& types) const;
    // Says that the document cannot be written as the type the path asks
    // for.
    void refuseType(const std::string& description, const std::string& path);
    // The name a save of the type writes under: the path, with the type's
    // extension added when it has none of them, so that the file opens
    // again; "" when the user declines to replace a file of that name.
    std::string nameOfType(const std::string& path, const DocTemplate* type, std::string_view title);
    // Refuses a name that is only a point and an extension (".Y2U"), or
    // only a point: as "x.Y2U" is refused when the document cannot be
    // written as that type, and for want of a title when it can (one of
    // `types`, or writesAsType). A bare extension of no type passes. True
    // when it refused.
    bool refusedBareExtension(const std::string& path, const std::vector<int>& types);
    // Refuses a path whose name asks for a type the window never writes
    // (unwrittenTypeOf); true when it did.
    bool refusedUnwrittenType(const std::string& path);
    // A new, unsaved and unedited document, with no load running.
    bool isUntouched() const;
    void restartIdle();
    class Load;
    void loadCompleted(const std::shared_ptr<Load>& load, bool ok);
    // Writes the document on the worker pool; `editedMeanwhile` tells
    // whether the document was marked modified while it was written. The
    // caller takes in the result, then runs releaseHeldWork.
    // `written` gets the stamp of the file as written.
    bool writeTo(const std::string& path, bool& editedMeanwhile, FileStamp& written);
    void releaseHeldWork();
    // While the document is being written: holds the open until the write
    // has ended, then posts it, and returns true. Otherwise false.
    bool openAfterSave(std::function<void()> open);
    // Whether the path names the file this window last read or wrote.
    bool isDiskFile(const std::string& path) const;
    // Before a save to the path: true when it may be written, asking the
    // user when the window's file has been written by someone else since
    // the window read or wrote it.
    bool mayOverwrite(const std::string& path);

    std::unique_ptr<Document> m_document;
    // The document shown before the running load; it comes back when the
    // load fails.
    std::unique_ptr<Document> m_shown;
    // The running load, which owns the document being filled.
    std::shared_ptr<Load> m_load;
    uint64_t m_generation = 0;
    uint64_t m_loadingGeneration = 0;
    bool m_saving = false;
    bool m_editedWhileSaving = false;
    // A close asked for while the document was written.
    bool m_closeAfterSave = false;
    // Work that waits for the write to end.
    std::vector<std::function<void()>> m_held;
    // The file as this window last read or wrote it: its path and stamp.
    std::string m_diskPath;
    FileStamp m_diskStamp;
    // The running load is of a file named at launch.
    bool m_namedAtLaunch = false;
    // Expires when the destructor starts; posted completions hold it weakly.
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};
