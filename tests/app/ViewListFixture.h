#pragma once
// A document view over a new backup file for the tests of the arpeggio,
// curve, live-set, page and slot lists, in a real GTK session: a fake
// instrument device behind theMidiApp(), message and error boxes recorded
// and answered by script, the performance chooser scripted, the undo
// snapshots and the view's modified mark readable.
#include "app/PageListView.h"
#include "app/XView.h"
#include "core/Archive.h"
#include "core/CoreApp.h"
#include "core/Document.h"
#include "core/Formatter.h"
#include "instrument/X7_Document.h"
#include "midi/MidiApp.h"
#include "tests/platform/NativeTestSupport.h"
#include "tests/platform/RealDisplay.h"
#include "tests/support/TestDocuments.h"
#include "tests/support/FakeMidiDevice.h"
#include "ui/Application.h"
#include "ui/DocTemplate.h"
#include "ui/Dialog.h"
#include "ui/MessageBox.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace listtest {

// One box shown: (message, title).
using Shown = std::pair<std::string, std::string>;

inline std::vector<Shown>& errors()
{
    static std::vector<Shown> list;
    return list;
}

inline void recordError(std::string_view message, std::string_view title)
{
    errors().emplace_back(std::string(message), std::string(title));
}

// Runs GLib and the GUI task queue until done() holds or the limit passes.
inline bool settle(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(5))
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done() && std::chrono::steady_clock::now() < end) {
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        CoreApp::runPendingTasks();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return done();
}

// A used performance named `name`, the name also at the start of its common
// data as the instrument keeps it.
inline void givePerfData(XS_Perf& perf, const std::string& name)
{
    testsupport::giveOnePart(perf, name);
    std::copy(name.begin(), name.begin() + std::min<size_t>(name.size(), 20), perf.data.common.begin());
}

// An arpeggio or curve with data, named `name`.
template <class T>
void giveItemData(T& item, const std::string& name)
{
    item.setName(name);
    item.data = Buffer(64, 1);
}

// A live set in use named `name` whose first `pages` pages use their first
// slot, calling up `perf`.
inline void giveLiveData(XS_Live& live, const std::string& name, int pages = 1, Patch perf = Patch(0x40, 0, 0))
{
    live.initLiveSet(0, 8);
    live.setName(name);
    for (int p = 0; p < pages; ++p) {
        live.data.pages[size_t(p)].slots[0].used = true;
        live.data.pages[size_t(p)].slots[0].perf = int(perf.value);
    }
}

// The bytes of live-set data as a file stores them.
inline Buffer dlstBytes(const XS_DLST& data, const std::string& model)
{
    Archive out;
    data.toArchive(model, out);
    Buffer bytes;
    out.toBuffer(bytes);
    return bytes;
}

inline void pumpFor(std::chrono::milliseconds duration)
{
    settle([] { return false; }, duration);
}

class ViewListFixture : public ::testing::Test
{
protected:
    // File kind of the document: 3, a backup with library banks.
    virtual int fileKind() const { return 3; }

    void SetUp() override
    {
        if (!m_display.start())
            GTEST_SKIP() << "no X display";
        app.emplace();
        CoreApp::markGuiThread();
        auto fake = std::make_unique<testsupport::FakeMidiDevice>("Zodover");
        device = fake.get();
        device->programText = [](Patch p) { return qv::sprintf("P%03d", p.program() + 1); };
        midi.emplace(std::move(fake));

        errors().clear();
        m_oldError = std::exchange(Document::errorBox, &recordError);
        m_oldBoxes = SetMessageBoxBackend([this](const MessageBoxRequest& r, MessageCompletion done) {
            boxes.emplace_back(r.message, r.title);
            const int answer = yes ? ui::ResultYes : ui::ResultNo;
            const bool question = r.buttons.size() > 1;
            const int result = question ? answer : ui::ResultOK;
            if (done) {
                done(result);
                return 0;
            }
            return result;
        });
        m_oldChooser = SetLivePerfChooser([this](ui::Point at, MidiDevice* d, BankSet&, Patch current,
                                                 const std::string& table, BankMenu::NameProvider namer) {
            chooserCalls.push_back({at, d, current, table});
            lastNamer = std::move(namer);
            return nextChoice;
        });

        view = std::make_unique<XView>();
        view->templates.push_back(DocTemplate(fileKind(), "Instrument file", {"X7A"}, "Untitled.X7A", ""));
        view->newView(fileKind());
        doc = view->xdoc();
        ASSERT_NE(doc, nullptr);
        view->setDocumentModified(false);
    }

    void TearDown() override
    {
        if (!app)
            return;
        view.reset();
        CoreApp::runPendingTasks();
        SetLivePerfChooser(m_oldChooser);
        SetMessageBoxBackend(m_oldBoxes);
        Document::errorBox = m_oldError;
        midi.reset();
        app.reset();
        m_display.stop();
    }

    // Undo snapshots taken so far.
    size_t snapshots() const { return view->undoList.undoList.size(); }

    // Gives a performance of a bank some data and a name.
    XS_Perf* perfAt(int bank, int position) const
    {
        XS_Bank<XS_Perf>* b = doc->perfs.findBank(bank);
        return b ? b->at(position) : nullptr;
    }
    void givePerf(int bank, int position, const std::string& name) const
    {
        XS_Perf* perf = perfAt(bank, position);
        ASSERT_NE(perf, nullptr);
        givePerfData(*perf, name);
    }
    // The stored file.
    Buffer stored() const { return testsupport::storedBytes(*doc); }
    Patch patchOf(int bank, int position) const { return XS_Perf::PatchAtLocation(bank, position, doc->model); }

    struct ChooserCall
    {
        ui::Point at;
        MidiDevice* device;
        Patch current;
        std::string table;
    };

    std::optional<Application> app;
    testsupport::FakeMidiDevice* device = nullptr;
    std::optional<MidiApp> midi;
    std::unique_ptr<XView> view;
    X7_Document* doc = nullptr;
    std::vector<Shown> boxes;
    bool yes = true;
    std::vector<ChooserCall> chooserCalls;
    BankMenu::NameProvider lastNamer;
    Patch nextChoice;

private:
    pt::RealDisplay m_display;
    Document::ErrorBoxFunction m_oldError = nullptr;
    MessageBoxShow m_oldBoxes;
    LivePerfChooser m_oldChooser;
};

} // namespace listtest
