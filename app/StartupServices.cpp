#include "app/StartupServices.h"

#include "app/HttpRequest.h"
#include "app/Network.h"
#include "app/QMain.h"
#include "app/Resources.h"
#include "core/Document.h"
#include "core/MessageBoxes.h"
#include "core/ResourceBuffer.h"
#include "core/Startup.h"
#include "core/UndoList.h"
#include "editor/ControlServices.h"
#include "dsp/simd_hwy.h"
#include "instrument/X7_DeviceNames.h"
#include "instrument/X7_Document.h"
#include "instrument/X7_Import.h"
#include "instrument/XS_Names.h"
#include "instrument/Yamaha_XS.h"
#include "librarian/Library.h"
#include "librarian/MidiSetupDlg.h"
#include "librarian/ParamSearchDlg.h"
#include "midi/MidiApp.h"
#include "midi/DeviceBank.h"
#include "midi/MidiDevice.h"
#include "midi/zodover/DawExport.h"
#include "librarian/ZodoverLibrary.h"
#include "midi/MidiInit.h"
#include "platform/AppShell.h"
#include "platform/AppearanceServices.h"
#include "platform/CairoPainter.h"
#include "platform/DragDrop.h"
#include "platform/FileDialogs.h"
#include "platform/Fonts.h"
#include "platform/NativeMenu.h"
#include "platform/ResourcePath.h"
#include "platform/Screens.h"
#include "platform/RsvgDocument.h"
#include "platform/SplashScreen.h"
#include "platform/SystemServices.h"
#include "ui/Application.h"
#include "ui/ImageCache.h"
#include "ui/ColorSettings.h"
#include "ui/FilePrompts.h"
#include "ui/ItemPrompts.h"
#include "ui/Font.h"
#include "ui/MessageBox.h"
#include "ui/ProgressDlg.h"
#include "ui/ThemeList.h"
#include "ui/WaitCursor.h"
#include "ui/Widget.h"

#include <atomic>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace {

// Both run on the GUI thread and do not nest.
void showBusyCursor(std::optional<WaitCursor>& cursor, bool show)
{
    cursor.reset();
    if (show)
        cursor.emplace(true);
}

// A MIDI job's progress reports go to the progress dialog of its run.
class DialogMidiProgress : public MidiProgress
{
public:
    void step(const std::string& text) override { dialog->step(text); }
    void message(const std::string& text) override { dialog->message(text); }
    bool wasCanceled() override { return dialog->wasCanceled(); }
    void complete(const std::string& text) override { dialog->complete(text); }
    ProgressDlg* dialog = nullptr;
};

void runMidiProgress(const std::string& title, int steps, std::function<void(MidiProgress&)> work,
                     std::function<void(MidiProgress&)> done, const std::string& failText)
{
    auto progress = std::make_shared<DialogMidiProgress>();
    RunProgress(
        title, steps,
        [progress, work = std::move(work)](ProgressDlg& dialog) {
            progress->dialog = &dialog;
            work(*progress);
        },
        [progress, done = std::move(done)](ProgressDlg& dialog) {
            progress->dialog = &dialog;
            if (done)
                done(*progress);
        },
        failText);
}

std::string midiPromptFileOpen(std::string_view title, std::string_view filter, std::string_view extension)
{
    return PromptFileOpen(std::string(filter), title, std::string(extension));
}

std::string dawPromptFileSave(const std::string& filter, std::string_view title, const std::string& fileName,
                              const std::string& dialogId, WindowId__* parent)
{
    return PromptFileSave(filter, title, fileName, dialogId, parent);
}

// The instrument library imports run on the GUI thread under a progress
// dialog of one step.
void showImportProgress(const std::string& title, bool running)
{
    static std::unique_ptr<ProgressDlg> dialog;
    if (running) {
        dialog = std::make_unique<ProgressDlg>();
        dialog->start(title, 1);
    } else if (dialog) {
        dialog->step();
        dialog->closeProgress();
        dialog.reset();
    }
}

// The device's model choice starts on the first model.
std::string midiPromptItem(std::string_view title, std::string_view label, std::span<const std::string> items)
{
    return PromptItem(title, std::string(label), std::vector<std::string>(items.begin(), items.end()), 0);
}

// The bank choice ticks every bank on first use; it always allows several.
std::vector<int> bankPromptPathItems(std::string_view title, const BankSet::PathItems& items, std::string_view text,
                                     std::string_view key, bool /*multiple*/, bool /*extra*/)
{
    return PromptPathItems({}, items, title, std::string(text), true, std::string(key));
}

ToolkitMessageBoxes& toolkitBoxes()
{
    static ToolkitMessageBoxes boxes;
    return boxes;
}

// Names lost characters to "?": one box for all the names of one operation,
// shown when the GUI thread next runs its tasks.
std::atomic<bool> g_foldNoticePending{false};

void noticeFoldedName()
{
    if (g_foldNoticePending.exchange(true))
        return;
    CoreApp::post([] {
        qv::warning(kFoldedNameNotice, "Name");
        g_foldNoticePending = false;
    });
}

} // namespace

std::string RegisterUiFont()
{
    const Buffer bytes = LoadResourceBuffer(kUiFontFile);
    const std::string family = ui::RegisterFontData(std::span<const unsigned char>(bytes.data(), bytes.size()));
    if (!family.empty())
        ui::Font::setDefaultFace(family);
    return family;
}

void InstallStartupServices()
{
    StartupServices s;
    s.midiInit = MIDI_Init;
    // The resources, then the interface face that text is drawn in.
    s.loadResources = [] {
        res::load_resources();
        RegisterUiFont();
    };
    s.curlInit = curlInit;
    s.simdInit = simdInit;
    s.qmain = qmain;
    s.clearImageCache = ClearImageCache;
    s.curlShutdown = curlShutdown;
    s.midiShutdown = MIDI_Shutdown;
    s.resourcePath = Mac_GetResourcePath;
    SetStartupServices(s);

    // Every message box, the framework's and the toolkit's, is the drawn
    // one; Ctrl+C in a box copies its text to the clipboard.
    SetMessageBoxBackend(ShowMessageDlg);
    SetMessageBoxClipboard([](const std::string& text) { CopyToClipboard(text); });
    qv::SetMessageBoxes(&toolkitBoxes());
    // The open, save and folder prompts show the desktop's panels.
    SetFilePanels({Mac_PromptFileOpen, Mac_PromptFilesOpen, Mac_PromptFileSave, Mac_PromptDir});
    // The engine asks through the toolkit's prompts and progress dialog.
    MidiDevice::promptFileOpen = &midiPromptFileOpen;
    DawExport::promptFileSave = &dawPromptFileSave;
    MidiApp::runProgress = &runMidiProgress;
    MidiDevice::promptItem = &midiPromptItem;
    ImportNamesPrompts::promptItems = &PromptItems;
    BankSet::promptPathItems = &bankPromptPathItems;
    // A device's bank groups are the librarian's.
    librarian::InstallBankPatchGroupFactory();
    librarian::InstallZodoverLibrary();
    // The edit fields' search opens the librarian's parameter search dialog.
    librarian::InstallParamSearch();
    // The MIDI set-up command runs the librarian's set-up dialog.
    librarian::InstallMidiSetup();
    // The instrument's library imports show the progress dialog.
    g_importProgress = &showImportProgress;
    // A name that lost characters says so.
    XS_SetFoldNotice(&noticeFoldedName);

    // Document errors reach the user through the toolkit's message box.
    Document::errorBox = [](std::string_view message, std::string_view title) { error(message, title, nullptr); };
    // Undo and redo show the busy cursor while they reload the document, the
    // MIDI device while it checks that the instrument still answers.
    UndoList::busyCursor = [](bool show) {
        static std::optional<WaitCursor> cursor;
        showBusyCursor(cursor, show);
    };
    MidiDevice::busyCursor = [](bool show) {
        static std::optional<WaitCursor> cursor;
        showBusyCursor(cursor, show);
    };

    // Painting, text, images and menus of the toolkit go to cairo, Pango,
    // gdk-pixbuf and GTK.
    ui::InstallPainterBackends();
    ui::InstallMenuBackend();

    // Instrument files warn through the framework's message boxes.
    X7_Document::warningBox = [](std::string_view message, std::string_view title) { qv::warning(message, title); };
    motif_xs::X0V_Document::warningBox = [](std::string_view message, std::string_view title) {
        qv::warning(message, title);
    };
    // The Yamaha instrument files are imported ahead of the sampler formats.
    InstallYamahaImporters();
    // SVG icons and pictures are parsed and rendered by librsvg.
    ui::InstallSVGBackend();
    // The system colour set follows the desktop's selection colour; the font
    // schemes use the interface face (the bundled one once registered).
    SetAccentColorSource(AccentColor);
    ui::SetDefaultFontFaceSource(DefaultFontFace);

    // The editor's MIDI controls: the toolkit drags of panel captions.
    ControlServices controls;
    controls.startDrag = [](ui::Widget* source, ui::Size size, const std::vector<ControlServices::PaintFn>& items,
                            Color background) {
        DragSession session(ui::AnyWidget(source), size);
        for (const ControlServices::PaintFn& paint : items)
            session.addItem(paint, background);
        const ui::Point at = GetMousePos();
        session.doDrag(at, source->fromScreen(at));
    };
    SetControlServices(std::move(controls));
    // The application runs on the GTK shell: windows, the event loop, the
    // splash window, and the native controls in the application font.
    InstallPlatformBackends();
    Application::setSplashMaker(
        [](const std::string& image) -> std::unique_ptr<ui::Window> { return std::make_unique<SplashScreen>(image); });
    Application::setDefaultFontHook(Mac_ChangeDefaultFont);
    // The About box's check for a newer version.
    Application::setVersionRequest(RequestVersion);
}
