// The GTK halves of the text controls: a GtkEntry for NEdit, a GtkTextView
// in a GtkScrolledWindow for NTextEdit.
#include "platform/NativeControl.h"

#include "platform/EventTranslation.h"
#include "platform/GuardedCallback.h"
#include "ui/ColorSettings.h"
#include "ui/InputState.h"
#include "ui/NEdit.h"
#include "ui/Window.h"

#include <gtk/gtk.h>

namespace {

// Backs one text control with either a GtkEntry or a GtkTextView inside a scrolled window. build()
// makes the choice and must run first; after it, a non-null m_entry is how the other methods tell
// the two apart. Text set from the program goes in under m_quiet, so the change handlers report
// other edits to the owner's textDidChange() but not these. Key presses try keyEquivalent() first,
// and the entry then offers some of the rest to the owner as key codes. Two grab-focus handlers,
// one on each side of GTK's own, put back the selection that gaining the focus would replace.
class NEditGtk final : public ui::NEditPrivate
{
public:
    explicit NEditGtk(ui::NWidget* owner) : ui::NEditPrivate(owner) {}
    ~NEditGtk() override
    {
        // The widget's destructor detaches the view; nothing may call back.
        if (m_entry)
            g_signal_handlers_disconnect_by_data(m_entry, this);
        if (m_buffer)
            g_signal_handlers_disconnect_by_data(m_buffer, this);
        if (m_textView)
            g_signal_handlers_disconnect_by_data(m_textView, this);
        // The references go after the handlers, because dropping the last one can destroy an
        // object that the disconnect calls still need. A widget that its container also holds
        // lives on, by then without a pointer to this object.
        if (m_buffer)
            g_object_unref(m_buffer);
        if (m_textView)
            g_object_unref(m_textView);
        if (m_scroll)
            g_object_unref(m_scroll);
        if (m_entry)
            g_object_unref(m_entry);
    }

    void build(ui::Window& window, std::string_view text, bool multiLine) override;
    std::string text() const override;
    void setTextQuietly(std::string_view text) override;
    void truncateChars(int n) override;
    void setReadOnly(bool readOnly) override;
    bool isReadOnly() const override;
    void selectAll() override;
    void moveToStart() override;
    void moveToEnd() override;
    std::pair<int, int> selection() const override;
    void setPasswordMode(bool password) override;
    bool isPasswordMode() const override;
    void setHint(std::string_view hint) override;
    void setStyle(const ui::Font& font, Color text, bool inPlace) override;
    void copy() override;

private:
    static void onEntryChanged(GtkEditable*, NEditGtk* self);
    static void onBufferChanged(GtkTextBuffer*, NEditGtk* self);
    static gboolean onEntryKey(GtkWidget*, GdkEventKey* e, NEditGtk* self);
    static gboolean onTextViewKey(GtkWidget*, GdkEventKey* e, NEditGtk* self);
    static void onGrabFocusBefore(GtkWidget*, NEditGtk* self);
    static void onGrabFocusAfter(GtkWidget*, NEditGtk* self);
    // Control+A, C, X and V: the field's own select-all, copy, cut and paste.
    bool keyEquivalent(const GdkEventKey& e);

    // Set by a single-line build() only; the three pointers below then stay null.
    GtkWidget* m_entry = nullptr;    // owned reference
    GtkWidget* m_scroll = nullptr;   // owned reference
    GtkWidget* m_textView = nullptr;
    GtkTextBuffer* m_buffer = nullptr;
    // True just while this code changes the text itself. GTK emits "changed" inside the modifying
    // call, so setting the flag around that call is enough.
    bool m_quiet = false;
    // The selection in characters as it stood before a grab-focus; equal values mean a bare caret.
    int m_savedStart = 0;
    int m_savedEnd = 0;
};

void NEditGtk::build(ui::Window& window, std::string_view text, bool multiLine)
{
    this->window = &window;
    // GTK wants a terminated string, which a string_view does not promise. A zero byte inside the
    // text would end it early.
    const std::string t(text);
    if (!multiLine) {
        m_entry = gtk_entry_new();
        // A new widget carries a floating reference. Sinking it makes it ours, so the container
        // takes another of its own and the destructor's unref stays balanced.
        g_object_ref_sink(m_entry);
        gtk_entry_set_has_frame(GTK_ENTRY(m_entry), FALSE);
        // Asks for the width of one character, so GTK's much wider default request does not stop a
        // field from being laid out narrow.
        gtk_entry_set_width_chars(GTK_ENTRY(m_entry), 1);
        m_quiet = true;
        gtk_entry_set_text(GTK_ENTRY(m_entry), t.c_str());
        m_quiet = false;
        g_signal_connect(m_entry, "changed", GUARDED_CALLBACK(onEntryChanged), this);
        g_signal_connect(m_entry, "key-press-event", GUARDED_CALLBACK(onEntryKey), this);
        // GTK's own handler for this signal runs between plain handlers and those connected with
        // "after", which is what lets the pair save and then restore.
        g_signal_connect(m_entry, "grab-focus", GUARDED_CALLBACK(onGrabFocusBefore), this);
        g_signal_connect_after(m_entry, "grab-focus", GUARDED_CALLBACK(onGrabFocusAfter), this);
        AttachNativeControl(*owner, window, m_entry, m_entry);
        setNWidget(owner, reinterpret_cast<WidgetId>(m_entry));
        return;
    }
    // The window's destruction destroys the scroll view's children: the
    // text view and its buffer are held until this part goes.
    m_textView = GTK_WIDGET(g_object_ref_sink(gtk_text_view_new()));
    // The view only lends its buffer, so a reference is added to match the unref in the
    // destructor.
    m_buffer = GTK_TEXT_BUFFER(g_object_ref(gtk_text_view_get_buffer(GTK_TEXT_VIEW(m_textView))));
    // Breaks between words, and inside a word too long for one line: the policy below leaves no
    // horizontal scroll bar for reaching the rest.
    gtk_text_view_set_wrap_mode(GTK_TEXT_VIEW(m_textView), GTK_WRAP_WORD_CHAR);
    m_scroll = gtk_scrolled_window_new(nullptr, nullptr);
    g_object_ref_sink(m_scroll);
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(m_scroll), GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
    gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(m_scroll), GTK_SHADOW_NONE);
    gtk_container_add(GTK_CONTAINER(m_scroll), m_textView);
    m_quiet = true;
    gtk_text_buffer_set_text(m_buffer, t.c_str(), -1);
    m_quiet = false;
    g_signal_connect(m_buffer, "changed", GUARDED_CALLBACK(onBufferChanged), this);
    g_signal_connect(m_textView, "key-press-event", GUARDED_CALLBACK(onTextViewKey), this);
    AttachNativeControl(*owner, window, m_scroll, m_textView);
    setNWidget(owner, reinterpret_cast<WidgetId>(m_scroll), nullptr);
}

std::string NEditGtk::text() const
{
    if (m_entry)
        return gtk_entry_get_text(GTK_ENTRY(m_entry));
    GtkTextIter a, b;
    gtk_text_buffer_get_bounds(m_buffer, &a, &b);
    // TRUE includes characters hidden by tags. The result is a fresh allocation, so it is copied
    // and then freed.
    gchar* s = gtk_text_buffer_get_text(m_buffer, &a, &b, TRUE);
    std::string r = s ? s : "";
    g_free(s);
    return r;
}

void NEditGtk::setTextQuietly(std::string_view text)
{
    const std::string t(text);
    m_quiet = true;
    if (m_entry)
        gtk_entry_set_text(GTK_ENTRY(m_entry), t.c_str());
    else
        gtk_text_buffer_set_text(m_buffer, t.c_str(), -1);
    m_quiet = false;
}

// Keeps the first n characters, counted as characters and not bytes: "naïve" cut at 3 leaves
// "naï". A text that is already short enough stays as it is, and so does a multi-line one.
void NEditGtk::truncateChars(int n)
{
    if (!m_entry)
        return;
    // The cut changes the text again; that nested change is ours.
    m_quiet = true;
    gtk_editable_delete_text(GTK_EDITABLE(m_entry), n, -1);
    m_quiet = false;
}

void NEditGtk::setReadOnly(bool readOnly)
{
    if (m_entry)
        gtk_editable_set_editable(GTK_EDITABLE(m_entry), !readOnly);
    else
        gtk_text_view_set_editable(GTK_TEXT_VIEW(m_textView), !readOnly);
}

bool NEditGtk::isReadOnly() const
{
    return m_entry ? !gtk_editable_get_editable(GTK_EDITABLE(m_entry))
                   : !gtk_text_view_get_editable(GTK_TEXT_VIEW(m_textView));
}

void NEditGtk::selectAll()
{
    if (m_entry) {
        gtk_editable_select_region(GTK_EDITABLE(m_entry), 0, -1);
    } else {
        GtkTextIter a, b;
        gtk_text_buffer_get_bounds(m_buffer, &a, &b);
        // The first iterator places the caret, so it lands at the start of the text; in the entry,
        // selecting 0 to -1 leaves it at the end.
        gtk_text_buffer_select_range(m_buffer, &a, &b);
    }
}

void NEditGtk::moveToStart()
{
    if (m_entry)
        gtk_editable_set_position(GTK_EDITABLE(m_entry), 0);
}

void NEditGtk::moveToEnd()
{
    if (m_entry)
        gtk_editable_set_position(GTK_EDITABLE(m_entry), -1);
}

// Gives character offsets, the smaller first. In "abcdef" with "cd" selected the result is {2, 4};
// with nothing selected both numbers are the caret's position.
std::pair<int, int> NEditGtk::selection() const
{
    if (m_entry) {
        gint a = 0, b = 0;
        if (!gtk_editable_get_selection_bounds(GTK_EDITABLE(m_entry), &a, &b))
            a = b = gtk_editable_get_position(GTK_EDITABLE(m_entry));
        return {a, b};
    }
    GtkTextIter a, b;
    // Without a selection both iterators come back at the caret, so no fallback like the entry's
    // is needed.
    gtk_text_buffer_get_selection_bounds(m_buffer, &a, &b);
    return {gtk_text_iter_get_offset(&a), gtk_text_iter_get_offset(&b)};
}

// Hiding the text exists only for the entry; a multi-line control ignores the call and
// isPasswordMode() stays false for it.
void NEditGtk::setPasswordMode(bool password)
{
    if (m_entry)
        gtk_entry_set_visibility(GTK_ENTRY(m_entry), !password);
}

bool NEditGtk::isPasswordMode() const { return m_entry && !gtk_entry_get_visibility(GTK_ENTRY(m_entry)); }

void NEditGtk::setHint(std::string_view hint)
{
    if (m_entry)
        gtk_entry_set_placeholder_text(GTK_ENTRY(m_entry), std::string(hint).c_str());
}

void NEditGtk::setStyle(const ui::Font&, Color text, bool inPlace)
{
    const float s = owner->scaleUIX();
    std::string css;
    if (m_entry) {
        // One pixel of side padding per unit of scale, with the fraction dropped: 1.5 gives 1, 2
        // gives 2.
        const int dx = static_cast<int>(s);
        css = "entry { min-height: 0; padding: 0 " + std::to_string(dx) + "px; box-shadow: none; outline: none; "
              + CssFont(s) + " color: " + CssColor(text) + "; caret-color: " + CssColor(text) + "; ";
        // The rule opened above is still open here, so each branch has to end with its closing
        // brace.
        if (inPlace)
            css += "background: white; border: 1px solid " + CssColor(InlineBorderColor()) + "; border-radius: 0; }";
        else
            css += "background: transparent; border: none; }";
        // Selected text in the theme's accent with ink chosen for it: the
        // list's translucent selection tint under the theme's white
        // selection ink left the text unreadable.
        const Color selection = owner->colorSettings().accentColor();
        // The focus and backdrop states are listed too, since a theme may style them with more
        // specific rules that would win over a plain "entry selection".
        css += " entry selection, entry selection:focus, entry selection:backdrop, entry:backdrop selection"
               " { background-color: " + CssColor(selection)
               + "; color: " + CssColor(owner->colorSettings().textColorFor(selection)) + "; }";
        SetWidgetCss(m_entry, css);
    } else {
        css = "textview, textview text { background: transparent; " + CssFont(s) + " color: " + CssColor(text)
              + "; caret-color: " + CssColor(text) + "; }";
        SetWidgetCss(m_textView, css);
        // The scrolled window lies behind the text view and would show its own background through
        // the transparent one.
        SetWidgetCss(m_scroll, "scrolledwindow { background: transparent; border: none; }");
    }
}

void NEditGtk::copy()
{
    if (m_entry)
        g_signal_emit_by_name(m_entry, "copy-clipboard");
    else
        g_signal_emit_by_name(m_textView, "copy-clipboard");
}

// Besides our own changes, those arriving when the owner is not a registered control are dropped
// before the owner is touched.
void NEditGtk::onEntryChanged(GtkEditable*, NEditGtk* self)
{
    if (self->m_quiet || !IsRegisteredNativeControl(self->owner))
        return;
    if (auto* edit = dynamic_cast<ui::NEdit*>(self->owner))
        edit->textDidChange();
}

void NEditGtk::onBufferChanged(GtkTextBuffer*, NEditGtk* self)
{
    if (self->m_quiet || !IsRegisteredNativeControl(self->owner))
        return;
    if (auto* edit = dynamic_cast<ui::NTextEdit*>(self->owner))
        edit->textDidChange();
}

bool NEditGtk::keyEquivalent(const GdkEventKey& e)
{
    // The mask drops Caps Lock, Num Lock and mouse buttons from the state. The test is for
    // equality, so exactly one of the three modifiers must be held: Control+Shift+V is left to
    // GTK.
    const guint mods = e.state & gtk_accelerator_get_default_mod_mask();
    if (mods != GDK_CONTROL_MASK && mods != GDK_META_MASK && mods != GDK_SUPER_MASK)
        return false;
    // With Caps Lock on, the key arrives as a capital letter.
    const guint key = gdk_keyval_to_lower(e.keyval);
    GtkWidget* w = m_entry ? m_entry : m_textView;
    switch (key) {
    case GDK_KEY_a:
        if (m_entry)
            gtk_editable_select_region(GTK_EDITABLE(m_entry), 0, -1);
        else
            g_signal_emit_by_name(m_textView, "select-all", TRUE);
        return true;
    case GDK_KEY_c:
        // The field's own copy: GTK refuses it while the text is hidden.
        g_signal_emit_by_name(w, "copy-clipboard");
        return true;
    case GDK_KEY_x:
        g_signal_emit_by_name(w, "cut-clipboard");
        return true;
    case GDK_KEY_v:
        g_signal_emit_by_name(w, "paste-clipboard");
        return true;
    default:
        return false;
    }
}

gboolean NEditGtk::onEntryKey(GtkWidget*, GdkEventKey* e, NEditGtk* self)
{
    if (e->is_modifier || !IsRegisteredNativeControl(self->owner))
        return FALSE;
    if (self->keyEquivalent(*e))
        return TRUE;
    const CurrentEventState scope(e->state);
    const int code = NativeKeyCode(*e);
    switch (code) {
    case Key::Up:
    case Key::Down:
    case Key::PageUp:
    case Key::PageDown:
    case Key::Escape:
    case Key::Tab:
    case Key::Backtab:
    case Key::Delete:
        // The owner's answer decides: if it takes the key GTK never sees it, otherwise the entry
        // still does its own work, such as erasing on Delete.
        return ui::NWidget_onKeyDown(self->owner, code);
    case Key::Return:
    case Key::Enter:
        // Offered as Enter; a field never ends its editing by itself.
        ui::NWidget_onKeyDown(self->owner, Key::Enter);
        // TRUE whatever the owner answered, so the entry's own handling of Return does not run.
        return TRUE;
    default:
        if (code >= Key::F1 && code <= Key::F1 + 11)
            return ui::NWidget_onKeyDown(self->owner, code);
        // Ordinary typing ends up here and goes on to the entry.
        return FALSE;
    }
}

// Takes only the shortcuts; Return, Tab and the arrows stay with the text view, which needs them
// for editing.
gboolean NEditGtk::onTextViewKey(GtkWidget*, GdkEventKey* e, NEditGtk* self)
{
    if (e->is_modifier)
        return FALSE;
    return self->keyEquivalent(*e);
}

// Only the toolkit selects a field that gains the focus (NEdit::onSetFocus).
void NEditGtk::onGrabFocusBefore(GtkWidget* w, NEditGtk* self)
{
    if (!gtk_editable_get_selection_bounds(GTK_EDITABLE(w), &self->m_savedStart, &self->m_savedEnd))
        self->m_savedStart = self->m_savedEnd = gtk_editable_get_position(GTK_EDITABLE(w));
}

void NEditGtk::onGrabFocusAfter(GtkWidget* w, NEditGtk* self)
{
    gint a = 0, b = 0;
    // With the caret at 3 in ten characters, 3 and 3 were saved and GTK then selects 0 to 10;
    // selecting 3 to 3 removes that and returns the caret. If GTK left no selection, nothing is
    // done.
    if (gtk_editable_get_selection_bounds(GTK_EDITABLE(w), &a, &b)
        && (a != self->m_savedStart || b != self->m_savedEnd))
        gtk_editable_select_region(GTK_EDITABLE(w), self->m_savedStart, self->m_savedEnd);
}

} // namespace

// The class is local to this file, so other code gets one through this maker. The new object has
// no widget until build() is called.
void InstallEditMaker()
{
    ui::NEditPrivate::setMaker([](ui::NWidget* owner) -> ui::NEditPrivate* { return new NEditGtk(owner); });
}
