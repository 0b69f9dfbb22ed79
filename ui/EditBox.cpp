/*
 * Joins a native text field, two optional buttons and a pop-up list of candidates. The arrow
 * button, a double click and Alt+Down open the list with the candidates for an empty text;
 * filtering happens when showCompleter() is called with a text, as typing by itself only reports
 * the change and updates the clear button. While the list is open, the field's key handler passes
 * the navigation keys on to it. A pick runs from complete() through the posted chosen signal to
 * onChosen(), which fills the field before it emits completed.
 */
#include "ui/EditBox.h"

#include "core/CoreApp.h"
#include "core/StringUtils.h"
#include "core/TextConversions.h"
#include "ui/GuiSignal.h"
#include "ui/InputState.h"
#include "ui/Layout.h"
#include "ui/StringListView.h"

#include <algorithm>
#include <utility>

namespace ui {

namespace {

// Equal apart from letter case, compared as decoded UTF-8 (a malformed text
// equals nothing).
bool equalIgnoringCase(std::string_view a, std::string_view b)
{
    const std::optional<std::wstring> wa = qv::utf8_to_wide(a);
    const std::optional<std::wstring> wb = qv::utf8_to_wide(b);
    return wa && wb && qv::w_iequals(*wa, *wb);
}

} // namespace

// ---- Completer ------------------------------------------------------------------

Completer::Completer(Window& window) : PopupWindow(window, true, true)
{
    m_list = new CompleterListView(*this);
    m_list->hideHeader();
    // The selected row keeps the active selection colour without the focus.
    m_list->setFlags(m_list->flags() | NWidget::EditRunning);
    Connector::connect(m_list->rowClicked, [this](int row) { complete(row); });
    auto* layout = new VLayout(*this);
    layout->addItemExpanded(m_list, 1);
    setWindowLayout(layout);
}

Completer::~Completer() = default;

// The former function ends up in the parameter and is destroyed on return. An empty function turns
// showAll() and showFiltered() into no-ops.
void Completer::setData(CompleterData data) { std::swap(m_data, data); }

void Completer::showAll(Point anchor, int width)
{
    if (!m_data)
        return;
    // Removes the highlight that an earlier showFiltered() left on the shared list.
    m_list->setHilight("", 0);
    showCompleter(m_data(std::string_view{}), anchor, width);
}

void Completer::showFiltered(const std::string& text, Point anchor, int width)
{
    if (!m_data)
        return;
    qv::vector<std::string> entries = m_data(text);
    // A sole candidate that matches the text has nothing to add: "abc" with only "ABC" hides the
    // list, while "ABC" and "ABCD" are both shown.
    if (entries.empty() || (entries.size() == 1 && equalIgnoringCase(entries[0], text))) {
        showWindow(false);
        return;
    }
    m_list->setHilight(text, 0);
    showCompleter(std::move(entries), anchor, width);
}

void Completer::showCompleter(qv::vector<std::string>&& entries, Point anchor, int width)
{
    setWindowPos(anchor);
    const int h = m_list->modelRowHeight();
    // Counted before the entries are moved into the list below.
    const int n = static_cast<int>(entries.size());
    // With rows 18 high, 5 entries give 92 and 30 entries stop at 362, which is 20 rows plus 2.
    const int height = std::min(20 * h + 2, n * h + 2);
    setWindowSize({static_cast<float>(width), static_cast<float>(height)});
    m_list->items = std::move(entries);
    m_list->updateContents(true, true);
    showWindow(true);
}

void Completer::complete(int row)
{
    // Clicks and the Return key both arrive here, so the row is checked against the list as it is
    // now.
    if (row < 0 || row >= m_list->rows())
        return;
    showWindow(false);
    m_chosen = m_list->itemText(row, 0);
    // Posting lets the click or key handler finish before listeners run. The text is captured by
    // value, so a later pick cannot change it, and the liveness token is tested before `this` is
    // touched, because the completer may be gone by then.
    CoreApp::post([this, alive = liveness(), text = m_chosen] {
        if (!alive.expired())
            chosen(text);
    });
}

void Completer::onKeyDown(const KeyEvent& e)
{
    if (!isWindowVisible())
        return;
    const int n = m_list->rows();
    const int current = m_list->curSel();
    switch (e.key) {
    case Key::Escape:
        showWindow(false);
        e.handled = true;
        break;
    case Key::Return:
    case Key::Enter:
        // With no row selected, the key is still consumed and the list stays open.
        if (current >= 0)
            complete(current);
        e.handled = true;
        break;
    case Key::Up:
        // An empty list leaves the key unhandled and avoids a modulo by zero below.
        if (n == 0)
            break;
        // Adding n keeps the operand from going negative: with 5 rows, row 0 moves to (0 - 1 + 5)
        // % 5 = 4. Without a selection, Up starts at the last row.
        m_list->setCurSel(current < 0 ? n - 1 : (current - 1 + n) % n, {});
        e.handled = true;
        break;
    case Key::Down:
        if (n == 0)
            break;
        // Wraps the other way: row 4 of 5 moves to 5 % 5 = 0. Without a selection, Down starts at
        // the first row.
        m_list->setCurSel(current < 0 ? 0 : (current + 1) % n, {});
        e.handled = true;
        break;
    default:
        break;
    }
}

// ---- EditBox ----------------------------------------------------------------------

EditBox::EditBox(Window& window) : NComposite<NEdit>(window), m_completer(window)
{
    m_clear = boxLayout()->addColumn(new ClickWidget("symbol:x", window));
    m_arrow = boxLayout()->addColumn(new ClickWidget("symbol:arrow-down", window));
    m_completer.setWindowAnimation(2);
    // Both buttons start hidden, in step with m_showClear and m_showArrow; onTextChanged() enables
    // the clear button once there is text.
    m_clear->setEnabled(false);
    m_clear->setVisible(false);
    m_arrow->setVisible(false);
    Connector::connect(m_clear->clicked, [this] { onClearClicked(); });
    Connector::connect(m_arrow->clicked, [this] { onArrowClicked(); });
    Connector::connect(m_native->textChanged, [this](const std::string& text) { onTextChanged(text); });
    Connector::connect(m_completer.chosen, [this](const std::string& text) { onChosen(text); });
}

// The pop-up is a window of its own, so it is taken off the screen before the members are
// destroyed.
EditBox::~EditBox() { m_completer.showWindow(false); }

void EditBox::showClearButton(bool show)
{
    // The request is stored even while the field is read-only, so that setReadOnly(false) can
    // bring the button back.
    m_showClear = show;
    m_clear->setVisible(show && !isReadOnly());
    if (BoxLayout* layout = widgetLayout())
        layout->reposition();
}

void EditBox::showArrowButton(bool show)
{
    m_showArrow = show;
    m_arrow->setVisible(show && !isReadOnly());
    if (BoxLayout* layout = widgetLayout())
        layout->reposition();
}

void EditBox::setReadOnly(bool readOnly)
{
    m_native->setReadOnly(readOnly);
    m_clear->setVisible(!readOnly && m_showClear);
    m_arrow->setVisible(!readOnly && m_showArrow);
    if (BoxLayout* layout = widgetLayout())
        layout->reposition();
}

void EditBox::setCompleterData(CompleterData data) { m_completer.setData(std::move(data)); }

Point EditBox::completerAnchor() const { return toScreen(Point{0, rect().height}); }

int EditBox::completerWidth() const { return static_cast<int>(rect().width); }

void EditBox::showCompleter(const std::string& text)
{
    if (text.empty())
        m_completer.showAll(completerAnchor(), completerWidth());
    else
        m_completer.showFiltered(text, completerAnchor(), completerWidth());
}

bool EditBox::hasCursor() const { return !isReadOnly(); }

void EditBox::onMouseDown(const MouseEvent&)
{
    if (m_completer.isWindowVisible())
        m_completer.showWindow(false);
}

void EditBox::onMouseDoubleClick(const MouseEvent&) { m_completer.showAll(completerAnchor(), completerWidth()); }

void EditBox::onKeyDown(const KeyEvent& e)
{
    const KeyboardState modifiers;
    // An open list receives these five keys only when no modifier is held; other keys stay
    // unhandled. Both paths return, so Alt+Down does not reload a list that is already open.
    if (m_completer.isWindowVisible()) {
        if (!modifiers.none())
            return;
        switch (e.key) {
        case Key::Escape:
        case Key::Return:
        case Key::Enter:
        case Key::Up:
        case Key::Down:
            m_completer.onKeyDown(e);
            break;
        default:
            break;
        }
        return;
    }
    if (e.key == Key::Down && modifiers.alt()) {
        m_completer.showAll(completerAnchor(), completerWidth());
        e.handled = true;
    }
}

// The cast drops the fraction: a scale of 1.25 gives 27.5 and so 27.
int EditBox::defaultHeight() const { return static_cast<int>(scaleUIX() * 22.0f); }

void EditBox::onClearClicked()
{
    setFocused();
    if (!text().empty())
        setText({});
}

void EditBox::onArrowClicked()
{
    setFocused();
    m_completer.showAll(completerAnchor(), completerWidth());
}

void EditBox::onTextChanged(const std::string& text)
{
    // The weak pointer expires with the box, so the emission does not keep m_alive going.
    EmitOnGui(textChanged, std::weak_ptr<int>(m_alive), text);
    m_clear->setEnabled(!text.empty());
}

void EditBox::onChosen(const std::string& text)
{
    // The text goes in before completed is emitted, so that signal reports an entry already in the
    // field. Selecting it all lets the next typed character replace it.
    setText(text);
    m_native->selectAll();
    EmitOnGui(completed, std::weak_ptr<int>(m_alive), text);
}

} // namespace ui
