#include "platform/AppearanceServices.h"

#include "platform/SystemServices.h"
#include "ui/Clipboard.h"
#include "ui/FontDlg.h"

void InstallAppearanceServices()
{
    ui::SetClipboardBackend({[](const std::string& text) { CopyToClipboard(text); }, [] { return PasteFromClipboard(); }});
    ui::SetSystemFontsSource([] {
        const qv::vector<std::string> names = GetSystemFonts();
        return std::vector<std::string>(names.begin(), names.end());
    });
}
