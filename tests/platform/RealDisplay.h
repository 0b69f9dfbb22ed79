#pragma once
// The set-up every real-window test fixture shares: a display (Xvfb when
// none is given) with GTK started, a settings folder of the test's own in
// XDG_CONFIG_HOME, and the platform's painter, text, image and native
// backends installed over the toolkit's. stop() (or the destructor) puts
// the backends and XDG_CONFIG_HOME back as the test found them, so that the
// tests of a one-process binary leave no global state behind.
//
// The fixtures keep their own Application (and anything else) and end it
// before stop().
#include "platform/AppShell.h"
#include "platform/CairoPainter.h"
#include "platform/NativeWindowGtk.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"
#include "tests/support/Xvfb.h"
#include "tests/ui/SavedBackends.h"
#include "ui/Image.h"
#include "ui/Painter.h"
#include "ui/TextMeasure.h"

#include <cstdlib>
#include <optional>
#include <string>

namespace pt {

class RealDisplay
{
public:
    RealDisplay() = default;
    ~RealDisplay() { stop(); }
    RealDisplay(const RealDisplay&) = delete;
    RealDisplay& operator=(const RealDisplay&) = delete;

    // False when there is no display (nothing is changed; the test skips).
    bool start()
    {
        if (m_saved)
            return true;
        // The file choosers keep their settings in memory, and no
        // accessibility bus is looked for.
        setenv("GSETTINGS_BACKEND", "memory", 0);
        setenv("NO_AT_BRIDGE", "1", 0);
        if (!testsupport::ensureDisplay() || !PlatformInitGtk())
            return false;
        m_configHome.emplace("XDG_CONFIG_HOME", m_config.path().c_str());
        m_saved.emplace();
        m_painter = ui::SetPainterBackend({});
        m_text = ui::SetTextMeasureBackend({});
        m_images = ui::SetImageBackend({});
        ui::InstallPainterBackends();
        InstallPlatformBackends();
        return true;
    }

    // Puts the backends and the settings folder back; nothing when not
    // started.
    void stop()
    {
        if (!m_saved)
            return;
        ui::SetPainterBackend(m_painter);
        ui::SetTextMeasureBackend(m_text);
        ui::SetImageBackend(m_images);
        m_saved.reset();
        m_configHome.reset();
    }

    bool started() const { return m_saved.has_value(); }
    explicit operator bool() const { return started(); }

    // The test's settings folder (XDG_CONFIG_HOME while started).
    const testsupport::TempDir& config() const { return m_config; }

private:
    testsupport::TempDir m_config;
    std::optional<testsupport::ScopedEnv> m_configHome;
    std::optional<uitest::SavedBackends> m_saved;
    ui::PainterBackend m_painter;
    ui::TextMeasureBackend m_text;
    ui::ImageBackend m_images;
};

} // namespace pt
