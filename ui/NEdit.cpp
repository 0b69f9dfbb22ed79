#include "ui/NEdit.h"

#include "core/CoreApp.h"
#include "ui/Application.h"
#include "ui/ColorSettings.h"
#include "ui/Window.h"

namespace ui {

namespace {

NEditPrivate::Maker& maker()
{
    static NEditPrivate::Maker m;
    return m;
}

// The byte length of the first n UTF-8 characters.
std::size_t utf8Prefix(std::string_view s, int n)
{
    std::size_t i = 0;
    // Steps over a lead byte and then its continuation bytes (10xxxxxx), so a cut does not split a
    // character. For "aéb" (4 bytes) and n = 2, i goes to 1 and then 3. A limit of 0 or less gives
    // 0, a short text its full size.
    for (int c = 0; i < s.size() && c < n; ++c) {
        ++i;
        while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80)
            ++i;
    }
    return i;
}

int utf8Length(std::string_view s)
{
    int n = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80)
            ++n;
    return n;
}

Font applicationFont()
{
    const ::Application* app = ::Application::instance();
    return app ? app->font() : Font();
}

} // namespace

// ---- NEditPrivate -------------------------------------------------------------

void NEditPrivate::build(Window& w, std::string_view text, bool)
{
    window = &w;
    m_text = std::string(text);
}

void NEditPrivate::truncateChars(int n) { m_text.resize(utf8Prefix(m_text, n)); }

NEditPrivate::Maker NEditPrivate::setMaker(Maker m)
{
    Maker old = std::move(maker());
    maker() = std::move(m);
    return old;
}

NEditPrivate& NEditPrivate::make(NWidget* owner)
{
    if (maker())
        if (NEditPrivate* p = maker()(owner))
            return *p;
    return *new NEditPrivate(owner);
}

// ---- NEdit ----------------------------------------------------------------------

NEdit::NEdit(std::string_view text, Window& window) : NWidget(NEditPrivate::make(this))
{
    native()->build(window, text, false);
    setBackgroundColor([this] { return colorSettings().controlColor(); });
}

NEdit::~NEdit() = default;

std::string NEdit::text() const { return native()->text(); }

void NEdit::setText(std::string_view text)
{
    native()->setTextQuietly(text);
    textDidChange();
}

void NEdit::textDidChange()
{
    // The limit counts characters, not bytes. The cut comes before the signal, so listeners get
    // the shortened text, and truncateChars has no change handling that could lead back here.
    if (m_maxLength > 0 && utf8Length(native()->text()) > m_maxLength)
        native()->truncateChars(m_maxLength);
    textChanged(native()->text());
}

void NEdit::setReadOnly(bool readOnly) { native()->setReadOnly(readOnly); }
bool NEdit::isReadOnly() const { return native()->isReadOnly(); }
void NEdit::selectAll() { native()->selectAll(); }
void NEdit::moveToStart() { native()->moveToStart(); }
void NEdit::moveToEnd() { native()->moveToEnd(); }
void NEdit::setMaxLength(int length) { m_maxLength = length; }
int NEdit::maxLength() const { return m_maxLength; }
void NEdit::setPasswordMode(bool password) { native()->setPasswordMode(password); }
bool NEdit::isPasswordMode() const { return native()->isPasswordMode(); }
void NEdit::setHint(std::string_view hint) { native()->setHint(hint); }
int NEdit::defaultHeight() const { return static_cast<int>(22 * scaleUIX()); }

void NEdit::onRescale() { updateBackground(); }

void NEdit::updateBackground()
{
    native()->setStyle(applicationFont(), textColor(), m_inPlace);
    invalidate();
}

void NEdit::setInPlace(bool inPlace)
{
    m_inPlace = inPlace;
    updateBackground();
}

void NEdit::onSetFocus()
{
    if (isReadOnly() || (flags() & NoSelectAll))
        return;
    // The posted call may run after the control is gone. m_alive dies with the control, so the
    // weak pointer expires and the captured this is not used.
    std::weak_ptr<int> alive = m_alive;
    CoreApp::post([this, alive] {
        if (!alive.expired())
            selectAll();
    });
}

void NEdit::onKillFocus() { moveToStart(); }

// ---- NTextEdit ------------------------------------------------------------------

NTextEdit::NTextEdit(Window& window) : NWidget(NEditPrivate::make(this))
{
    native()->build(window, {}, true);
    setFlags(flags() | KeepsTabUpDown | KeepsReturn);
    onRescale();
}

NTextEdit::~NTextEdit() = default;

std::string NTextEdit::text() const { return native()->text(); }

void NTextEdit::setText(std::string_view text)
{
    native()->setTextQuietly(text);
    textDidChange();
}

void NTextEdit::textDidChange() { textChanged(native()->text()); }

void NTextEdit::setTextFont(const Font& font)
{
    m_font = font;
    onRescale();
}

void NTextEdit::onRescale() { native()->setStyle(m_font ? *m_font : applicationFont(), textColor(), false); }
void NTextEdit::selectAll() { native()->selectAll(); }
// Truncates before multiplying: at a scale of 1.25 one line is 27 (from 27.5) and the result 108,
// not 110.
int NTextEdit::defaultHeight() const { return 4 * static_cast<int>(22 * scaleUIX()); }

void NTextEdit::updateBackground()
{
    onRescale();
    invalidate();
}

} // namespace ui
