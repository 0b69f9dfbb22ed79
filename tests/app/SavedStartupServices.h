/*
 * Captures every hook, backend and prompt listed below while its member initialisers run, and
 * writes the captured values back through restore(). Some slots are plain static or global
 * variables and are copied. Others can be read only through a setter that hands back the old
 * value, so capturing them empties them for a moment. The constructor therefore calls restore()
 * once at its end, and the destructor calls it again after the test. Create the object before the
 * first InstallStartupServices() call, because it can only put back what it found.
 */
#pragma once
// Everything InstallStartupServices installs, as a test found it, put back
// when the object goes: a test that installs the program's services keeps
// no hook, backend or prompt behind for the tests after it.
#include "core/Document.h"
#include "core/MessageBoxes.h"
#include "core/Startup.h"
#include "core/UndoList.h"
#include "audio/InstrumentFile.h"
#include "editor/ControlServices.h"
#include "editor/ParamSearch.h"
#include "instrument/X7_DeviceNames.h"
#include "instrument/X7_Document.h"
#include "instrument/Yamaha_XS.h"
#include "librarian/ZodoverLibrary.h"
#include "midi/DeviceBank.h"
#include "midi/MidiApp.h"
#include "midi/MidiDevice.h"
#include "midi/zodover/DawExport.h"
#include "midi/zodover/Zodover.h"
#include "platform/DragDrop.h"
#include "tests/ui/SavedBackends.h"
#include "ui/Application.h"
#include "ui/ColorSettings.h"
#include "ui/FilePrompts.h"
#include "ui/FontDlg.h"
#include "ui/Image.h"
#include "ui/Menu.h"
#include "ui/MessageBox.h"
#include "ui/Painter.h"
#include "ui/SVG_Document.h"
#include "ui/TextMeasure.h"
#include "ui/ThemeList.h"

#include <functional>
#include <string>

namespace apptest {

// A further hook needs three entries here: a member, an initialiser that captures it and a line in
// restore(). Leaving out the last one for a slot read through its setter would leave that slot
// empty from construction on.
class SavedStartupServices
{
public:
    // Members are initialised in the order of their declaration, whatever the order of this list,
    // so keep the two in step. An initialiser of the form SetX({}) swaps in an empty value and
    // keeps the one it replaced; the others copy a variable or, for the importers, a list.
    SavedStartupServices()
        : services(GetStartupServices()), boxes(SetMessageBoxBackend({})),
          boxClipboard(SetMessageBoxClipboard({})), coreBoxes(qv::SetMessageBoxes(nullptr)),
          panels(SetFilePanels({})), promptFileOpen(MidiDevice::promptFileOpen),
          dawPromptFileSave(DawExport::promptFileSave), runProgress(MidiApp::runProgress),
          promptItem(MidiDevice::promptItem), promptItems(ImportNamesPrompts::promptItems),
          promptPathItems(BankSet::promptPathItems), bankGroups(MidiDevice::bankPatchGroupFactory),
          zodoverLibraries(Zodover::libraryMaker), zodoverGroups(Zodover::groupMaker),
          paramSearch(SetParamSearchOpener({})), midiSetup(MidiApp::midiSetupHook), importProgress(g_importProgress),
          documentErrors(Document::errorBox), undoCursor(UndoList::busyCursor), deviceCursor(MidiDevice::busyCursor),
          painter(ui::SetPainterBackend({})), text(ui::SetTextMeasureBackend({})), images(ui::SetImageBackend({})),
          dragImages(DragSession::setItemImageMaker({})), menus(ui::SetMenuBackend({})),
          x7Warnings(X7_Document::warningBox), xsWarnings(motif_xs::X0V_Document::warningBox),
          importers(InstrumentFile::Importers()), svg(SVG_Document::setBackend({})),
          accent(SetAccentColorSource({})), fontFace(ui::SetDefaultFontFaceSource({})),
          controls(SetControlServices({})), systemFonts(ui::SetSystemFontsSource({})),
          splash(Application::setSplashMaker({})), defaultFont(Application::setDefaultFontHook({})),
          versionRequest(Application::setVersionRequest({}))
    {
        // Refills the slots that the swapping initialisers have just emptied. Without it a test
        // would start with no painter, menu, image or message box backend, even if it never
        // installed any service.
        restore();
    }
    // The body runs before any member is destroyed, so the saved values are still whole. The
    // platform member is declared first and so goes last, after everything here is back in place.
    ~SavedStartupServices() { restore(); }
    // A copy would restore the same slots a second time at its own end, possibly over values that
    // a later test had set.
    SavedStartupServices(const SavedStartupServices&) = delete;
    SavedStartupServices& operator=(const SavedStartupServices&) = delete;

private:
    // Copies from the members and never moves out of them, since it runs twice in the life of the
    // object: once after capturing and once at the end.
    void restore()
    {
        SetStartupServices(services);
        SetMessageBoxBackend(boxes);
        SetMessageBoxClipboard(boxClipboard);
        qv::SetMessageBoxes(coreBoxes);
        SetFilePanels(panels);
        MidiDevice::promptFileOpen = promptFileOpen;
        DawExport::promptFileSave = dawPromptFileSave;
        MidiApp::runProgress = runProgress;
        MidiDevice::promptItem = promptItem;
        ImportNamesPrompts::promptItems = promptItems;
        BankSet::promptPathItems = promptPathItems;
        MidiDevice::bankPatchGroupFactory = bankGroups;
        Zodover::libraryMaker = zodoverLibraries;
        Zodover::groupMaker = zodoverGroups;
        SetParamSearchOpener(paramSearch);
        MidiApp::midiSetupHook = midiSetup;
        g_importProgress = importProgress;
        Document::errorBox = documentErrors;
        UndoList::busyCursor = undoCursor;
        MidiDevice::busyCursor = deviceCursor;
        ui::SetPainterBackend(painter);
        ui::SetTextMeasureBackend(text);
        ui::SetImageBackend(images);
        DragSession::setItemImageMaker(dragImages);
        ui::SetMenuBackend(menus);
        X7_Document::warningBox = x7Warnings;
        motif_xs::X0V_Document::warningBox = xsWarnings;
        // The importer list has a separate getter and setter, so unlike the swapped slots it was
        // never emptied while being captured.
        InstrumentFile::SetImporters(importers);
        SVG_Document::setBackend(svg);
        SetAccentColorSource(accent);
        ui::SetDefaultFontFaceSource(fontFace);
        SetControlServices(controls);
        ui::SetSystemFontsSource(systemFonts);
        Application::setSplashMaker(splash);
        Application::setDefaultFontHook(defaultFont);
        Application::setVersionRequest(versionRequest);
    }

    // The platform's windows, controls, input, screens, shell and clipboard.
    uitest::SavedBackends platform;
    StartupServices services;
    MessageBoxShow boxes;
    std::function<void(const std::string&)> boxClipboard;
    // A plain pointer that is only remembered and handed back: the object behind it is not owned
    // here and must outlive this one.
    qv::IMessageBoxes* coreBoxes;
    FilePanels panels;
    // The decltype members take whatever type the hook is declared with, so a changed hook
    // signature needs no edit here.
    decltype(MidiDevice::promptFileOpen) promptFileOpen;
    decltype(DawExport::promptFileSave) dawPromptFileSave;
    decltype(MidiApp::runProgress) runProgress;
    decltype(MidiDevice::promptItem) promptItem;
    decltype(ImportNamesPrompts::promptItems) promptItems;
    decltype(BankSet::promptPathItems) promptPathItems;
    decltype(MidiDevice::bankPatchGroupFactory) bankGroups;
    decltype(Zodover::libraryMaker) zodoverLibraries;
    decltype(Zodover::groupMaker) zodoverGroups;
    ParamSearchOpener paramSearch;
    decltype(MidiApp::midiSetupHook) midiSetup;
    decltype(g_importProgress) importProgress;
    decltype(Document::errorBox) documentErrors;
    decltype(UndoList::busyCursor) undoCursor;
    decltype(MidiDevice::busyCursor) deviceCursor;
    ui::PainterBackend painter;
    ui::TextMeasureBackend text;
    ui::ImageBackend images;
    DragSession::ItemImageMaker dragImages;
    ui::MenuBackend menus;
    decltype(X7_Document::warningBox) x7Warnings;
    decltype(motif_xs::X0V_Document::warningBox) xsWarnings;
    // Held by value, so importers added to the registry during the test do not reach the saved
    // list.
    std::vector<InstrumentFile::ImporterEntry> importers;
    SVG_Document::Backend svg;
    AccentColorSource accent;
    ui::FontFaceSource fontFace;
    ControlServices controls;
    ui::SystemFontsSource systemFonts;
    Application::SplashMaker splash;
    std::function<void(const ui::Font&)> defaultFont;
    std::function<void()> versionRequest;
};

} // namespace apptest
