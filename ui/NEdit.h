#pragma once
// The toolkit's native text entry: NEdit, a one-line field (password mode,
// maximum length, placeholder), and NTextEdit, a multi-line editor in a
// scroll view. The native field lives behind NEditPrivate, which the
// platform layer makes; without it a headless stand-in keeps the text.
#include "ui/Font.h"
#include "ui/NWidget.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace ui {

class NEdit;

// The native half of a text control.
class NEditPrivate : public NWidgetPrivate
{
public:
    explicit NEditPrivate(NWidget* owner) : NWidgetPrivate(owner) {}

    // Builds the native field (one line or multi-line) in the window.
    virtual void build(Window& window, std::string_view text, bool multiLine);
    virtual std::string text() const { return m_text; }
    // Replaces the text without any change handling.
    virtual void setTextQuietly(std::string_view text) { m_text = std::string(text); }
    // Keeps the first n characters (no change handling).
    virtual void truncateChars(int n);
    virtual void setReadOnly(bool readOnly) { m_readOnly = readOnly; }
    virtual bool isReadOnly() const { return m_readOnly; }
    virtual void selectAll() { m_selStart = 0; m_selEnd = -1; }
    virtual void moveToStart() { m_selStart = m_selEnd = 0; }
    virtual void moveToEnd() { m_selStart = m_selEnd = -1; }
    // The selection in characters (start == end: the caret); -1 the end.
    virtual std::pair<int, int> selection() const { return {m_selStart, m_selEnd}; }
    virtual void setPasswordMode(bool password) { m_password = password; }
    virtual bool isPasswordMode() const { return m_password; }
    virtual void setHint(std::string_view) {}
    // Font, text colour (no background of its own) and the in-place frame.
    virtual void setStyle(const Font&, Color, bool) {}
    // Copies the selection (refused in password mode).
    virtual void copy() {}

    using Maker = std::function<NEditPrivate*(NWidget* owner)>;
    // Installs the maker of native parts; returns the previous one.
    static Maker setMaker(Maker maker);
    static NEditPrivate& make(NWidget* owner);

private:
    std::string m_text;
    bool m_readOnly = false;
    bool m_password = false;
    int m_selStart = 0;
    int m_selEnd = 0;
};

class NEdit : public NWidget
{
public:
    NEdit(std::string_view text, Window& window);
    ~NEdit() override;

    std::string text() const override;
    // Sets the text and runs the change handling as if it had been typed:
    // the maximum length applies and textChanged is emitted (also for the
    // same text).
    void setText(std::string_view text) override;
    void setReadOnly(bool readOnly);
    bool isReadOnly() const;
    void selectAll();
    void moveToStart();
    void moveToEnd();
    // Characters; 0 or less: no limit. Enforced at the next change.
    void setMaxLength(int length);
    int maxLength() const;
    void setPasswordMode(bool password);
    bool isPasswordMode() const;
    void setHint(std::string_view hint);
    int defaultHeight() const override;
    void onRescale() override;
    void updateBackground() override;
    // Gaining the focus posts selectAll (not read-only, no flag 0x40);
    // losing it moves the caret to the start.
    void onSetFocus() override;
    void onKillFocus() override;

    // The native field changed: cuts to the maximum length, emits textChanged.
    void textDidChange();
    NEditPrivate* native() const { return static_cast<NEditPrivate*>(d_func()); }

    // The whole text after every change, typed or set.
    qv::signal<std::string> textChanged;

protected:
    // The in-place editor draws only its frame.
    void setInPlace(bool inPlace);
    bool isInPlace() const { return m_inPlace; }

private:
    int m_maxLength = 0;
    bool m_inPlace = false;
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};

class NTextEdit : public NWidget
{
public:
    explicit NTextEdit(Window& window);
    ~NTextEdit() override;

    std::string text() const override;
    // Replaces the text; textChanged is emitted once.
    void setText(std::string_view text) override;
    void setTextFont(const Font& font);
    void onRescale() override;
    void selectAll();
    int defaultHeight() const override;
    void onResize(Size) override {}
    void updateBackground() override;

    void textDidChange();
    NEditPrivate* native() const { return static_cast<NEditPrivate*>(d_func()); }

    qv::signal<std::string> textChanged;

private:
    std::optional<Font> m_font;
};

} // namespace ui
