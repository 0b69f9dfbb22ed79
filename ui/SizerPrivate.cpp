/*
 * Ties a divider's position to the lifetime of this object: it is loaded on construction and saved
 * on destruction. Without a key or an application object neither happens, and the position passed
 * in stands.
 */
#include "ui/SizerPrivate.h"

#include "core/CoreApp.h"
#include "ui/Layout.h"
#include "ui/UIX.h"

namespace ui {

namespace {
const char* const kSection = "SizersUIX";
}

// Without a layout the direction falls back to horizontal.
SizerPrivate::SizerPrivate(BoxLayout* l, const std::string& k, int p, Window& window, Widget* widget)
    : WidgetPrivate(window, *widget), layout(l), direction(l ? l->direction() : Horizontal), position(p), key(k)
{
    if (!key.empty())
        if (CoreApp* app = CoreApp::instance()) {
            // Only a position this program could have stored replaces the default.
            const int stored = app->readProfileInt(kSection, key, position);
            if (stored >= 0 && stored <= kMaxStoredLengthUIX)
                position = stored;
        }
}

SizerPrivate::~SizerPrivate()
{
    if (!key.empty())
        if (CoreApp* app = CoreApp::instance())
            app->writeProfileInt(kSection, key, position);
}

} // namespace ui
