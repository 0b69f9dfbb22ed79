/*
 * Builds the main editor window and keeps its lists, keybank panel, wave display, piano and
 * preview synthesizer in step with the open document. Selection runs downward: a library tab gives
 * the lists their banks, a waveform row gives the keybank list its waveform, and a keybank row
 * binds the panel, the display and the title. Panel edits write straight into the keybank and are
 * followed later by one commit that refreshes the views, reloads the synthesizer and takes an undo
 * step. The widgets hold raw pointers into the document, so resetView() has to run before a
 * document is replaced and restoreView() after the new one is shown. All windows share one preview
 * synthesizer, and g_synthView records whose samples it holds.
 */
#include "app/XView.h"

#include "app/AppDelegate.h"
#include "app/ArpListView.h"
#include "app/CommandIds.h"
#include "app/CurveListView.h"
#include "app/KeybankListView.h"
#include "app/LiveListView.h"
#include "app/MetalWidget.h"
#include "app/PatchListView.h"
#include "app/WaveEditor.h"
#include "app/WaveListView.h"
#include "app/XViewFileOps.h"
#include "audio/MultiAudioSource.h"
#include "audio/SynthDevice.h"
#include "audio/WaveSynth.h"
#include "core/CoreApp.h"
#include "core/Formatter.h"
#include "core/NumberText.h"
#include "core/StringUtils.h"
#include "core/TextConversions.h"
#include "editor/MidiEdit.h"
#include "editor/MidiKnob.h"
#include "editor/MidiRange.h"
#include "editor/Panel.h"
#include "editor/PianoCtrl.h"
#include "editor/WaveSynthCtrl.h"
#include "instrument/XS_Arp.h"
#include "instrument/XS_InUse.h"
#include "instrument/XS_Live.h"
#include "instrument/XS_Perf.h"
#include "instrument/XS_Wave.h"
#include "midi/MidiApp.h"
#include "ui/Application.h"
#include "ui/ColorSettings.h"
#include "ui/Command.h"
#include "ui/DrawableCtrl.h"
#include "ui/Drawing.h"
#include "ui/InputState.h"
#include "ui/Layout.h"
#include "ui/NComposite.h"
#include "ui/NListView.h"
#include "ui/Painter.h"
#include "ui/StatusBar.h"
#include "ui/Sizer.h"
#include "ui/TabCtrl.h"
#include "ui/TextMeasure.h"
#include "ui/ToolBar.h"
#include "ui/WindowPlacement.h"


#include <algorithm>
#include <chrono>
#include <cmath>

namespace {

// Null when there is no MIDI application; the constructor hands that null on to MidiDeviceClient
// as it is.
MidiDevice* appDevice()
{
    MidiApp* app = theMidiApp();
    return app ? app->device() : nullptr;
}

// The application's preview synthesizer, or null.
SynthDevice* previewSynth()
{
    // The cast gives null both for a missing application and for one that is not a SynthApp, so
    // callers need a single null check. The qualified name picks the owner's device member, not
    // the device() function that appDevice() calls.
    auto* app = dynamic_cast<SynthApp*>(theMidiApp());
    return app ? app->SynthDeviceOwner::device.get() : nullptr;
}

// The mixer is a member of the application delegate, so the pointer is good just as long as the
// delegate; it is fetched anew at each use instead of being kept.
MultiAudioSource* appMixer()
{
    AppDelegate* delegate = TheAppDelegate();
    return delegate ? &delegate->m_mixer : nullptr;
}

// The view whose samples the preview synthesizer holds (there is one
// synthesizer for all windows), or null.
const XView* g_synthView = nullptr;

// The "CtrlReset" option; on by default.
bool ctrlReset()
{
    AppDelegate* delegate = TheAppDelegate();
    return delegate ? delegate->m_ctrl_reset : true;
}

// A null bank counts as empty, so the result of findBank() can be passed in without a check.
template <class T>
bool bankHasData(const XS_Bank<T>* bank)
{
    return bank && inUseCount(*bank) > 0;
}

// Counts over all banks of one kind, for documents whose pages are not split by library tabs.
template <class T>
bool anyBankHasData(const XS_Patches<T>& banks)
{
    return inUseCount(banks) > 0;
}

} // namespace

// ---- Construction -----------------------------------------------------------------------

XView::XView() : DocumentWindow(nullptr), MidiDeviceClient(appDevice())
{
    setUndoLimit(16);
    // The main area's background is painted first, under every other widget.
    m_mainArea = new MetalWidget(*this);

    // The colour is worked out each time the tabs ask for it, so it follows a change of the colour
    // settings. While waveList is null, listBackground() falls back to the control colour.
    auto tabBase = [this] {
        const ColorSettings& cs = colorSettings();
        return cs.focusBorderColor(cs.borderColor(listBackground()));
    };
    libraryTabs = new ui::TabCtrl(ui::TabCtrl::Bottom, *this);
    libraryTabs->setOffset(2);
    libraryTabs->setHeightAddition(2);
    libraryTabs->setDrawBackground(false);
    libraryTabs->setBaseColor(tabBase);
    connect(libraryTabs->tabSelected, [this] { onLibraryTab(); });
    connect(libraryTabs->tabRenamed, [this](int index, const std::string& text) {
        // Tab i names bank i + 1, whose stored name is library name i - 1.
        X7_Document* doc = xdoc();
        if (!doc || index < 1)
            return;
        if (doc->libraryNames.size() < size_t(index))
            doc->libraryNames.resize(size_t(index));
        doc->libraryNames[size_t(index - 1)] = text;
        // The text is read back through the document instead of being taken from what was typed,
        // so the tab shows the same form as after a full refresh. For tab 3 that is bank 4, stored
        // at libraryNames[2].
        libraryTabs->setTabText(index, doc->printRealBankName(index + 1));
        setDocumentModified(true);
        undoCheck();
    });

    libraryGap = new ui::Widget(*this, std::string());
    libraryGap->setTabStop(false);

    pageTabs = new ui::TabCtrl(ui::TabCtrl::Bottom, *this);
    pageTabs->setOffset(2);
    pageTabs->setHeightAddition(2);
    pageTabs->setDrawBackground(false);
    pageTabs->setBaseColor(tabBase);
    connect(pageTabs->tabSelected, [this] { onPageTab(); });

    waveList = new ui::NComposite<WaveListView>(*this, this);
    connect(waveList->native()->selChanged, [this] { onWaveform(); });

    keybankPanel = new Panel(*this, device(), ui::Vertical);
    keybankPanel->setMargins(9, 8, 9, 10);
    keybankPanel->setPadding(6, 2);
    keybankPanel->setControlWidth(53);
    keybankPanel->loadSection("Keybank", Iter(), std::string());
    // A panel change is in the keybank at once and the document is marked
    // modified with it; a burst of changes becomes one refresh and one undo
    // step 500 ms after the last (or sooner, when something needs the step).
    connect(keybankPanel->valueChanged, [this](IMidiCtrl*, int, int) {
        documentTouched();
        setDocumentModified(true);
        // pendingEditChanged() is called for the first change of a burst, when hasPendingEdit()
        // may turn true. Later changes in the burst just push the timer back, so ten knob steps
        // 100 ms apart end in one commit, 500 ms after the tenth.
        const bool first = !m_panelChangePending;
        m_panelChangePending = true;
        changeTimer.restart(std::chrono::milliseconds(500));
        if (first)
            pendingEditChanged();
    });

    waveEditor = new WaveEditor(*this, false);
    connect(waveEditor->contextMenu, [this] { onWaveMenu(); });
    connect(waveEditor->doubleClicked, [this] { onWaveEdit(); });

    keybankList = new ui::NComposite<KeybankListView>(*this, this);
    connect(keybankList->native()->selChanged, [this] { onKeybankSelected(); });

    changeTimer.callback = [this] { whenNotSaving([this] { commitPendingEdit(); }); };

    // Without a preview synthesizer synthCtrl stays null, keyboard() returns null, and the piano
    // code and the layout cell for the control are skipped.
    if (SynthDevice* synth = previewSynth()) {
        synthCtrl = new WaveSynthCtrl(synth, 8.0f, 4.45f, *this);
        if (PianoCtrl* keys = keyboard()) {
            Piano& piano = keys->piano;
            const Color white = Color::fromHtml("#D4D4CE");
            const Color black = Color::fromHtml("#808080");
            piano.setColors(white, black);
            piano.setPressedColors(white.brighter(0.89), black.brighter(1.11));
            // The three data layers are filled by updateKeyboard(): 0 marks keys covered by a
            // keybank of the waveform, 1 keys covered by a selected keybank, 2 the root key of a
            // selected keybank.
            piano.setDataColors(0, Color::fromHtml("#FFFFE0"), Color::fromHtml("#000000"));
            piano.setDataColors(1, Color::fromHtml("#FFD010").setAlpha(192), Color::fromHtml("#B08010").setAlpha(192));
            piano.setDataColors(2, Color::fromHtml("#E01008"), Color::fromHtml("#E01008"));
            connect(keys->keyClicked, [this](int key) { onNoteClicked(key); });
        }
        synth->requestParams();
    }

    arpList = new ui::NComposite<ArpListView>(*this, this);
    curveList = new ui::NComposite<CurveListView>(*this, this);
    perfList = new ui::NComposite<PatchListView>(*this, this);
    liveList = new ui::NComposite<LiveListView>(*this, this);

    // allLists() dereferences all six list widgets, so this has to stay after the last of them is
    // made.
    for (NListView* list : allLists())
        customizeListView(list);

    // The mixer is given the address of a member of waveEditor. It has to be taken out again
    // before the editor is destroyed, which the destructor and onCloseWindow() both do.
    if (MultiAudioSource* mixer = appMixer())
        mixer->addSource(&waveEditor->source);
}

// Everything that could still call into this view is cut first: the shared synthesizer pointer,
// the timer whose callback captures this, the signal connections and the mixer source. The widgets
// are dealt with after that, and who deletes them depends on whether createLayout() ran.
XView::~XView()
{
    if (g_synthView == this)
        g_synthView = nullptr;
    changeTimer.cancel();
    changeTimer.callback = nullptr;
    disconnectAll();
    if (MultiAudioSource* mixer = appMixer())
        mixer->removeSource(&waveEditor->source);
    waveEditor->source.stopVoice();
    if (m_layoutMade) {
        // The settings keep the dividers where the user left them, not
        // where a small window pushed them.
        for (auto [sizer, divider] : {std::pair{m_listSizer, m_listDivider}, std::pair{m_displaySizer, m_displayDivider}})
            if (sizer && divider.wanted >= 0)
                sizer->setPosition(divider.wanted);
        return;
    }
    // Never placed: the window's layout does not own the widgets.
    for (ui::Widget* w : std::initializer_list<ui::Widget*>{m_mainArea, libraryTabs, libraryGap, pageTabs, waveList,
                                                             keybankList, keybankPanel, waveEditor, arpList,
                                                             curveList, perfList, liveList})
        delete w;
    // Null when there was no preview synthesizer; deleting null does nothing.
    delete synthCtrl;
}

// The order is part of the contract: resetView() saves the list states by index and restoreView()
// applies them by the same index. The waveform list has to come before the keybank list, whose
// rows depend on the waveform chosen.
qv::vector<NListView*> XView::allLists() const
{
    return {waveList->native(), keybankList->native(), arpList->native(),
            curveList->native(), perfList->native(),    liveList->native()};
}

Color XView::listBackground() const
{
    const NListView* list = waveList ? waveList->native() : nullptr;
    return list ? list->backgroundColor() : colorSettings().controlColor();
}

PianoCtrl* XView::keyboard() const
{
    return synthCtrl ? synthCtrl->piano : nullptr;
}

void XView::repaintAll() { invalidateRect(clientSize().toLocalRect()); }

// ---- Layout ---------------------------------------------------------------------------------

void XView::createLayout()
{

    // Layout a stacks the library tabs, a gap, the page frame b and the summary line; b stacks the
    // page tabs and the five pages. All five pages sit in b as expanding cells, and onPageTab()
    // shows one and hides the others. The waveform page has its list on the left and, right of a
    // divider, the panel, the wave display over the keybank list, and the synthesizer control.
    auto* a = new ui::VLayout(*this, 1);
    a->setMargins(12, 12, 12, 12);
    a->addRow(libraryTabs);
    a->addItemFixed(libraryGap, 8);
    auto* b = new ui::VLayout(*this);
    b->setMargins(2, 2, 2, 2);
    a->addExpanded(b, 1);
    m_mainLayout = a;
    m_pageFrame = b;

    auto* info = new ui::DrawableCtrl<ui::Widget>(*this, std::string());
    info->setTabStop(false);
    info->setDrawFunction([this, info](ui::Painter& painter, ui::Rect r) {
        const ColorSettings& cs = colorSettings();
        painter.setColor(cs.borderColor(listBackground()));
        ui::DrawTopLine(painter, r);
        painter.setColor(cs.buttonTextColor());
        if (Application* app = Application::instance())
            painter.setFont(app->font());
        // The indent is cut to whole pixels: 6 units at a scale of 1.25 give 7.5, drawn as 7. The
        // tip below repeats the same expression, and the two must stay equal for the tip to appear
        // just when the line is cut short.
        const float shift = float(int(6 * info->scaleUIX()));
        r.x += shift;
        r.width -= shift;
        // A line longer than the window ends in an ellipsis; the tip holds
        // all of it.
        ui::DrawTextOptions options;
        options.overflow = ui::EllipsisEnd;
        painter.drawText(r, FileInfoShown(fileInfo()), ui::TextAlign(1), options);
    });
    info->setTip(std::function<std::string()>([this, info] {
        const Application* app = Application::instance();
        if (!app)
            return std::string();
        const std::string text = FileInfoShown(fileInfo());
        const float room = info->rect().width - float(int(6 * info->scaleUIX()));
        return GetTextWidthF(info->scaleDPI(), app->font(), text) > room ? text : std::string();
    }));
    a->addRow(info);
    infoLine = info;

    b->addRow(pageTabs);
    b->addSpacer(*this, 2);
    wavePage = new ui::HLayout(*this, 12);
    arpPage = new ui::HLayout(*this, 12);
    curvePage = new ui::HLayout(*this, 12);
    perfPage = new ui::HLayout(*this, 12);
    livePage = new ui::HLayout(*this, 12);
    for (ui::HLayout* page : {wavePage, arpPage, curvePage, perfPage, livePage}) {
        page->setMargins(12, 12, 12, 12);
        b->addExpanded(page, 1);
    }

    wavePage->addExpanded(waveList, 1);
    // The handle width of 12 units appears again as a literal in minimumClientSize() and
    // fitDividers(). Change it in all three places together, or the room worked out for the
    // columns will be off.
    m_listSizer = wavePage->addSizer(*this, "Sizer0", 355, 12);
    auto* d = new ui::VLayout(*this, 12);
    wavePage->addExpanded(d, 1);
    d->addCell(keybankPanel);
    auto* e = new ui::VLayout(*this);
    d->addExpanded(e, 1);
    if (synthCtrl)
        d->addCell(synthCtrl);
    e->addExpanded(waveEditor, 1);
    m_displaySizer = e->addSizer(*this, "Sizer1", 135, 12);
    e->addExpanded(keybankList, 1);
    m_rightColumn = d;
    m_displayColumn = e;

    arpPage->addExpanded(arpList, 1);
    curvePage->addExpanded(curveList, 1);
    perfPage->addExpanded(perfList, 1);
    livePage->addExpanded(liveList, 1);

    // The main area takes layout A before it is placed: placing adopts it.
    MetalWidget* main = m_mainArea;
    main->setWidgetLayout(a);
    main->colorFunction = [] { return SeparatorColor(16); };
    auto* root = new ui::VLayout(*this);
    if (toolBar)
        root->addRow(toolBar);
    root->addSeparator(*this);
    root->addExpanded(main, 1);
    root->addSeparator(*this);
    if (statusBar)
        root->addRow(statusBar);
    setWindowLayout(root);
    // Until this is set, resizing, rescaling, divider fitting and page switching return early,
    // because the layouts they measure do not exist. It also tells the destructor that the
    // window's layout owns the widgets. The two calls below need it, so it comes before them.
    m_layoutMade = true;
    applyMinimumSize();
    onPageTab();
}

// In pixels, cut to a whole number: 60 at a scale of 1.5. minimumClientSize() and fitDividers()
// share this value, so the smallest window still has the room that the divider limits ask for.
int XView::leastDisplayHeight() const { return static_cast<int>(40 * waveEditor->scaleUIX()); }

int XView::leastKeybankListHeight() const
{
    // The header, five rows and a scroll bar under them, with half a row
    // for the frame and the header's own padding.
    const NListView* list = keybankList->native();
    // A header that reports no height is counted as one row. With a header of 24, rows of 20 and a
    // scroll bar of 16 pixels the result is 24 + 100 + 10 + 16 = 150.
    const int header = list->native()->headerHeight();
    const int row = list->modelRowHeight();
    return (header > 0 ? header : row) + 5 * row + row / 2 + list->native()->scrollerWidth();
}

ui::Size XView::minimumClientSize() const
{
    // An empty size stands for "not known yet" until the layout exists.
    const ui::BoxLayout* root = rootLayout();
    if (!m_layoutMade || !root)
        return {};
    // The waveform page at its least: beside a list of 200 units, the right
    // column at its full width; in that column everything at its full
    // height but the wave display and the keybank list, which take their
    // least heights.
    const ui::Margins page = wavePage->pixelMargins();
    const int handleWidth = m_listSizer ? static_cast<int>(12 * m_listSizer->scaleUIX()) : 0;
    const int pageWidth = page.left + static_cast<int>(200 * scaleUIX()) + handleWidth
                          + m_rightColumn->defaultWidth() + page.right;
    // The column's default height already contains the defaults of the display and the keybank
    // list, so these are taken out and the least heights put in. With a column of 700, defaults of
    // 135 and 200 and least heights of 40 and 150, that gives 700 - 135 - 200 + 40 + 150 = 555.
    const int column = m_rightColumn->defaultHeight() - waveEditor->defaultHeight() - keybankList->defaultHeight()
                       + leastDisplayHeight() + leastKeybankListHeight();
    const int pageHeight = page.top + std::max(column, waveList->defaultHeight()) + page.bottom;

    // Around the pages: the tab rows, the summary line, the tool and status
    // bars as the window's layout has them, in place of the page shown (the
    // least size is the same on every page).
    int shownHeight = 0;
    for (const ui::HLayout* p : {wavePage, arpPage, curvePage, perfPage, livePage})
        if (p->isVisible())
            shownHeight = std::max(shownHeight, p->defaultHeight());
    const ui::Margins a = m_mainLayout->pixelMargins(), b = m_pageFrame->pixelMargins();
    // The height swaps the visible page for the waveform page: a root of 800 with a visible page
    // of 500 and a waveform page of 600 gives 900. The width is the larger of the root's own
    // default and the waveform page with the margins of both frames around it.
    ui::Size least{static_cast<float>(std::max(root->defaultWidth(), a.left + b.left + pageWidth + b.right + a.right)),
                   static_cast<float>(root->defaultHeight() - shownHeight + pageHeight)};

    // A screen too small for all of it: the window still fits on it.
    if (const auto& area = GetScreenQueries().workspaceRect) {
        const ui::Rect screen = area(windowId());
        const ui::Rect frame = windowRect();
        const ui::Size client = clientSize();
        // Sizes of zero mean the window or the screen cannot be measured yet; the least size then
        // stays unclipped.
        if (screen.width > 0 && screen.height > 0 && client.width > 0 && client.height > 0) {
            // The limit applies to the client area, so the width of the window frame is taken off
            // the screen first. On a screen 1280 wide, with a frame of 816 around a client of 800,
            // the least width is at most 1264.
            least.width = std::min(least.width, screen.width - std::max(0.0f, frame.width - client.width));
            least.height = std::min(least.height, screen.height - std::max(0.0f, frame.height - client.height));
        }
    }
    return least;
}

void XView::applyMinimumSize()
{
    // onResize() ends here, so an unchanged size returns at once. m_minSize is stored before the
    // window is told, so that if setting the minimum resizes the window on the spot, the nested
    // call finds nothing to do.
    const ui::Size least = minimumClientSize();
    if (least.width == m_minSize.width && least.height == m_minSize.height)
        return;
    m_minSize = least;
    setMinClientSize(least);
}

void XView::fitDividers()
{
    // A hidden waveform page is skipped, since its rectangle may be out of date; onPageTab() calls
    // this again once the page is shown and laid out.
    if (!m_layoutMade || !wavePage->isVisible())
        return;
    bool moved = false;
    // Keeps `after` pixels after the divider and at least `before` before
    // it, in a run `length` pixels long.
    auto fit = [&moved](ui::Sizer* sizer, Divider& divider, float length, int before, int after) {
        if (!sizer || length <= 0)
            return;
        // placed is the position this function set last, and wanted the one the user asked for. A
        // position that differs from placed was moved from outside, by a drag or from the
        // settings, and becomes the new wish. Positions set here to fit a small window do not
        // overwrite it.
        if (sizer->position() != divider.placed)
            divider.wanted = sizer->position();
        // Divider positions are in unscaled units and the lengths in pixels. The least position is
        // rounded up so that it does not fall short once scaled: 51 pixels at 1.25 are 40.8 units,
        // and 40 would give just 50 pixels where 41 gives 51.
        const float s = sizer->scaleUIX();
        // A position that leaves less than the least before the divider (a
        // stored one, or the handle dragged that far) gives way to it, and
        // is stored so; the room left after it never takes the least away.
        const int least = static_cast<int>(std::ceil(static_cast<float>(before) / s));
        divider.wanted = std::max(divider.wanted, least);
        // Example at scale 1 with a length of 1000, 200 before and 600 after: the room is 1000 -
        // 12 - 600 = 388, so a wanted 500 is placed at 388. wanted stays 500, and when the length
        // grows to 1200 the room is 588 and the divider returns to 500.
        const int room = static_cast<int>(length) - static_cast<int>(12 * s) - after;
        int units = divider.wanted;
        if (static_cast<int>(static_cast<float>(units) * s) > room)
            units = std::min(units, std::max(least, static_cast<int>(static_cast<float>(room) / s)));
        if (units != sizer->position()) {
            sizer->setPosition(units);
            moved = true;
        }
        divider.placed = units;
    };
    const ui::Margins page = wavePage->pixelMargins();
    fit(m_listSizer, m_listDivider, wavePage->rect().width - page.left - page.right, static_cast<int>(200 * scaleUIX()),
        m_rightColumn->defaultWidth());
    // The list divider is settled and the page laid out again before the display divider is
    // fitted, since the second fit reads the rectangle of a column inside that page.
    if (moved)
        wavePage->reposition();
    fit(m_displaySizer, m_displayDivider, m_displayColumn->rect().height, leastDisplayHeight(), leastKeybankListHeight());
    // moved is not cleared in between, so the column is laid out again after either divider has
    // moved.
    if (moved) {
        m_displayColumn->reposition();
        repaintAll();
    }
}

void XView::onRescale()
{
    if (!m_layoutMade)
        return;
    // The widgets take the new scale and are laid out after this: measure
    // then.
    std::weak_ptr<void> alive = liveness();
    // The window may be destroyed before the posted work runs, so the weak pointer is tested
    // before this is used.
    CoreApp::post([this, alive] {
        if (alive.expired())
            return;
        applyMinimumSize();
        fitDividers();
    });
}

void XView::onResize(ui::Size size)
{
    DocumentWindow::onResize(size);
    if (!m_layoutMade)
        return;
    fitDividers();
    applyMinimumSize();
}

// True from the first panel change until commitPendingEdit() clears it, and also while a field of
// the keybank panel is being typed in.
bool XView::hasPendingEdit() const { return m_panelChangePending || m_panelTyping; }

void XView::onTypingChanged(ui::Widget& field, bool typing)
{
    // Typing in a widget that is not a control of the keybank panel is ignored, and a repeated
    // report of the same state does not notify again.
    const auto* control = dynamic_cast<const IMidiCtrl*>(&field);
    if (!control || !keybankPanel || control->panel() != keybankPanel || typing == m_panelTyping)
        return;
    m_panelTyping = typing;
    pendingEditChanged();
}

void XView::commitPendingEdit()
{
    if (!m_panelChangePending)
        return;
    // The changed values are already in the keybank; what follows is the deferred part. The flag
    // is cleared before the refresh, so a commit asked for in the course of it returns at once.
    // undoCheck() comes last, after the document has been marked modified.
    changeTimer.cancel();
    m_panelChangePending = false;
    onKeybankSelected();
    updateView(false);
    loadSynthWaves();
    setDocumentModified(true);
    undoCheck();
}

// For edits made in a list, which are committed at once without the timer. Pass false when the
// views do not need refreshing; the modified mark and the undo check follow in both cases.
void XView::listEdited(bool refreshView)
{
    if (refreshView)
        updateView(false);
    setDocumentModified(true);
    undoCheck();
}

// ---- Overrides --------------------------------------------------------------------------------

int XView::colorSettingsId() const { return 0; }

bool XView::onCloseWindow()
{
    // A running export refuses the close before the base class is asked.
    if (m_exportsRunning > 0)
        return false;
    if (!DocumentWindow::onCloseWindow())
        return false;
    if (MultiAudioSource* mixer = appMixer())
        mixer->removeSource(&waveEditor->source);
    waveEditor->source.stopVoice();
    // The synthesizer is stopped before its samples are taken away. g_synthView is cleared
    // whichever view it named, because the samples are gone for all of them; another window then
    // finds that it is not the holder and loads its own again.
    if (auto* synth = dynamic_cast<WaveSynth*>(previewSynth())) {
        synth->stopSynth();
        synth->replaceSamples(SynthSamplesOwner(), false);
        g_synthView = nullptr;
    }
    return true;
}

// The synthesizer is shared between windows, so the one that becomes active puts its own samples
// back. If they are still there, loadSynthWaves() returns without interrupting the sound.
void XView::onActivateWindow() { loadSynthWaves(); }

void XView::onKeyDown(const KeyEvent& e)
{
    const KeyboardState keys;
    if (keys.alt()) {
        // Alt+1 .. Alt+5 choose the pages by position. Other Alt keys (the
        // menus' mnemonics) stay unhandled, so they reach the menu bar.
        const int page = e.key - 49;
        // The number counts the tabs present, not the page ids: in a document without arpeggios,
        // Alt+2 (key 50, position 1) opens Curves. A position past the last tab is left unhandled.
        if (page >= 0 && page < pageTabs->count()) {
            pageTabs->selectTab(page);
            e.handled = true;
        }
        return;
    }
    DocumentWindow::onKeyDown(e);
}

X7_Document* XView::createDocument(int fileType)
{
    auto* doc = new X7_Document();
    doc->newDocument(fileType);
    return doc;
}

X7_Document* XView::xdoc() { return dynamic_cast<X7_Document*>(document()); }

void XView::updateView(bool full)
{
    documentTouched();
    X7_Document* doc = xdoc();
    if (!doc)
        return;
    if (full) {
        pageTabs->clear();
        const std::pair<bool, const char*> pages[] = {{doc->hasWaveChunk(), "Waveforms"},
                                                      {doc->hasArpChunk(), "Arpeggios"},
                                                      {doc->hasCurveChunk(), "Curves"},
                                                      {doc->hasPerfChunk(), "Performances"},
                                                      {doc->hasLiveSetChunk(), "Live Sets"}};
        // The index becomes the tab's id, which onPageTab() and isPageOccupied() compare with the
        // PageId values. The order of the array above therefore has to follow that enumeration,
        // even where a page gets no tab.
        for (int id = 0; id < 5; ++id)
            if (pages[id].first)
                pageTabs->addTab(pages[id].second, id);
        pageTabs->selectTab(0);

        const bool libraries = doc->isBackup();
        libraryTabs->setVisible(libraries);
        libraryGap->setVisible(libraries);
        // A backup gets nine tabs, for banks 1 to 9, and its lists receive their banks in
        // onLibraryTab(). Other documents show bank 1, which is looked up here and not created.
        if (libraries) {
            libraryTabs->clear();
            for (int b = 1; b <= 9; ++b)
                libraryTabs->addTab(doc->printRealBankName(b), b - 1);
            libraryTabs->selectTab(0);
        } else {
            perfList->native()->setBank(doc->perfs.findBank(1));
            waveList->native()->setBank(doc->waves.findBank(1));
            arpList->native()->setBank(doc->arps.findBank(1));
            curveList->native()->setBank(doc->curves.findBank(1));
            liveList->native()->setBank(doc->lives.findBank(1));
        }
        updateLayout();
    }
    // Dependencies are recalculated before the lists refresh, so that whatever a list shows from
    // them is current.
    doc->calcDepends();
    for (NListView* list : allLists())
        list->updateContents(false, false);
    repaintAll();
}

void XView::resetView()
{
    // Nothing may point into the document that is about to go.
    documentTouched();
    bindKeybank(nullptr);
    waveEditor->setNoWave();
    if (!xdoc())
        return;
    // The state is recorded while the lists still have their banks; the setBank(nullptr) calls
    // below change the rows and selections they would report. The page is kept by id, since its
    // position can differ once the tabs are rebuilt.
    m_viewState = {};
    m_viewState.libraryTab = libraryTabs->selectedTab();
    if (const int page = pageTabs->selectedTab(); page >= 0)
        m_viewState.pageId = pageTabs->tab(page).id;
    for (const NListView* list : allLists())
        m_viewState.lists.push_back({list->curSel(), list->selectedRows(), list->isFocused()});
    waveList->native()->setBank(nullptr);
    arpList->native()->setBank(nullptr);
    curveList->native()->setBank(nullptr);
    perfList->native()->setBank(nullptr);
    liveList->native()->setBank(nullptr);
    keybankList->native()->setWaveform(nullptr);
}

void XView::restoreView()
{
    if (!xdoc())
        return;
    // Taking the state out leaves m_viewState at its defaults, so the saved rows are not applied a
    // second time to a later document.
    const ViewState state = std::exchange(m_viewState, {});
    if (libraryTabs->isVisible() && state.libraryTab >= 0)
        libraryTabs->selectTab(state.libraryTab);
    pageTabs->selectTabId(state.pageId);
    // The waveform's row first: it gives the keybank list its rows.
    const qv::vector<NListView*> lists = allLists();
    NListView* focus = nullptr;
    for (size_t i = 0; i < lists.size() && i < state.lists.size(); ++i) {
        NListView* list = lists[i];
        const ListState& was = state.lists[i];
        const int rows = list->rows();
        // Rows that no longer exist are dropped. With 10 rows now and rows 3, 5 and 12 selected
        // before, 12 being current, extra becomes 3 and 5; the current row is out of range, so 5
        // becomes current and 3 stays selected beside it.
        qv::vector<int> extra;
        for (int row : was.selected)
            if (row != was.current && row >= 0 && row < rows)
                extra.push_back(row);
        if (was.current >= 0 && was.current < rows)
            list->setCurSel(was.current, extra);
        else if (!extra.empty())
            list->setCurSel(extra.back(), qv::vector<int>(extra.begin(), extra.end() - 1));
        // The selection signal is delivered now, not later, so onWaveform() has filled the keybank
        // list before the next turn of the loop asks it for its number of rows.
        list->flushSelectionChanged();
        if (was.focused)
            focus = list;
    }
    if (focus && focus->isVisible())
        focus->setFocused();
}

void XView::onDocumentChanged()
{
    documentTouched();
    X7_Document* doc = xdoc();
    if (doc && doc->isBackup()) {
        // A library that has become empty loses its name, so the old name does not return if the
        // library is filled again. Names start at bank 2: bank 4 has index 2. The size test
        // matters because libraryNames grows just as far as the names that were set.
        for (int b = 2; b <= 9; ++b)
            if (!doc->isBankOccupied(b) && size_t(b - 2) < doc->libraryNames.size())
                doc->libraryNames[size_t(b - 2)].clear();
        for (int i = 0; i < libraryTabs->count(); ++i) {
            // The first tab counts as occupied in any case. An occupied tab gets an empty
            // function, which removes a shade set earlier.
            const bool occupied = i == 0 || doc->isBankOccupied(i + 1);
            libraryTabs->setTabColor(i, occupied ? std::function<Color()>() : shadedTabColor());
            libraryTabs->setTabText(i, doc->printRealBankName(i + 1));
        }
        libraryTabs->invalidate();
    }
    // An edit may have filled or emptied the library shown.
    updateRenameLibrary();
    updatePageTabs();
}

void XView::onLoadingChanged(bool loading)
{
    // A tab chooses (and makes) a bank of the document: there is none yet.
    libraryTabs->setEnabled(!loading);
    repaintAll();
}

void XView::reportProgress(int position, int total)
{
    if (Application* app = Application::instance())
        app->showProgressInTaskBar(position, total);
    if (toolBar)
        toolBar->showProgress(position, total);
}

std::function<Color()> XView::shadedTabColor() const
{
    // Returns a function, not a colour, so the shade follows the colour settings. It captures this
    // and must not outlive the view.
    return [this] { return colorSettings().buttonColor().luminated(0.9); };
}

// ---- Selection flow ---------------------------------------------------------------------------

void XView::updateRenameLibrary()
{
    X7_Document* doc = xdoc();
    const int i = libraryTabs->selectedTab();
    // Tabs 1 to 8 are banks 2 to 9; the first tab has no stored name to edit. renameLibrary()
    // tests the same condition, and isBankNameEditable() does so in bank numbers, so keep the
    // three in step.
    if (ui::Command* rename = command(Cmd::RenameLibrary))
        rename->setEnabled(doc && i >= 1 && i <= 8 && doc->isBankOccupied(i + 1));
}

void XView::onLibraryTab()
{
    X7_Document* doc = xdoc();
    const int i = libraryTabs->selectedTab();
    if (!doc || i < 0)
        return;
    // The banks are created where missing, so an empty library still gives the lists slots to work
    // in. The lists have their banks before the page tabs are coloured and the first item is
    // selected.
    const int b = i + 1;
    perfList->native()->setBank(doc->perfs.createBank(b));
    waveList->native()->setBank(doc->waves.createBank(b));
    arpList->native()->setBank(doc->arps.createBank(b));
    curveList->native()->setBank(doc->curves.createBank(b));
    liveList->native()->setBank(doc->lives.createBank(b));
    updateRenameLibrary();
    repaintAll();
    updatePageTabs();
    selectFirstItem();
}

void XView::onPageTab()
{
    const int selected = pageTabs->selectedTab();
    if (!m_layoutMade || selected < 0)
        return;
    // Pages are matched by tab id, because a document that lacks a chunk has fewer tabs: without
    // arpeggios, Curves is at position 1 but keeps id 2. updateLayout() has to run before
    // fitDividers(), which measures the rectangles it sets.
    const int p = pageTabs->tab(selected).id;
    wavePage->setVisible(p == WavePageId);
    arpPage->setVisible(p == ArpPageId);
    curvePage->setVisible(p == CurvePageId);
    perfPage->setVisible(p == PerfPageId);
    livePage->setVisible(p == LivePageId);
    updateLayout();
    // The window may have been narrowed while another page was shown.
    fitDividers();
    selectFirstItem();
}

void XView::onWaveform()
{
    // The patch reset comes before the new samples are loaded, and is skipped when the option is
    // off or there is no synthesizer.
    if (ctrlReset())
        if (SynthDevice* synth = previewSynth())
            synth->initPatch();
    WaveListView* list = waveList->native();
    const int row = list->curSel();
    if (row >= 0)
        keybankList->native()->setWaveform(list->itemAt(row));
    updateView(false);
    loadSynthWaves();
}

void XView::onKeybankSelected()
{
    WaveListView* list = waveList->native();
    const int w = list->curSel();
    int k = keybankList->native()->curSel();
    X7_Document* doc = xdoc();
    const int n = list->bank() ? list->bank()->bank : 1;
    XS_Wave* wave = selectedWaveform();

    std::string name = "No Waveform";
    const bool hasWave = wave && wave->hasData();
    if (hasWave) {
        name = wave->name();
        qx<char>::simplify(name);
    } else {
        // Without data no keybank row may count. The branch for k of 0 or more below reads
        // wave->data without testing wave, and this line is what makes that valid.
        k = -1;
    }
    // The number is made as wide as the largest row number: a list of 1024 rows gives 4 places,
    // and row 6 is shown as number 7.
    const int digits = static_cast<int>(std::to_string(list->rows()).size());
    const std::string number = qv::itos_width(w + 1, digits);
    std::string title = qv::sprintf("%s:%s %s", X7_Document::BankName(n, doc ? doc->model : std::string()), number,
                                    name);
    XS_Keybank* keybank = nullptr;
    if (k < 0) {
        if (hasWave)
            title += qv::sprintf(" - %s", PrintNounCount("Keybank", int(wave->data.keybanks.size())));
    } else {
        title += qv::sprintf(" - Keybank #%d", k + 1);
        if (k < int(wave->data.keybanks.size()))
            keybank = wave->data.keybanks[size_t(k)];
    }
    // A keybank row beyond the waveform's keybanks binds nothing, as no row.
    bindKeybank(keybank);
    waveEditor->setKeybank(keybank);
    keybankPanel->setTitle(title);
    updateKeyboard();
}

void XView::bindKeybank(XS_Keybank* k)
{
    // The controls are given the addresses of the keybank's fields and edit them in place. Call
    // this with null before the keybank is freed, as resetView() does; null detaches all of them.
    m_boundKeybank = k;
    if (!keybankPanel)
        return;
    // Controls are found by title and type within the panel's section. A title that does not match
    // leaves that control without a binding and raises no error, so a renamed title has to be
    // changed here too.
    auto knob = [this](const char* title, void* address) {
        if (auto* c = dynamic_cast<MidiKnob*>(keybankPanel->itemFromTitle(title, int(ItemType::Knob), 0)))
            c->setVariable(address, 1);
    };
    auto range = [this](const char* title, void* low, void* high) {
        if (auto* c = dynamic_cast<MidiRange*>(keybankPanel->itemFromTitle(title, int(ItemType::Range), 0)))
            c->setVariables(low, 1, high, 1);
    };
    auto edit = [this](const char* title, void* address) {
        if (auto* c = dynamic_cast<MidiEdit*>(keybankPanel->itemFromTitle(title, int(ItemType::Edit), 0)))
            c->setVariable(address, 1);
    };
    knob("Level", k ? &k->volume : nullptr);
    knob("Pan", k ? &k->pan : nullptr);
    edit("Root", k ? &k->note_center : nullptr);
    range("Key Range", k ? &k->note_lo : nullptr, k ? &k->note_hi : nullptr);
    range("Velocity Range", k ? &k->velo_lo : nullptr, k ? &k->velo_hi : nullptr);
    knob("Coarse", k ? &k->xk_coarse : nullptr);
    knob("Fine", k ? &k->xk_fine : nullptr);
    edit("Mode", k ? &k->play_mode : nullptr);
}

void XView::onWaveMenu()
{
    if (Application* app = Application::instance())
        app->postCommand(*this, Cmd::KeybankContextMenu);
}

void XView::onWaveEdit() { keybankList->native()->keybankEdit(); }

void XView::onNoteClicked(int key)
{
    // A click without Ctrl selects nothing here; with Ctrl it selects keybanks by the key clicked.
    if (KeyboardState().ctrl())
        keybankList->native()->selectKeybanks(key);
}

void XView::onKeybankChanged()
{
    onKeybankSelected();
    updateView(false);
    loadSynthWaves();
}

void XView::loadSynthWaves()
{
    auto* synth = dynamic_cast<WaveSynth*>(previewSynth());
    if (!synth)
        return;
    // The revision is compared as well as the pointer, because an edit changes the waveform in
    // place and leaves the pointer the same.
    XS_Wave* wave = selectedWaveform();
    // Nothing changed since this view gave the synthesizer its samples (a
    // focus-in, the same waveform chosen again): they stay, and it plays on.
    if (g_synthView == this && wave == m_synthWave && m_revision == m_synthRevision)
        return;
    // The synthesizer is stopped while its samples are exchanged and started again when the new
    // set is in. The old samples are taken back, not dropped, so that those of unchanged keybanks
    // can be reused.
    synth->stopSynth();
    SynthSamplesOwner previous = synth->replaceSamples(SynthSamplesOwner(), false);
    // m_synthKeys describes the samples that this view loaded last. If another view has loaded its
    // own since, the keys do not match what was taken back and would lead to wrong reuse.
    if (g_synthView != this)
        m_synthKeys.clear(); // another window's samples
    g_synthView = this;
    m_synthWave = nullptr;
    // Only the keybanks that changed since are decoded again.
    SynthSamplesOwner samples;
    if (wave)
        samples = wave->toSynthSamples(std::move(previous), m_synthKeys);
    else
        m_synthKeys.clear();
    synth->replaceSamples(std::move(samples), false);
    synth->startSynth();
    m_synthWave = wave;
    m_synthRevision = m_revision;
}

void XView::updateKeyboard()
{
    PianoCtrl* keys = keyboard();
    if (!keys)
        return;
    Piano& piano = keys->piano;
    for (int c = 0; c < 3; ++c)
        piano.resetKeyData(c);
    if (XS_Wave* wave = selectedWaveform()) {
        KeybankListView* list = keybankList->native();
        for (size_t i = 0; i < wave->data.keybanks.size(); ++i) {
            const XS_Keybank* k = wave->data.keybanks[i];
            // The keybank list may still show another waveform while the selection is changing.
            // Its selected rows would then mean other keybanks, so they count just when both
            // waveforms agree.
            const bool selected = list->waveform() == wave && list->isRowSelected(int(i));
            // Both ends belong to the range: notes 60 to 72 mark 13 keys. A low note above the
            // high one marks none.
            for (int key = k->note_lo; key <= k->note_hi; ++key) {
                piano.setKeyData(key, 0, 1);
                if (selected)
                    piano.setKeyData(key, 1, 1);
            }
            if (selected)
                piano.setKeyData(k->note_center, 2, 1);
        }
    }
    keys->invalidate();
    if (synthCtrl)
        synthCtrl->invalidate();
}

void XView::updatePageTabs()
{
    for (int i = 0; i < pageTabs->count(); ++i)
        pageTabs->setTabColor(i, isPageOccupied(pageTabs->tab(i).id) ? std::function<Color()>() : shadedTabColor());
    pageTabs->invalidate();
}

bool XView::isPageOccupied(int pageId)
{
    // Ids beyond the five pages are never shaded.
    if (pageId > 4)
        return true;
    X7_Document* doc = xdoc();
    if (!doc)
        return false;
    // In a backup just the library shown decides the shade; in other documents data in any bank
    // counts. findBank() is used so that colouring the tabs does not create banks.
    if (doc->isBackup()) {
        const int tab = libraryTabs->selectedTab();
        if (tab < 0)
            return false;
        const int b = tab + 1;
        switch (pageId) {
        case WavePageId: return bankHasData(doc->waves.findBank(b));
        case ArpPageId: return bankHasData(doc->arps.findBank(b));
        case CurvePageId: return bankHasData(doc->curves.findBank(b));
        case PerfPageId: return bankHasData(doc->perfs.findBank(b));
        default: return bankHasData(doc->lives.findBank(b));
        }
    }
    switch (pageId) {
    case WavePageId: return anyBankHasData(doc->waves);
    case ArpPageId: return anyBankHasData(doc->arps);
    case CurvePageId: return anyBankHasData(doc->curves);
    case PerfPageId: return anyBankHasData(doc->perfs);
    default: return anyBankHasData(doc->lives);
    }
}

void XView::renameLibrary()
{
    X7_Document* doc = xdoc();
    const int tab = libraryTabs->selectedTab();
    if (doc && tab >= 1 && tab <= 8 && doc->isBankOccupied(tab + 1))
        libraryTabs->editSelectedTab(-1);
}

bool XView::isBankNameEditable(int bankNumber)
{
    X7_Document* doc = xdoc();
    return doc && bankNumber >= 2 && bankNumber <= 9 && doc->isBankOccupied(bankNumber);
}

XS_Wave* XView::selectedWaveform()
{
    WaveListView* list = waveList ? waveList->native() : nullptr;
    return list ? list->itemAt(list->curSel()) : nullptr;
}

XS_Keybank* XView::selectedKeybank() { return keybankList ? keybankList->native()->selectedKeybank() : nullptr; }

void XView::keybankTogglePlay()
{
    if (XS_Keybank* k = selectedKeybank())
        waveEditor->togglePlay(k->play_mode == 0, false);
}

void XView::keybankStop() { waveEditor->source.stopVoice(); }

void XView::selectItem(int number, int pageId, NListView* list, int row)
{
    X7_Document* doc = xdoc();
    if (!doc)
        return;
    // The upper 16 bits of the number are the bank: 0x00030005 is bank 3, on tab 2. The row has to
    // be set last, because changing the library or the page selects the first item and would undo
    // it.
    if (doc->isBackup())
        libraryTabs->selectTab((number >> 16) - 1);
    pageTabs->selectTabId(pageId);
    list->setCurSel(row, {});
    list->setFocused();
}

void XView::showPage(PageId page)
{
    if (pageTabs)
        pageTabs->selectTabId(page);
}

void XView::selectWaveform(XS_Wave* wave)
{
    // Waveform numbers count from 1 within the bank, so 0x00030005 is row 4. Arpeggios, curves and
    // live sets count from 0, and the same number would be row 5.
    if (wave)
        selectItem(wave->contentNumber(), WavePageId, waveList->native(), (wave->contentNumber() & 0xFFFF) - 1);
}

void XView::selectArp(XS_Arp* arp)
{
    if (arp)
        selectItem(arp->contentNumber(), ArpPageId, arpList->native(), arp->contentNumber() & 0xFFFF);
}

void XView::selectCurve(XS_Curve* curve)
{
    if (curve)
        selectItem(curve->contentNumber(), CurvePageId, curveList->native(), curve->contentNumber() & 0xFFFF);
}

void XView::selectLive(XS_Live* live)
{
    if (live)
        selectItem(live->contentNumber(), LivePageId, liveList->native(), live->contentNumber() & 0xFFFF);
}

void XView::selectPerf(XS_Perf* perf)
{
    X7_Document* doc = xdoc();
    if (!perf || !doc)
        return;
    // The bank and slot of a performance depend on the model, so XS_Perf works them out instead of
    // the 16-bit split used for the other kinds. The row is again set after the tabs.
    const int bank = XS_Perf::BankNumberOf(perf->contentNumber(), doc->model);
    const int row = XS_Perf::SlotPositionOf(perf->contentNumber(), doc->model);
    if (doc->isBackup())
        libraryTabs->selectTab(bank - 1);
    pageTabs->selectTabId(PerfPageId);
    perfList->native()->setCurSel(row, {});
    perfList->native()->setFocused();
}

void XView::selectPerfs(const qv::vector<XS_Perf*>& perfs)
{
    X7_Document* doc = xdoc();
    if (perfs.empty() || !doc)
        return;
    // No library tab is chosen here, so the rows refer to the bank the list is showing, and the
    // performances passed should belong to it. The first becomes the current row and the others
    // are selected with it.
    pageTabs->selectTabId(PerfPageId);
    qv::vector<int> rows;
    for (size_t i = 1; i < perfs.size(); ++i)
        rows.push_back(XS_Perf::SlotPositionOf(perfs[i]->contentNumber(), doc->model));
    perfList->native()->setCurSel(XS_Perf::SlotPositionOf(perfs.front()->contentNumber(), doc->model), rows);
    perfList->native()->setFocused();
}

void XView::customizeListView(NListView* list)
{
    if (!list)
        return;
    // The colours are functions, so they follow the list's colour settings. Each captures the list
    // it is set on, so the pointer does not outlast its use.
    list->setBackgroundColor([list] { return list->colorSettings().metalColor(); });
    list->setAccentColor([list] { return list->colorSettings().metalColor().brighter(0.5); });
    list->setSelectionColor([list] { return list->colorSettings().metalColor().brighter(0.87); });
}
