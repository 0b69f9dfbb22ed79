// The main window's command dispatch: every number from 0 to 199 reaches
// exactly the operation and owner of its command, and nothing else; posted
// numbers run whatever the command's state.
#include "app/ArpListView.h"
#include "app/CurveListView.h"
#include "app/Ferrowin.h"
#include "app/KeybankListView.h"
#include "app/LiveListView.h"
#include "app/PatchListView.h"
#include "app/WaveListView.h"
#include "tests/app/FerrowinTestSupport.h"
#include "ui/Menu.h"
#include "ui/NComposite.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace std::chrono_literals;
using ferrotest::FerrowinFixture;
using ferrotest::pumpUntil;

namespace {

// Names the calls the probe records: "<owner> <operation> <arguments>".
class CallNamer
{
public:
    explicit CallNamer(Ferrowin& w) : m_w(w)
    {
        const auto owner = [this](const void* p, const char* name) { m_owners[p] = name; };
        owner(static_cast<Ferrowin*>(&w), "window");
        owner(static_cast<XView*>(&w), "window");
        owner(static_cast<DocumentWindow*>(&w), "window");
        owner(static_cast<ui::Window*>(&w), "window");
        owner(w.perfList->native(), "perfs");
        owner(w.waveList->native(), "waves");
        owner(w.keybankList->native(), "keybanks");
        owner(static_cast<ArpCurveListView<XS_Arp>*>(w.arpList->native()), "arps");
        owner(static_cast<ArpCurveListView<XS_Curve>*>(w.curveList->native()), "curves");
        owner(w.liveList->native(), "lives");
        owner(w.m_new_menu, "new menu");
        owner(Application::instance(), "app");
        owner(static_cast<XS_ItemClipboard<XS_Perf>*>(&Ferrowin::m_perf_clipboard), "perf clipboard");
        owner(&Ferrowin::m_wave_clipboard, "wave clipboard");
        owner(&Ferrowin::m_keybank_clipboard, "keybank clipboard");
        owner(&Ferrowin::m_arp_clipboard, "arp clipboard");
        owner(&Ferrowin::m_curve_clipboard, "curve clipboard");
        owner(static_cast<XS_ItemClipboard<XS_Live>*>(&Ferrowin::m_live_clipboard), "live clipboard");

        op("newFileWindow", &Ferrowin::newFileWindow);
        op("exportFileOfFamily", &Ferrowin::exportFileOfFamily);
        op("exportPatchNames", &Ferrowin::exportPatchNames);
        op("onSetupCommand", &Ferrowin::onSetupCommand);
        op("execCommand", &ui::Menu::execCommand);
        op("open", &DocumentWindow::open);
        op("save", &DocumentWindow::save);
        op("saveAs", &DocumentWindow::saveAs);
        op("undo", &DocumentWindow::undo);
        op("redo", &DocumentWindow::redo);
        op("closeWindow", &ui::Window::closeWindow);
        op("quit", &Application::quit);
        op("exportFileWaveforms", &XView::exportFileWaveforms);
        op("exportFileCatalog", &XView::exportFileCatalog);
        op("search", &XView::search);
        op("removeUnusedWaveforms", &XView::removeUnusedWaveforms);
        op("removeDuplicateWaveforms", &XView::removeDuplicateWaveforms);
        op("renameLibrary", &XView::renameLibrary);
        op("keybankTogglePlay", &XView::keybankTogglePlay);

        op("showInfo", &PatchListView::showInfo);
        op("initPatch", &PatchListView::initPatch);
        op("togglePatchFavorite", &PatchListView::togglePatchFavorite);
        op("editPatchName", &PatchListView::editPatchName);
        op("editPatchCategory", &PatchListView::editPatchCategory);
        op("copyPerfs", &X7_PerfClipboard::copyPerfs);
        op("pastePerfs", &PatchListView::pastePerfs);
        op("deleteSelected", &PatchListView::deleteSelected);
        op("moveSelected", &PatchListView::moveSelected);
        op("sendToLiveSets", &PatchListView::sendToLiveSets);
        op("createPerf_AWM2", &PatchListView::createPerf_AWM2);
        op("createPerf_Drums", &PatchListView::createPerf_Drums);

        op("showInfo", &WaveListView::showInfo);
        op("newWaveform", &WaveListView::newWaveform);
        op("editWaveformName", &WaveListView::editWaveformName);
        op("toClipboard", &XS_ItemClipboard<XS_Wave>::toClipboard);
        op("paste", &WaveListView::paste);
        op("deleteSelected", &WaveListView::deleteSelected);
        op("moveSelected", &WaveListView::moveSelected);
        op("mergeWaveforms", &WaveListView::mergeWaveforms);
        op("importWaveforms", &WaveListView::importWaveforms);
        op("importSingleCycleWaveforms", &WaveListView::importSingleCycleWaveforms);
        op("exportWaveforms", &WaveListView::exportWaveforms);

        op("keybankInfo", &KeybankListView::keybankInfo);
        op("keybankEdit", &KeybankListView::keybankEdit);
        op("keybankParams", &KeybankListView::keybankParams);
        op("normalizeSelected", &KeybankListView::normalizeSelected);
        op("trimSelected", &KeybankListView::trimSelected);
        op("crossfadeSelected", &KeybankListView::crossfadeSelected);
        op("transposeSelected", &KeybankListView::transposeSelected);
        op("convertSelectedToMono", &KeybankListView::convertSelectedToMono);
        op("invertSelected", &KeybankListView::invertSelected);
        op("toClipboard", &XS_ItemClipboard<XS_Keybank>::toClipboard);
        op("paste", &KeybankListView::paste);
        op("deleteSelected", &KeybankListView::deleteSelected);
        op("splitNormally", &KeybankListView::splitNormally);
        op("splitFromRoots", &KeybankListView::splitFromRoots);
        op("splitToRoots", &KeybankListView::splitToRoots);
        op("splitAroundRoots", &KeybankListView::splitAroundRoots);
        op("splitOnRoots", &KeybankListView::splitOnRoots);
        op("splitSlices", &KeybankListView::splitSlices);
        op("importKeybanks", &KeybankListView::importKeybanks);
        op("exportKeybanks", &KeybankListView::exportKeybanks);

        op("showInfo", &ArpListView::showInfo);
        op("editName", &ArpListView::editCurveName);
        op("toClipboard", &XS_ItemClipboard<XS_Arp>::toClipboard);
        op("paste", &ArpListView::paste);
        op("deleteSelected", &ArpListView::deleteSelected);
        op("moveSelected", &ArpListView::moveSelected);

        op("showInfo", &CurveListView::showInfo);
        op("editName", &CurveListView::editCurveName);
        op("toClipboard", &XS_ItemClipboard<XS_Curve>::toClipboard);
        op("paste", &CurveListView::paste);
        op("deleteSelected", &CurveListView::deleteSelected);
        op("moveSelected", &CurveListView::moveSelected);

        op("showInfo", &LiveListView::showInfo);
        op("initLiveSet", &LiveListView::initLiveSet);
        op("editLiveSet", &LiveListView::editLiveSet);
        op("editLiveName", &LiveListView::editLiveName);
        op("copyLives", &X7_LiveClipboard::copyLives);
        op("pasteLives", &LiveListView::pasteLives);
        op("deleteSelected", &LiveListView::deleteSelected);
        op("moveSelected", &LiveListView::moveSelected);
    }

    std::string name(const Ferrowin::DispatchCall& call) const
    {
        std::string out = m_owners.count(call.target) ? m_owners.at(call.target) : std::string("?");
        std::string operation = "?";
        for (const auto& [n, is] : m_ops)
            if (is(call.operation))
                operation = n;
        out += " " + operation;
        for (const std::any& a : call.arguments)
            out += " " + argument(a);
        return out;
    }

private:
    template <class M>
    void op(const char* name, M member)
    {
        m_ops.emplace_back(name, [member](const std::any& a) {
            const M* p = std::any_cast<M>(&a);
            return p && *p == member;
        });
    }

    std::string argument(const std::any& a) const
    {
        if (const int* n = std::any_cast<int>(&a))
            return std::to_string(*n);
        if (const auto* at = std::any_cast<std::optional<ui::Point>>(&a))
            return *at ? "(at a point)" : "(at the pointer)";
        if (const auto* text = std::any_cast<std::string>(&a))
            return m_w.xdoc() && *text == m_w.xdoc()->version ? "(version)" : "\"" + *text + "\"";
        if (const auto* doc = std::any_cast<const X7_Document*>(&a))
            return *doc == m_w.xdoc() ? "(document)" : "(other document)";
        if (const auto* waves = std::any_cast<qv::vector<XS_Wave*>>(&a))
            return *waves == m_w.waveList->native()->selectedWaves() && !waves->empty()
                       ? "(selected waveforms)"
                       : "(" + std::to_string(waves->size()) + " waveforms)";
        if (const auto* keybanks = std::any_cast<qv::vector<XS_Keybank*>>(&a))
            return *keybanks == m_w.keybankList->native()->selectedKeybanks() && !keybanks->empty()
                       ? "(selected keybanks)"
                       : "(" + std::to_string(keybanks->size()) + " keybanks)";
        if (std::any_cast<qv::vector<XS_Perf*>>(&a))
            return "(performances)";
        if (std::any_cast<qv::vector<XS_Arp*>>(&a))
            return "(arpeggios)";
        if (std::any_cast<qv::vector<XS_Curve*>>(&a))
            return "(curves)";
        if (std::any_cast<qv::vector<XS_Live*>>(&a))
            return "(live sets)";
        const std::pair<const void*, const char*> clipboards[] = {
            {&Ferrowin::m_perf_clipboard, "(perf clipboard)"},   {&Ferrowin::m_wave_clipboard, "(wave clipboard)"},
            {&Ferrowin::m_keybank_clipboard, "(keybank clipboard)"}, {&Ferrowin::m_arp_clipboard, "(arp clipboard)"},
            {&Ferrowin::m_curve_clipboard, "(curve clipboard)"}, {&Ferrowin::m_live_clipboard, "(live clipboard)"},
        };
        const void* address = nullptr;
        if (const auto* p = std::any_cast<const X7_PerfClipboard*>(&a))
            address = *p;
        else if (const auto* p = std::any_cast<const X7_LiveClipboard*>(&a))
            address = *p;
        else if (const auto* p = std::any_cast<const XS_ItemClipboard<XS_Wave>*>(&a))
            address = *p;
        else if (const auto* p = std::any_cast<const XS_ItemClipboard<XS_Keybank>*>(&a))
            address = *p;
        else if (const auto* p = std::any_cast<const XS_ItemClipboard<XS_Arp>*>(&a))
            address = *p;
        else if (const auto* p = std::any_cast<const XS_ItemClipboard<XS_Curve>*>(&a))
            address = *p;
        for (const auto& [clip, text] : clipboards)
            if (address == clip)
                return text;
        return "(?)";
    }

    Ferrowin& m_w;
    std::map<const void*, std::string> m_owners;
    std::vector<std::pair<std::string, std::function<bool(const std::any&)>>> m_ops;
};

// What each number must reach; numbers not listed reach nothing.
std::map<int, std::string> expectedDispatch()
{
    std::map<int, std::string> e = {
        {1, "window newFileWindow 1"},
        {2, "window newFileWindow 3"},
        {3, "window newFileWindow 5"},
        {4, "window newFileWindow 7"},
        {6, "new menu execCommand (at the pointer)"},
        {7, "window open"},
        {8, "window save"},
        {9, "window saveAs"},
        {10, "window closeWindow"},
        {12, "window exportFileOfFamily 12"},
        {13, "window exportFileOfFamily 13"},
        {15, "window exportFileWaveforms"},
        {16, "window exportFileCatalog"},
        {18, "window exportPatchNames 18"},
        {19, "window exportPatchNames 19"},
        {20, "window exportPatchNames 20"},
        {23, "app quit"},
        {25, "window undo"},
        {26, "window redo"},
        {28, "window search"},
        {29, "window removeUnusedWaveforms"},
        {30, "window removeDuplicateWaveforms"},
        {33, "window renameLibrary"},
        {36, "perfs showInfo"},
        {37, "perfs initPatch"},
        {39, "perfs togglePatchFavorite"},
        {40, "perfs editPatchName"},
        {41, "perfs editPatchCategory"},
        {43, "perf clipboard copyPerfs (performances) (document)"},
        {44, "perfs pastePerfs (perf clipboard) -1"},
        {45, "perfs deleteSelected"},
        {57, "perfs sendToLiveSets"},
        {60, "waves showInfo"},
        {61, "waves newWaveform"},
        {62, "waves editWaveformName"},
        {64, "perfs createPerf_AWM2 (selected waveforms)"},
        {65, "perfs createPerf_Drums (selected waveforms)"},
        {67, "wave clipboard toClipboard (version) (selected waveforms)"},
        {68, "waves paste (wave clipboard)"},
        {69, "waves deleteSelected"},
        {81, "waves mergeWaveforms"},
        {83, "waves importWaveforms"},
        {84, "waves importSingleCycleWaveforms"},
        {85, "waves exportWaveforms"},
        {88, "keybanks keybankInfo"},
        {89, "keybanks keybankEdit"},
        {90, "keybanks keybankParams"},
        {91, "window keybankTogglePlay"},
        {93, "keybanks normalizeSelected"},
        {94, "keybanks trimSelected"},
        {95, "keybanks crossfadeSelected"},
        {96, "keybanks transposeSelected"},
        {97, "keybanks convertSelectedToMono"},
        {98, "keybanks invertSelected"},
        {100, "keybank clipboard toClipboard (version) (selected keybanks)"},
        {101, "keybanks paste (keybank clipboard)"},
        {102, "keybanks deleteSelected"},
        {104, "keybanks splitNormally"},
        {105, "keybanks splitFromRoots"},
        {106, "keybanks splitToRoots"},
        {107, "keybanks splitAroundRoots"},
        {108, "keybanks splitOnRoots"},
        {109, "keybanks splitSlices -1"},
        {111, "keybanks importKeybanks"},
        {112, "keybanks exportKeybanks"},
        {115, "arps showInfo"},
        {117, "arps editName"},
        {119, "arp clipboard toClipboard (version) (arpeggios)"},
        {120, "arps paste (arp clipboard)"},
        {121, "arps deleteSelected"},
        {135, "curves showInfo"},
        {137, "curves editName"},
        {139, "curve clipboard toClipboard (version) (curves)"},
        {140, "curves paste (curve clipboard)"},
        {141, "curves deleteSelected"},
        {155, "lives showInfo"},
        {156, "lives initLiveSet"},
        {158, "lives editLiveSet"},
        {159, "lives editLiveName"},
        {161, "live clipboard copyLives (live sets) (document)"},
        {162, "lives pasteLives (live clipboard) -1"},
        {163, "lives deleteSelected"},
    };
    const std::pair<int, const char*> moves[] = {{46, "perfs"}, {70, "waves"}, {122, "arps"}, {142, "curves"},
                                                 {164, "lives"}};
    for (const auto& [before, list] : moves)
        for (int bank = 1; bank <= 9; ++bank)
            e[before + bank] = std::string(list) + " moveSelected " + std::to_string(bank);
    for (int id : {177, 178, 180, 183, 184, 190, 192, 193, 194, 195, 196, 197})
        e[id] = "window onSetupCommand " + std::to_string(id);
    return e;
}

class ProbeScope
{
public:
    explicit ProbeScope(std::vector<Ferrowin::DispatchCall>& calls)
    {
        m_old = Ferrowin::setDispatchProbe([&calls](const Ferrowin::DispatchCall& c) { calls.push_back(c); });
    }
    ~ProbeScope() { Ferrowin::setDispatchProbe(std::move(m_old)); }

private:
    Ferrowin::DispatchProbe m_old;
};

} // namespace

TEST_F(FerrowinFixture, EachNumberReachesExactlyItsOperation)
{
    const std::filesystem::path file = home().path() / "waves.X7U";
    ASSERT_FALSE(ferrotest::makeUserFile(file, {"Kick", "Pad", "Loop"}).empty());
    auto w = std::make_unique<Ferrowin>();
    ASSERT_TRUE(w->showFile(file.string()));
    ASSERT_TRUE(pumpUntil([&] { return !w->isLoading() && w->xdoc() && w->filePath == file.string(); }, 10s));
    // Two waveforms selected, the keybank of the first shown.
    w->waveList->native()->setCurSel(0, {1});
    w->waveList->native()->flushSelectionChanged();
    ASSERT_EQ(w->waveList->native()->selectedWaves().size(), 2u);
    ASSERT_EQ(w->keybankList->native()->selectedKeybanksCount(), 1);

    std::vector<Ferrowin::DispatchCall> calls;
    {
        ProbeScope probe(calls);
        CallNamer namer(*w);
        const std::map<int, std::string> expected = expectedDispatch();
        for (int id = 0; id <= 199; ++id) {
            calls.clear();
            w->onCommand(id);
            std::vector<std::string> got;
            for (const auto& c : calls)
                got.push_back(namer.name(c));
            const auto it = expected.find(id);
            if (it == expected.end())
                EXPECT_TRUE(got.empty()) << id << " reached " << got.front();
            else
                EXPECT_EQ(got, std::vector<std::string>{it->second}) << id;
        }

        // Posted numbers run whatever the state of their command, and
        // numbers without one run too.
        for (const auto& [id, what] : std::vector<std::pair<int, std::string>>{
                 {45, "perfs deleteSelected"}, {193, "window onSetupCommand 193"}, {109, "keybanks splitSlices -1"}}) {
            w->enableCommand(id, false);
            calls.clear();
            app().postCommand(*w, id);
            ASSERT_TRUE(pumpUntil([&] { return !calls.empty(); }, 5s)) << id;
            ASSERT_EQ(calls.size(), 1u);
            EXPECT_EQ(namer.name(calls.front()), what);
        }
    }
    ferrotest::closeWindow(w);
}
