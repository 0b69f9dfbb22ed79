#include "app/XView.h"

#include "app/ArpListView.h"
#include "app/CurveListView.h"
#include "app/KeybankListView.h"
#include "app/LiveListView.h"
#include "app/PatchListView.h"
#include "app/WaveEditor.h"
#include "app/WaveListView.h"
#include "midi/MidiApp.h"
#include "ui/NComposite.h"

namespace {
MidiDevice* appDevice()
{
    MidiApp* app = theMidiApp();
    return app ? app->device() : nullptr;
}
} // namespace

XView::XView() : DocumentWindow(nullptr), MidiDeviceClient(appDevice())
{
    setUndoLimit(16);
}

XView::~XView() { changeTimer.cancel(); }

void XView::createLayout() {}

int XView::colorSettingsId() const { return 0; }

bool XView::onCloseWindow() { return DocumentWindow::onCloseWindow(); }

void XView::onActivateWindow() { loadSynthWaves(); }

void XView::onKeyDown(const KeyEvent& e) { DocumentWindow::onKeyDown(e); }

X7_Document* XView::createDocument(int fileType)
{
    auto* doc = new X7_Document();
    doc->newDocument(fileType);
    return doc;
}

X7_Document* XView::xdoc() { return static_cast<X7_Document*>(document()); }

void XView::updateView(bool) {}
void XView::resetView() {}
void XView::onDocumentChanged() {}
void XView::reportProgress(int, int) {}
void XView::onLibraryTab() {}
void XView::onPageTab() {}
void XView::onWaveform() {}
void XView::onKeybankSelected() {}
void XView::onWaveMenu() {}
void XView::onWaveEdit() {}
void XView::onNoteClicked(int) {}
void XView::onKeybankChanged() {}
void XView::loadSynthWaves() {}
void XView::updateKeyboard() {}
void XView::updatePageTabs() {}
bool XView::isPageOccupied(int) { return true; }
void XView::renameLibrary() {}
bool XView::isBankNameEditable(int) { return false; }

XS_Wave* XView::selectedWaveform()
{
    return waveList ? waveList->native()->itemAt(waveList->native()->curSel()) : nullptr;
}

XS_Keybank* XView::selectedKeybank() { return keybankList ? keybankList->native()->selectedKeybank() : nullptr; }

void XView::keybankTogglePlay() {}
void XView::keybankStop() {}
void XView::selectWaveform(XS_Wave*) {}
void XView::selectArp(XS_Arp*) {}
void XView::selectCurve(XS_Curve*) {}
void XView::selectPerf(XS_Perf*) {}
void XView::selectLive(XS_Live*) {}
void XView::selectPerfs(const qv::vector<XS_Perf*>&) {}
void XView::customizeListView(NListView*) {}
void XView::exportFileWaveforms() {}
XView::ExportResult XView::exportFileBankWaveKeybanks(const std::string&) { return {0, {}}; }
XView::ExportResult XView::exportBankWaveKeybanks(ProgressDlg&, const std::string&, XS_Bank<XS_Wave>*, const IndexList&)
{
    return {0, {}};
}
XView::ExportResult XView::exportWaveKeybanks(const std::string&, XS_Wave*, const IndexList&) { return {0, {}}; }
void XView::bindKeybank(XS_Keybank*) {}
void XView::selectItem(int, int, NListView*, int) {}
NListView* XView::pageList(int) const { return nullptr; }
