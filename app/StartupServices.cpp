#include "app/StartupServices.h"

#include "app/Network.h"
#include "app/QMain.h"
#include "app/Resources.h"
#include "core/Document.h"
#include "core/MessageBoxes.h"
#include "core/ResourceBuffer.h"
#include "core/Startup.h"
#include "core/UndoList.h"
#include "dsp/simd_hwy.h"
#include "instrument/X7_Document.h"
#include "instrument/X7_Import.h"
#include "instrument/Yamaha_XS.h"
#include "midi/MidiDevice.h"
#include "midi/MidiInit.h"
#include "platform/CairoPainter.h"
#include "platform/Fonts.h"
#include "platform/NativeMenu.h"
#include "platform/ResourcePath.h"
#include "platform/RsvgDocument.h"
#include "platform/SystemServices.h"
#include "ui/ImageCache.h"
#include "ui/ColorSettings.h"
#include "ui/Font.h"
#include "ui/MessageBox.h"
#include "ui/ThemeList.h"
#include "ui/WaitCursor.h"

#include <optional>

namespace {

// Both run on the GUI thread and do not nest.
void showBusyCursor(std::optional<WaitCursor>& cursor, bool show)
{
    cursor.reset();
    if (show)
        cursor.emplace(true);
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
}
