// The main window's command dispatch: every number from 0 to 199 reaches
// exactly the operation and owner of its command, and nothing else; posted
// numbers run whatever the command's state.
#include "app/ArpListView.h"
#include "app/CommandTable.h"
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

#include <any>
#include <chrono>
#include <filesystem>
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
    // Keeps a reference to the window and records addresses of objects the window owns, so the
    // window must outlive the namer, and the lists and the menu must stay the same objects while
    // it is in use. Nothing is refreshed after construction.
    explicit CallNamer(Ferrowin& w) : m_w(w)
    {
        // The map is keyed by untyped address. Converting to const void* does no adjustment, so
        // the static type of the pointer passed in decides which address is stored; a second
        // registration of the same address overwrites the first name.
        const auto owner = [this](const void* p, const char* name) { m_owners[p] = name; };
        // With several base classes, the base parts of one object can lie at different addresses.
        // The same window is therefore entered once under its own type and once under each base
        // through which a call may be recorded, and all four entries give the one name "window".
        owner(static_cast<Ferrowin*>(&w), "window");
        owner(static_cast<XView*>(&w), "window");
        owner(static_cast<DocumentWindow*>(&w), "window");
        owner(static_cast<ui::Window*>(&w), "window");
        owner(w.perfList->native(), "perfs");
        owner(w.waveList->native(), "waves");
        owner(w.keybankList->native(), "keybanks");
        // The cast to the shared template base comes before the conversion to an untyped address,
        // so that the stored key is the address of that base part, which need not be the start of
        // the list object.
        owner(static_cast<ArpCurveListView<XS_Arp>*>(w.arpList->native()), "arps");
        owner(static_cast<ArpCurveListView<XS_Curve>*>(w.curveList->native()), "curves");
        owner(w.liveList->native(), "lives");
        owner(w.m_new_menu, "new menu");
        owner(Application::instance(), "app");
        // Entered through its item clipboard base, as is the live clipboard below. The table in
        // argument() takes the addresses of these two without a cast, because there they are
        // compared with pointers of the derived clipboard types.
        owner(static_cast<XS_ItemClipboard<XS_Perf>*>(&Ferrowin::m_perf_clipboard), "perf clipboard");
        owner(&Ferrowin::m_wave_clipboard, "wave clipboard");
        owner(&Ferrowin::m_keybank_clipboard, "keybank clipboard");
        owner(&Ferrowin::m_arp_clipboard, "arp clipboard");
        owner(&Ferrowin::m_curve_clipboard, "curve clipboard");
        owner(static_cast<XS_ItemClipboard<XS_Live>*>(&Ferrowin::m_live_clipboard), "live clipboard");

        // The texts given here are the words used in expectedDispatch(), so renaming one means
        // changing both places. An operation missing from this list comes out as "?" and matches
        // no expected text.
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

        // Labels such as showInfo, paste and deleteSelected are repeated for several lists. That
        // is not ambiguous in the result, because name() puts the owner in front: "perfs showInfo"
        // and "waves showInfo" remain different texts.
        op("showInfo", &PatchListView::showInfo);
        op("initPatch", &PatchListView::initPatch);
        op("togglePatchFavorite", &PatchListView::togglePatchFavorite);
        op("editPatchName", &PatchListView::editPatchName);
        op("editPatchCategory", &PatchListView::editPatchCategory);
        // Copying is an operation of the clipboard, not of the list, so the expected owner of this
        // one is "perf clipboard", with the performances and the document as arguments.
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
        // The label is editName although the member is editCurveName; the arpeggio and curve lists
        // share the label, and the expected texts use it.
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

    // Joins owner, operation and arguments with single spaces, in the order the call holds them. A
    // paste into the performances with the clipboard and -1 becomes "perfs pastePerfs (perf
    // clipboard) -1". Whatever is unknown turns into a question mark, so an unregistered target or
    // operation shows up as a failed comparison and not as an exception.
    std::string name(const Ferrowin::DispatchCall& call) const
    {
        // The count is checked first because at() throws for a missing key, and operator[] is not
        // available in a const method.
        std::string out = m_owners.count(call.target) ? m_owners.at(call.target) : std::string("?");
        std::string operation = "?";
        // The search runs through the whole list without stopping, so if two entries matched the
        // same operation, the later one would give the name.
        for (const auto& [n, is] : m_ops)
            if (is(call.operation))
                operation = n;
        out += " " + operation;
        for (const std::any& a : call.arguments)
            out += " " + argument(a);
        return out;
    }

private:
    // Each call may bring a different member pointer type M. The lambda hides that type behind one
    // std::function signature, which lets pointers of unrelated classes stand in one list. M is
    // deduced from the argument, so an overloaded member would need a cast to choose the overload.
    template <class M>
    void op(const char* name, M member)
    {
        // The pointer form of any_cast gives null when the held type is not exactly M, so an
        // operation of another class or signature is passed over without throwing, and only equal
        // types are compared by value.
        m_ops.emplace_back(name, [member](const std::any& a) {
            const M* p = std::any_cast<M>(&a);
            return p && *p == member;
        });
    }

    // Turns one argument into text by trying the types one after another. any_cast does no
    // conversions: an unsigned number or a pointer that differs in const matches none of the
    // branches and ends as "(?)".
    std::string argument(const std::any& a) const
    {
        if (const int* n = std::any_cast<int>(&a))
            return std::to_string(*n);
        // Two levels are tested here: the cast says whether the argument is an optional point at
        // all, and the dereferenced optional says whether a point was given. The New command is
        // expected with an empty one, hence "(at the pointer)".
        if (const auto* at = std::any_cast<std::optional<ui::Point>>(&a))
            return *at ? "(at a point)" : "(at the pointer)";
        // A text equal to the document's version is replaced by a fixed word, so the expectations
        // need not know the version. Any other text is quoted. The document is tested first
        // because it is dereferenced for the comparison.
        if (const auto* text = std::any_cast<std::string>(&a))
            return m_w.xdoc() && *text == m_w.xdoc()->version ? "(version)" : "\"" + *text + "\"";
        if (const auto* doc = std::any_cast<const X7_Document*>(&a))
            return *doc == m_w.xdoc() ? "(document)" : "(other document)";
        // Compared with the selection at the moment of naming, not of the call, so a call has to
        // be named before the selection changes. An empty list is kept apart: it gives "(0
        // waveforms)" even when nothing is selected, so an empty selection cannot pass for the
        // expected text.
        if (const auto* waves = std::any_cast<qv::vector<XS_Wave*>>(&a))
            return *waves == m_w.waveList->native()->selectedWaves() && !waves->empty()
                       ? "(selected waveforms)"
                       : "(" + std::to_string(waves->size()) + " waveforms)";
        // Same rule as for the waveforms: the text "(selected keybanks)" needs a list that is both
        // equal to the current selection and not empty.
        if (const auto* keybanks = std::any_cast<qv::vector<XS_Keybank*>>(&a))
            return *keybanks == m_w.keybankList->native()->selectedKeybanks() && !keybanks->empty()
                       ? "(selected keybanks)"
                       : "(" + std::to_string(keybanks->size()) + " keybanks)";
        // For performances, arpeggios, curves and live sets only the type of the list is named;
        // its contents and length do not enter the text.
        if (std::any_cast<qv::vector<XS_Perf*>>(&a))
            return "(performances)";
        if (std::any_cast<qv::vector<XS_Arp*>>(&a))
            return "(arpeggios)";
        if (std::any_cast<qv::vector<XS_Curve*>>(&a))
            return "(curves)";
        if (std::any_cast<qv::vector<XS_Live*>>(&a))
            return "(live sets)";
        // Pairs each shared clipboard with its text by address, so the comparison proves that the
        // very clipboard of the window class was passed, not merely one of the right type.
        const std::pair<const void*, const char*> clipboards[] = {
            {&Ferrowin::m_perf_clipboard, "(perf clipboard)"},   {&Ferrowin::m_wave_clipboard, "(wave clipboard)"},
            {&Ferrowin::m_keybank_clipboard, "(keybank clipboard)"}, {&Ferrowin::m_arp_clipboard, "(arp clipboard)"},
            {&Ferrowin::m_curve_clipboard, "(curve clipboard)"}, {&Ferrowin::m_live_clipboard, "(live clipboard)"},
        };
        // Stays null when none of the pointer casts below fits. No entry of the table is null, so
        // such an argument falls through to "(?)".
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
    // A list and not a map, since the labels repeat and the lookup goes by asking each predicate,
    // not by key.
    std::vector<std::pair<std::string, std::function<bool(const std::any&)>>> m_ops;
};

// What each number must reach; numbers not listed reach nothing.
std::map<int, std::string> expectedDispatch()
{
    // Each text must equal the output of CallNamer::name() to the letter. The owner is not always
    // the list the command is named after: creating performances from waveforms goes to "perfs",
    // playing a keybank to "window", and copying to a clipboard. When a number stands twice in
    // this initializer, the map silently keeps the first. The list holds 82 entries; the loops
    // below add 45 and 12, which makes 139, the total the second test counts.
    std::map<int, std::string> e = {
        {Cmd::NewZodoverUserFile, "window newFileWindow 1"},
        {Cmd::NewZodoverBackupFile, "window newFileWindow 3"},
        {Cmd::NewModxUserFile, "window newFileWindow 5"},
        {Cmd::NewModxBackupFile, "window newFileWindow 7"},
        {Cmd::New, "new menu execCommand (at the pointer)"},
        {Cmd::Open, "window open"},
        {Cmd::Save, "window save"},
        {Cmd::SaveAs, "window saveAs"},
        {Cmd::Close, "window closeWindow"},
        {Cmd::ExportUserFile, "window exportFileOfFamily 12"},
        {Cmd::ExportLibraryFile, "window exportFileOfFamily 13"},
        {Cmd::ExportFileWaveforms, "window exportFileWaveforms"},
        {Cmd::ExportFileCatalog, "window exportFileCatalog"},
        {Cmd::ExportForCubase, "window exportPatchNames 18"},
        {Cmd::ExportForCakewalk, "window exportPatchNames 19"},
        {Cmd::ExportForDigitalPerformer, "window exportPatchNames 20"},
        {Cmd::Exit, "app quit"},
        {Cmd::Undo, "window undo"},
        {Cmd::Redo, "window redo"},
        {Cmd::Search, "window search"},
        {Cmd::RemoveUnusedWaveforms, "window removeUnusedWaveforms"},
        {Cmd::RemoveDuplicateWaveforms, "window removeDuplicateWaveforms"},
        {Cmd::RenameLibrary, "window renameLibrary"},
        {Cmd::PerfInfo, "perfs showInfo"},
        {Cmd::PerfInitialize, "perfs initPatch"},
        {Cmd::PerfFavorite, "perfs togglePatchFavorite"},
        {Cmd::PerfRename, "perfs editPatchName"},
        {Cmd::PerfEditCategory, "perfs editPatchCategory"},
        {Cmd::PerfCopy, "perf clipboard copyPerfs (performances) (document)"},
        {Cmd::PerfPaste, "perfs pastePerfs (perf clipboard) -1"},
        {Cmd::PerfDelete, "perfs deleteSelected"},
        {Cmd::PerfSendToLiveSets, "perfs sendToLiveSets"},
        {Cmd::WaveInfo, "waves showInfo"},
        {Cmd::WaveNew, "waves newWaveform"},
        {Cmd::WaveRename, "waves editWaveformName"},
        {Cmd::WaveCreateAwm2Performances, "perfs createPerf_AWM2 (selected waveforms)"},
        {Cmd::WaveCreateDrumKitPerformance, "perfs createPerf_Drums (selected waveforms)"},
        {Cmd::WaveCopy, "wave clipboard toClipboard (version) (selected waveforms)"},
        {Cmd::WavePaste, "waves paste (wave clipboard)"},
        {Cmd::WaveDelete, "waves deleteSelected"},
        {Cmd::WaveMerge, "waves mergeWaveforms"},
        {Cmd::WaveImport, "waves importWaveforms"},
        {Cmd::WaveImportSingleCycle, "waves importSingleCycleWaveforms"},
        {Cmd::WaveExport, "waves exportWaveforms"},
        {Cmd::KeybankInfo, "keybanks keybankInfo"},
        {Cmd::KeybankSampleEdit, "keybanks keybankEdit"},
        {Cmd::KeybankParameters, "keybanks keybankParams"},
        {Cmd::KeybankPlay, "window keybankTogglePlay"},
        {Cmd::KeybankNormalize, "keybanks normalizeSelected"},
        {Cmd::KeybankTrim, "keybanks trimSelected"},
        {Cmd::KeybankCrossfade, "keybanks crossfadeSelected"},
        {Cmd::KeybankTranspose, "keybanks transposeSelected"},
        {Cmd::KeybankConvertToMono, "keybanks convertSelectedToMono"},
        {Cmd::KeybankStereoInvert, "keybanks invertSelected"},
        {Cmd::KeybankCopy, "keybank clipboard toClipboard (version) (selected keybanks)"},
        {Cmd::KeybankPaste, "keybanks paste (keybank clipboard)"},
        {Cmd::KeybankDelete, "keybanks deleteSelected"},
        {Cmd::KeybankSplitEqually, "keybanks splitNormally"},
        {Cmd::KeybankSplitFromRoots, "keybanks splitFromRoots"},
        {Cmd::KeybankSplitToRoots, "keybanks splitToRoots"},
        {Cmd::KeybankSplitAroundRoots, "keybanks splitAroundRoots"},
        {Cmd::KeybankSplitOnRoots, "keybanks splitOnRoots"},
        {Cmd::KeybankChromaticSplit, "keybanks splitSlices -1"},
        {Cmd::KeybankImport, "keybanks importKeybanks"},
        {Cmd::KeybankExport, "keybanks exportKeybanks"},
        {Cmd::ArpInfo, "arps showInfo"},
        {Cmd::ArpRename, "arps editName"},
        {Cmd::ArpCopy, "arp clipboard toClipboard (version) (arpeggios)"},
        {Cmd::ArpPaste, "arps paste (arp clipboard)"},
        {Cmd::ArpDelete, "arps deleteSelected"},
        {Cmd::CurveInfo, "curves showInfo"},
        {Cmd::CurveRename, "curves editName"},
        {Cmd::CurveCopy, "curve clipboard toClipboard (version) (curves)"},
        {Cmd::CurvePaste, "curves paste (curve clipboard)"},
        {Cmd::CurveDelete, "curves deleteSelected"},
        {Cmd::LiveInfo, "lives showInfo"},
        {Cmd::LiveInitialize, "lives initLiveSet"},
        {Cmd::LiveEdit, "lives editLiveSet"},
        {Cmd::LiveRename, "lives editLiveName"},
        {Cmd::LiveCopy, "live clipboard copyLives (live sets) (document)"},
        {Cmd::LivePaste, "lives pasteLives (live clipboard) -1"},
        {Cmd::LiveDelete, "lives deleteSelected"},
    };
    // Five lists have move commands; keybanks have none. Only the command for the user bank is
    // named, and the numbers for the banks are derived from it.
    const std::pair<Cmd::Id, const char*> moves[] = {{Cmd::PerfMoveToUser, "perfs"},
                                                     {Cmd::WaveMoveToUser, "waves"},
                                                     {Cmd::ArpMoveToUser, "arps"},
                                                     {Cmd::CurveMoveToUser, "curves"},
                                                     {Cmd::LiveMoveToUser, "lives"}};
    // Adds nine entries for each of the five lists, 45 in all. For the waveforms and bank 3 the
    // key is Cmd::moveTo(Cmd::WaveMoveToUser, 3) and the text "waves moveSelected 3". Assignment
    // through operator[] would replace an entry already present under that number.
    for (const auto& [user, list] : moves)
        for (int bank = 1; bank <= 9; ++bank)
            e[Cmd::moveTo(user, bank)] = std::string(list) + " moveSelected " + std::to_string(bank);
    // These twelve share one operation, which receives the command's own number as its argument.
    // The text therefore differs for each, as in "window onSetupCommand 193" for the performances'
    // context menu.
    for (int id : {Cmd::Appearance, Cmd::Preferences, Cmd::AudioMidiSetup, Cmd::About, Cmd::Manual, Cmd::ProductPage,
        Cmd::LiveContextMenu, Cmd::PerfContextMenu, Cmd::CurveContextMenu, Cmd::ArpContextMenu, Cmd::WaveContextMenu,
        Cmd::KeybankContextMenu})
        e[id] = "window onSetupCommand " + std::to_string(id);
    return e;
}

// Installs a dispatch probe for the length of a block and puts the former one back at its end,
// also when a failed ASSERT leaves the test early.
class ProbeScope
{
public:
    // The probe holds a reference to the caller's list, so the list must be declared before this
    // object and outlive it. Calls are appended as copies; emptying the list between commands is
    // left to the caller.
    explicit ProbeScope(std::vector<Ferrowin::DispatchCall>& calls)
    {
        // Setting a probe hands back the one it replaces. Keeping that lets scopes nest, as long
        // as they end in the reverse order of their creation.
        m_old = Ferrowin::setDispatchProbe([&calls](const Ferrowin::DispatchCall& c) { calls.push_back(c); });
    }
    ~ProbeScope() { Ferrowin::setDispatchProbe(std::move(m_old)); }

private:
    Ferrowin::DispatchProbe m_old;
};

} // namespace

// Loads a small file, selects items so that the copy and create commands have arguments, then
// sends each number straight to the window and compares the recorded calls with the expected text.
// A second part sends three numbers through the application's queue.
TEST_F(FerrowinFixture, EachNumberReachesExactlyItsOperation)
{
    const std::filesystem::path file = home().path() / "waves.X7U";
    ASSERT_FALSE(ferrotest::makeUserFile(file, {"Kick", "Pad", "Loop"}).empty());
    auto w = std::make_unique<Ferrowin>();
    ASSERT_TRUE(w->showFile(file.string()));
    // Loading finishes while events are processed, so the test pumps until the window is idle, has
    // a document and bears the new path. Testing only isLoading() could succeed before the file is
    // in place.
    ASSERT_TRUE(pumpUntil([&] { return !w->isLoading() && w->xdoc() && w->filePath == file.string(); }, 10s));
    // Two waveforms selected, the keybank of the first shown.
    w->waveList->native()->setCurSel(0, {1});
    // Delivers the selection change now, so that the keybank list has followed the waveforms
    // before it is checked below.
    w->waveList->native()->flushSelectionChanged();
    // These two checks secure what the expected texts rely on: "(selected waveforms)" and
    // "(selected keybanks)" are only written for lists that are not empty.
    ASSERT_EQ(w->waveList->native()->selectedWaves().size(), 2u);
    ASSERT_EQ(w->keybankList->native()->selectedKeybanksCount(), 1);

    // Declared outside the block so that it outlives the probe that writes into it.
    std::vector<Ferrowin::DispatchCall> calls;
    {
        // Probe and namer live in an inner block. Both are gone before the window is closed, so
        // closing is not recorded and the namer's reference does not outlast the window.
        ProbeScope probe(calls);
        CallNamer namer(*w);
        const std::map<int, std::string> expected = expectedDispatch();
        for (int id = 0; id <= 199; ++id) {
            // Emptied before each command, so that whatever is found afterwards belongs to this
            // number alone.
            calls.clear();
            w->onCommand(id);
            // The names are made at once, while the selection is still the one the command saw.
            std::vector<std::string> got;
            for (const auto& c : calls)
                got.push_back(namer.name(c));
            const auto it = expected.find(id);
            if (it == expected.end()) {
                // The message after << is evaluated only when the check fails, which means the
                // list has at least one element and front() is valid.
                EXPECT_TRUE(got.empty()) << id << " reached " << got.front();
            } else {
                // Comparing with a list of one text checks the count as well: no call, or a second
                // one, fails just as a wrong name does.
                EXPECT_EQ(got, std::vector<std::string>{it->second}) << id;
            }
        }

        // Posted numbers run whatever the state of their command, and
        // numbers without one run too.
        for (const auto& [id, what] : std::vector<std::pair<int, std::string>>{
                 {Cmd::PerfDelete, "perfs deleteSelected"},
                 {Cmd::PerfContextMenu, "window onSetupCommand 193"},
                 {Cmd::KeybankChromaticSplit, "keybanks splitSlices -1"}}) {
            // The command is disabled first, so a call that still arrives shows that posting does
            // not look at the command's state.
            w->enableCommand(id, false);
            calls.clear();
            // Unlike onCommand() above, posting only queues the number. The call appears once
            // events are pumped, so the list is empty here and the wait ends with the first entry.
            app().postCommand(*w, id);
            ASSERT_TRUE(pumpUntil([&] { return !calls.empty(); }, 5s)) << id;
            // An ASSERT, because front() is read next.
            ASSERT_EQ(calls.size(), 1u);
            EXPECT_EQ(namer.name(calls.front()), what);
        }
    }
    ferrotest::closeWindow(w);
}

// The command table and the groups' handlers agree: every number the table
// gives a group reaches one operation of that group's handler (the set-up
// group's through onSetupCommand, every other group's not), and a number
// the table does not hold reaches none.
TEST_F(FerrowinFixture, EachNumberOfTheCommandTableReachesTheGroupItNames)
{
    const std::filesystem::path file = home().path() / "groups.X7U";
    ASSERT_FALSE(ferrotest::makeUserFile(file, {"Kick", "Pad"}).empty());
    auto w = std::make_unique<Ferrowin>();
    ASSERT_TRUE(w->showFile(file.string()));
    ASSERT_TRUE(pumpUntil([&] { return !w->isLoading() && w->xdoc() && w->filePath == file.string(); }, 10s));
    w->waveList->native()->setCurSel(0, {1});
    w->waveList->native()->flushSelectionChanged();

    std::vector<Ferrowin::DispatchCall> calls;
    // Counts the numbers that Cmd::route() places in a group. The final comparison with 126 + 6 +
    // 1 + 6 = 139 notices a command that is added to or dropped from the table, which the checks
    // inside the loop would accept as long as table and handlers agree.
    int inTable = 0;
    {
        ProbeScope probe(calls);
        for (int id = 0; id <= 199; ++id) {
            calls.clear();
            w->onCommand(id);
            // The group comes from the command table and not from expectedDispatch(), so this test
            // checks the handlers against the table independently of the hand-written list.
            const Cmd::Group group = Cmd::route(id).group;
            if (group == Cmd::Group::None) {
                EXPECT_TRUE(calls.empty()) << id << " is in no group but reached an operation";
                continue;
            }
            ++inTable;
            // Has to stop the test on failure, since calls[0] is read in the next statement.
            ASSERT_EQ(calls.size(), 1u) << id << " reached no operation of its group, or more than one";
            // The cast succeeds for any Ferrowin member with this signature, so the pointer's
            // value is compared too before the call counts as one of the set-up group.
            const auto* setup = std::any_cast<void (Ferrowin::*)(int)>(&calls[0].operation);
            const bool bySetup = setup && *setup == &Ferrowin::onSetupCommand;
            // Works in both directions: a set-up number that reaches another operation fails, and
            // so does a number of another group that ends in onSetupCommand.
            EXPECT_EQ(bySetup, group == Cmd::Group::Setup) << id;
        }
    }
    // The 126 registered commands, the six item informations, About and the
    // six context menus.
    EXPECT_EQ(inTable, 126 + 6 + 1 + 6);
    ferrotest::closeWindow(w);
}
