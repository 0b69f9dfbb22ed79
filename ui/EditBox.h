#pragma once
// The one-line text field of the toolkit: a framed native field with an
// optional clear button and drop-down button at its right end, and a
// completer, a borderless pop-up under the field listing candidate texts
// that a data function of the owner supplies.
#include "core/Signal.h"
#include "core/Vector.h"
#include "ui/ClickWidget.h"
#include "ui/NComposite.h"
#include "ui/NEdit.h"
#include "ui/PopupWindow.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>

class CompleterListView;

namespace ui {

// The candidates for a typed text (an empty text asks for all of them), in
// display order.
using CompleterData = std::function<qv::vector<std::string>(std::string_view)>;

class Completer : public PopupWindow
{
public:
    explicit Completer(Window& window);
    ~Completer() override;

    // All candidates, at the anchor (screen coordinates) and width.
    void showAll(Point anchor, int width);
    // The candidates for the text; hidden when there are none, or when the
    // only one equals the text apart from letter case.
    void showFiltered(const std::string& text, Point anchor, int width);
    // Shows the entries: at most 20 rows high, the rest scroll.
    void showCompleter(qv::vector<std::string>&& entries, Point anchor, int width);
    // Hides the pop-up and posts `chosen` with the row's text (rows outside
    // the list are ignored).
    void complete(int row);
    // Escape, Return, Enter, Up and Down while the pop-up is visible.
    void onKeyDown(const KeyEvent& e) override;

    CompleterListView* list() const { return m_list; }
    bool hasData() const { return static_cast<bool>(m_data); }
    // Swaps the data function in.
    void setData(CompleterData data);
    const std::string& chosenText() const { return m_chosen; }

    // The entry last committed; always posted to the GUI queue.
    qv::signal<std::string> chosen;

private:
    CompleterListView* m_list = nullptr;
    CompleterData m_data;
    std::string m_chosen;
};

class EditBox : public NComposite<NEdit>
{
public:
    explicit EditBox(Window& window);
    ~EditBox() override;

    void showClearButton(bool show);
    void showArrowButton(bool show);
    // Read-only hides both buttons; editable again shows those asked for.
    void setReadOnly(bool readOnly);
    bool isReadOnly() const { return m_native->isReadOnly(); }
    void selectAll() { m_native->selectAll(); }
    void setCompleterData(CompleterData data);
    // Opens the completer under the field: all entries for an empty text,
    // else those for the text.
    void showCompleter(const std::string& text);

    bool hasCursor() const override;
    // Hides an open completer (the press goes on to the field).
    void onMouseDown(const MouseEvent& e) override;
    // Opens the completer with all entries.
    void onMouseDoubleClick(const MouseEvent& e) override;
    void onKeyDown(const KeyEvent& e) override;
    int defaultHeight() const override;

    Completer& completer() { return m_completer; }
    const Completer& completer() const { return m_completer; }
    ClickWidget* clearButton() const { return m_clear; }
    ClickWidget* arrowButton() const { return m_arrow; }
    // The completer's top-left corner (screen) and width.
    Point completerAnchor() const;
    int completerWidth() const;

    // The field's text after every change.
    qv::signal<std::string> textChanged;
    // The completer entry the user picked, after it was put into the field.
    qv::signal<std::string> completed;

protected:
    void onArrowClicked();

private:
    void onClearClicked();
    void onTextChanged(const std::string& text);
    void onChosen(const std::string& text);

    Completer m_completer;
    ClickWidget* m_clear = nullptr;
    ClickWidget* m_arrow = nullptr;
    bool m_showClear = false;
    bool m_showArrow = false;
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};

} // namespace ui
