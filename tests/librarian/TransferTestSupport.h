#pragma once
// A librarian window over the scripted instrument for the transfer tests:
// real progress runs (recorded), scripted answers to questions, and a
// window that records its view updates.
#include "librarian/Library.h"
#include "librarian/LibraryDoc.h"
#include "librarian/LibraryView.h"
#include "librarian/VoicesListView.h"
#include "librarian/BanksTreeCtrl.h"
#include "core/MessageBoxes.h"
#include "tests/librarian/FakeInstrument.h"
#include "tests/platform/PlatformTestSupport.h"
#include "ui/DocTemplate.h"
#include "ui/MessageBox.h"
#include "ui/ProgressDlg.h"

#include <algorithm>
#include <chrono>
#include <deque>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace librariantest {

constexpr int kLibraryType = 7;

class RecordingLibraryView : public LibraryView
{
public:
    using LibraryView::LibraryView;
    void updateView(bool full) override
    {
        updates.push_back(full);
        LibraryView::updateView(full);
    }
    std::vector<bool> updates;
};

// Runs the GLib main context and the queued GUI tasks until done() holds or
// the limit passes; returns done().
inline bool pumpTasksUntil(const std::function<bool()>& done, std::chrono::milliseconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done() && std::chrono::steady_clock::now() < end) {
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        CoreApp::processTasks();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
}

// Every progress run with the real dialog: its title, steps, the caption it
// closed with, and how many runs have ended.
struct ProgressRecorder
{
    struct Run
    {
        std::string title;
        int steps = 0;
        std::string finalCaption;
        int finalPosition = 0;
        bool ended = false;
    };

    ProgressRecorder()
    {
        previous = SetRunProgressBackend([this](const std::string& title, int steps,
                                                std::function<void(ProgressDlg&)> work,
                                                std::function<void(ProgressDlg&)> done, const std::string& text) {
            const std::size_t index = runs.size();
            runs.push_back({title, steps, {}, 0, steps <= 0});
            auto* run = new Progress(std::move(work), [this, index, done](ProgressDlg& d) {
                runs[index].finalCaption = d.caption();
                runs[index].finalPosition = d.position();
                runs[index].ended = true;
                dialog = nullptr;
                if (done)
                    done(d);
            });
            dialog = &run->dialog();
            run->start(title, steps, text);
        });
    }
    ~ProgressRecorder() { SetRunProgressBackend(previous); }

    // Waits until every run started has ended (and no new one starts).
    bool waitAll(std::chrono::milliseconds limit = std::chrono::seconds(20))
    {
        return pumpTasksUntil(
            [this] {
                for (const Run& r : runs)
                    if (!r.ended)
                        return false;
                return true;
            },
            limit);
    }

    std::deque<Run> runs;
    ProgressDlg* dialog = nullptr;
    RunProgressBackend previous;
};

class TransferTest : public InstrumentTest
{
protected:
    void SetUp() override
    {
        InstrumentTest::SetUp();
        if (HasFatalFailure())
            return;
        if (!pt::setUp())
            GTEST_SKIP() << "no X display";
        oldBoxes = SetMessageBoxBackend([this](const MessageBoxRequest& r, MessageCompletion completion) {
            questions.push_back(r.title + ": " + r.message);
            int answer = ui::ResultCancel;
            if (!answers.empty()) {
                answer = answers.front();
                answers.pop_front();
            }
            if (completion) {
                completion(answer);
                return 0;
            }
            return answer;
        });
        boxesInstalled = true;
        // The window's tree (an empty root), then (clipboards, other
        // windows) a tree with a bank group and a type group of the voice
        // kind.
        device.makeLibrary = [this](MidiDevice*, int) -> Library* {
            auto* root = new LibraryFolder(&device, "Root");
            if (librariesMade++ > 0) {
                root->children << bankGroup(0x4000, 8);
                root->children << typeGroup("Clip");
            }
            return root;
        };
        view = new RecordingLibraryView(&device);
        view->templates.push_back(DocTemplate(kLibraryType, "Test Library", {"tlib"}, "", "library"));
        view->newView(kLibraryType);
        view->updates.clear();
    }
    void TearDown() override
    {
        recorder.waitAll(std::chrono::seconds(5));
        delete view;
        CoreApp::runPendingTasks();
        if (boxesInstalled)
            SetMessageBoxBackend(oldBoxes);
        InstrumentTest::TearDown();
    }

    Library* root() { return view->library(); }
    VoicesListView& list() { return *view->voicesList; }
    // Shows the group in the list.
    void show(Library* node) { list().setLibrary(node); }
    // The group's names in row order.
    static std::vector<std::string> names(const PatchGroup* group)
    {
        std::vector<std::string> out;
        for (int row = 0; row < group->itemCount(); ++row)
            out.push_back(group->patchDumpAt(row)->name());
        return out;
    }
    // Marks the document unchanged and forgets the recorded updates and
    // questions.
    void settle()
    {
        view->setDocumentModified(false);
        view->updates.clear();
        questions.clear();
    }
    // The selected rows, ascending.
    std::vector<int> selection()
    {
        const qv::vector<int> rows = list().selectedRows();
        std::vector<int> out(rows.begin(), rows.end());
        std::sort(out.begin(), out.end());
        return out;
    }
    // Adds a group to the window's library; the tree follows.
    template <class Group>
    Group* add(Group* group)
    {
        view->banksTree->setLibrary(nullptr);
        root()->children << group;
        view->banksTree->setLibrary(root());
        return group;
    }
    // Empties the window's library.
    void clearLibrary()
    {
        list().setLibrary(nullptr);
        view->banksTree->setLibrary(nullptr);
        root()->children.deleteAll();
        view->banksTree->setLibrary(root());
    }
    int snapshots() const { return static_cast<int>(view->undoList.undoList.size()); }
    std::string name(PatchGroup* group, int row) { return group->patchDumpAt(row)->name(); }

    qv::ScopedRecordingMessageBoxes coreBoxes;
    ProgressRecorder recorder;
    RecordingLibraryView* view = nullptr;
    MessageBoxShow oldBoxes;
    bool boxesInstalled = false;
    int librariesMade = 0;
    std::vector<std::string> questions;
    std::deque<int> answers;
};

} // namespace librariantest
