#pragma once
// The window that shows one open instrument file: the lists of its
// waveforms, keybanks, arpeggios, curves, performances and live sets, a row
// of library tabs choosing the bank they show, a row of page tabs choosing
// the kind of item on screen and, on the waveform page, the keybank
// parameter panel, the display of the current keybank's wave and the
// preview synthesizer's controls and keyboard. The main window derives from
// it and adds the commands, menus, tool bar and status bar.
#include "core/Timer.h"
#include "core/Vector.h"
#include "instrument/X7_Document.h"
#include "instrument/XS_Bank.h"
#include "instrument/XS_DLST.h"
#include "midi/MidiClient.h"
#include "ui/DocumentWindow.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

class ArpListView;
class CurveListView;
class KeybankListView;
class LiveListView;
class MetalWidget;
class NListView;
class Panel;
class PianoCtrl;
class PatchListView;
class ProgressDlg;
class StatusBar;
class ToolBar;
class WaveEditor;
class WaveListView;
class WaveSynthCtrl;
class XS_Arp;
class XS_Curve;
class XS_Keybank;
class XS_Live;
class XS_Perf;
class XS_Wave;
struct KeyEvent;

namespace ui {
class BoxLayout;
class HLayout;
class Sizer;
class TabCtrl;
class Widget;
template <class T>
class NComposite;
} // namespace ui

// The duplicate waveform finder's items (app/DuplicateWaveDlg.h).
struct WaveItem;
template <class Item>
class Duplicates;

class XView : public DocumentWindow, public MidiDeviceClient
{
public:
    // Page ids: the id each page tab carries and the index of its page.
    enum PageId { WavePageId = 0, ArpPageId = 1, CurvePageId = 2, PerfPageId = 3, LivePageId = 4 };

    // An export's answer: the items written and the folder it created (empty
    // when it wrote nothing).
    using ExportResult = std::pair<int, std::string>;
    // The indices to export; none means all, in order.
    using IndexList = std::optional<qv::vector<int>>;

    // Builds everything but the layout.
    XView();
    ~XView() override;
    XView(const XView&) = delete;
    XView& operator=(const XView&) = delete;

    qv::vector<XS_DLST::Page> pageClipboard;
    qv::vector<XS_DLST::Slot> slotClipboard;
    // Set by the subclass before createLayout.
    ToolBar* toolBar = nullptr;
    StatusBar* statusBar = nullptr;
    ui::TabCtrl* libraryTabs = nullptr;
    ui::Widget* libraryGap = nullptr;
    ui::TabCtrl* pageTabs = nullptr;
    ui::NComposite<WaveListView>* waveList = nullptr;
    ui::NComposite<KeybankListView>* keybankList = nullptr;
    Panel* keybankPanel = nullptr;
    WaveSynthCtrl* synthCtrl = nullptr;
    WaveEditor* waveEditor = nullptr;
    SingleShotTimer changeTimer;
    ui::NComposite<ArpListView>* arpList = nullptr;
    ui::NComposite<CurveListView>* curveList = nullptr;
    ui::NComposite<PatchListView>* perfList = nullptr;
    ui::NComposite<LiveListView>* liveList = nullptr;
    ui::HLayout* wavePage = nullptr;
    ui::HLayout* arpPage = nullptr;
    ui::HLayout* curvePage = nullptr;
    ui::HLayout* perfPage = nullptr;
    ui::HLayout* livePage = nullptr;
    // The summary line under the pages, made by createLayout.
    ui::Widget* infoLine = nullptr;

    // Places the widgets; the subclass calls it once, after it has set
    // toolBar and statusBar.
    void createLayout();
    // The least client size that shows every page whole at the window's
    // font: the tool bar, the tab rows and the summary line, and on the
    // waveform page a list beside the keybank panel and the preview
    // synthesizer at their full size, above and below a wave display and a
    // keybank list of a few rows. Never more than the screen's work area
    // holds.
    ui::Size minimumClientSize() const;

    // ---- Overrides ----------------------------------------------------------
    int colorSettingsId() const override;
    bool onCloseWindow() override;
    void onActivateWindow() override;
    void onRescale() override;
    void onResize(ui::Size size) override;
    void onKeyDown(const KeyEvent& e) override;
    X7_Document* createDocument(int fileType) override;
    void updateView(bool full) override;
    // Also notes where the view stands, for restoreView.
    void resetView() override;
    // The bank, the page, the rows chosen in every list (those that still
    // exist) and the list with the focus, as before undo or redo.
    void restoreView() override;
    void onDocumentChanged() override;
    // The library tabs are disabled while a file loads.
    void onLoadingChanged(bool loading) override;
    void reportProgress(int position, int total) override;
    // A burst of keybank panel changes whose refresh and undo step are
    // still to come, or digits typed into a panel field and not yet
    // applied: Undo takes them (and then undoes them) at once.
    // commitPendingEdit takes the burst now.
    bool hasPendingEdit() const override;
    void commitPendingEdit() override;
    void onTypingChanged(ui::Widget& field, bool typing) override;

    // The document, or null.
    X7_Document* xdoc();

    // The end of an edit made in one of the item lists (after the list has
    // refreshed its rows): the view updated when asked, the document
    // modified, an undo snapshot taken.
    void listEdited(bool refreshView);

    // Rename Library: on an occupied library bank chosen in the tabs.
    void updateRenameLibrary();

    // ---- Slots ----------------------------------------------------------------
    void onLibraryTab();
    void onPageTab();
    void onWaveform();
    void onKeybankSelected();
    void onWaveMenu();
    void onWaveEdit();
    void onNoteClicked(int key);

    // ---- For the lists and the main window ----------------------------------
    void onKeybankChanged();
    void loadSynthWaves();
    void updateKeyboard();
    void updatePageTabs();
    bool isPageOccupied(int pageId);
    void renameLibrary();
    bool isBankNameEditable(int bankNumber);
    XS_Wave* selectedWaveform();
    XS_Keybank* selectedKeybank();
    void keybankTogglePlay();
    void keybankStop();
    void selectWaveform(XS_Wave* wave);
    void selectArp(XS_Arp* arp);
    void selectCurve(XS_Curve* curve);
    void selectPerf(XS_Perf* perf);
    // Shows the page (so that an edit a command starts in its list is on
    // screen).
    void showPage(PageId page);
    void selectLive(XS_Live* live);
    void selectPerfs(const qv::vector<XS_Perf*>& perfs);
    void customizeListView(NListView* list);

    // ---- File operations ------------------------------------------------------
    std::string fileInfo();
    void exportFileCatalog();
    void removeUnusedWaveforms();
    void removeDuplicateWaveforms();
    void search();
    void searchWaves();
    void searchArps();
    void searchCurves();
    void searchPatches();
    void searchLives();
    // Every waveform with data of the document, largest first.
    void findDuplicateWaves(Duplicates<WaveItem>& table);
    // After waveforms were removed: keybank side, view, preview samples,
    // modified flag and one undo step.
    void afterWaveformRemoval();

    // ---- Waveform export --------------------------------------------------------
    void exportFileWaveforms();
    ExportResult exportFileBankWaveKeybanks(const std::string& folder);
    ExportResult exportBankWaveKeybanks(ProgressDlg& progress, const std::string& folder, XS_Bank<XS_Wave>* bank,
                                        const IndexList& rows);
    ExportResult exportWaveKeybanks(const std::string& folder, XS_Wave* wave, const IndexList& keybanks);
    // The banks of the file into its folder under a running progress dialog;
    // the waveforms written. Ends at a cancel or at the first failure.
    int exportFileBanks(ProgressDlg& progress, const std::string& fileFolder);
    // Whether the last export ended at a failure (its box was shown).
    bool exportFailed() const { return m_exportFailed; }
    // The note that ends the last export of `noun`s ("Keybank", "Waveform"),
    // whose answer was `result`: what it saved and where, or that it saved
    // none, then what it left out of a damaged file and why. Empty when it
    // neither wrote nor left out anything.
    std::string exportNote(const std::string& noun, const ExportResult& result) const;
    // An export writing on the worker pool reads the document: the window
    // stays open until it has ended.
    void exportStarted() { ++m_exportsRunning; }
    void exportEnded() { --m_exportsRunning; }

    // The keybank the panel's controls are bound to, or null.
    XS_Keybank* boundKeybank() const { return m_boundKeybank; }
    // The preview synthesizer's keyboard, or null.
    PianoCtrl* keyboard() const;

private:
    // Binds the keybank panel's eight controls to the keybank's fields;
    // null unbinds them.
    void bindKeybank(XS_Keybank* keybank);
    void selectItem(int number, int pageId, NListView* list, int row);
    // The six lists in the order waveforms, keybanks, arpeggios, curves,
    // performances, live sets.
    qv::vector<NListView*> allLists() const;
    // The waveform list's background.
    Color listBackground() const;
    // The colour of a tab with nothing to show.
    std::function<Color()> shadedTabColor() const;

    void repaintAll();
    // The least heights of the wave display and of the keybank list.
    int leastDisplayHeight() const;
    int leastKeybankListHeight() const;
    // Moves a divider of the waveform page back where the window is too
    // small for what lies after it at its least size: the keybank panel and
    // the synthesizer beside the list, the keybank list under the wave
    // display (the list and the display keep their least sizes). With room
    // again the divider goes back where the user left it.
    void fitDividers();
    // Asks the window for the least size, when it changed.
    void applyMinimumSize();

    // The document changed (an edit, undo, a load): the preview samples are
    // checked against their keybanks at the next loadSynthWaves.
    void documentTouched() { ++m_revision; }

    int m_exportsRunning = 0;
    MetalWidget* m_mainArea = nullptr;
    uint64_t m_revision = 1;
    // What the preview synthesizer was last given by this view: the
    // waveform, the revision then, and what each sample was built from.
    XS_Wave* m_synthWave = nullptr;
    uint64_t m_synthRevision = 0;
    XS_Wave::SynthSampleKeys m_synthKeys;
    bool m_layoutMade = false;
    ui::Size m_minSize{};
    // The layouts around the pages (the main area's and the page frame's),
    // the right column of the waveform page and its wave display above the
    // keybank list, and the two dividers.
    ui::BoxLayout* m_mainLayout = nullptr;
    ui::BoxLayout* m_pageFrame = nullptr;
    ui::BoxLayout* m_rightColumn = nullptr;
    ui::BoxLayout* m_displayColumn = nullptr;
    ui::Sizer* m_listSizer = nullptr;
    ui::Sizer* m_displaySizer = nullptr;
    // A divider's position as the user left it (dragged, or kept in the
    // settings), in UI units, and where fitDividers last put it.
    struct Divider
    {
        int wanted = -1;
        int placed = -1;
    };
    Divider m_listDivider;
    Divider m_displayDivider;
    bool m_exportFailed = false;
    // What the last export left out because the file lost it, as its note
    // names them: waveforms and keybanks whose sample data was lost, and
    // waveforms whose keybanks were lost.
    struct ExportLeftOut
    {
        qv::vector<std::string> sampleDataLost;
        qv::vector<std::string> keybanksLost;
    };
    ExportLeftOut m_exportLeftOut;
    // The bank and waveform levels of an export, adding to what it left out.
    ExportResult writeBankWaves(ProgressDlg& progress, const std::string& folder, XS_Bank<XS_Wave>* bank,
                                const IndexList& rows);
    ExportResult writeWaveKeybanks(const std::string& folder, XS_Wave* wave, const IndexList& keybanks);
    // Adds what the export of the waveform's keybanks (all when absent)
    // leaves out because the file lost it.
    void leaveOut(const XS_Wave& wave, const IndexList& keybanks);
    // Whether the file's export makes any waveform folder.
    bool fileMakesAWaveFolder();
    // Adds what the file's export leaves out of every waveform.
    void leaveOutFileWaves();
    // Where the view stood when resetView last ran.
    struct ListState
    {
        int current = -1;
        qv::vector<int> selected;
        bool focused = false;
    };
    struct ViewState
    {
        int libraryTab = -1;
        int pageId = -1;
        // In the order of allLists().
        qv::vector<ListState> lists;
    };
    ViewState m_viewState;
    bool m_panelChangePending = false;
    bool m_panelTyping = false;
    XS_Keybank* m_boundKeybank = nullptr;
};
