// The drawn message box: heading and body beside an optional icon, a
// right-aligned row of buttons, no title bar.
#include "core/CoreApp.h"
#include "core/Startup.h"
#include "ui/Application.h"
#include "ui/Button.h"
#include "ui/Command.h"
#include "ui/CompositeWidget.h"
#include "ui/Dialog.h"
#include "ui/DrawableCtrl.h"
#include "ui/Icon.h"
#include "ui/InputState.h"
#include "ui/Label.h"
#include "ui/Layout.h"
#include "ui/MessageBox.h"
#include "ui/TextOptions.h"

#include <algorithm>
#include <mutex>
#include <utility>

namespace {

// Guards the two hooks below. They are copied under it and called after it is released, so a hook
// may install another one without a deadlock.
std::mutex g_hooksMutex;
std::function<void(const std::string&)> g_clipboard;
std::function<void(ui::Dialog&)> g_opened;

// The box is laid out once in the constructor; afterwards a button or a key ends it with an id.
// The texts and buttons are copied in, so a sheet does not depend on the caller's request once
// ShowMessageDlg has returned.
class MessageDlg : public ui::Dialog
{
public:
    MessageDlg(const MessageBoxRequest& request, const std::string& appTitle)
        : ui::Dialog(request.title.empty() ? appTitle : request.title, request.parent), m_buttons(request.buttons)
    {
        setFlags(flags() | NotAParent);
        removeWindowTitle();
        const std::string& message = request.message;
        // The first line is the heading, and the whole run of line breaks after it is skipped:
        // "Saved\r\n\r\na.txt" gives "Saved" and "a.txt". A message without a break becomes the
        // body under the window title.
        const size_t lineEnd = message.find_first_of("\n\r");
        if (lineEnd != std::string::npos) {
            m_heading = message.substr(0, lineEnd);
            const size_t bodyStart = message.find_first_not_of("\n\r", lineEnd);
            m_body = bodyStart == std::string::npos ? std::string() : message.substr(bodyStart);
        } else {
            m_heading = windowTitle();
            m_body = message;
        }

        std::string iconName;
        int iconSize = 48;
        bool appIcon = false;
        switch (request.icon) {
        case MBIconError: iconName = "error.png"; break;
        case MBIconWarning: iconName = "warning.png"; break;
        case MBIconInformation: iconName = "info.png"; break;
        case MBIconNone:
            // When no icon is asked for, a box titled with the application's name shows the
            // application's icon, at 32 instead of 48. Any other title leaves iconName empty, and
            // the icon column is then left out.
            if (windowTitle() == appTitle) {
                Application* app = Application::instance();
                iconName = app ? app->iconFile() : std::string("Ferrowin.png");
                iconSize = 32;
                appIcon = true;
            }
            break;
        }
        m_hasIcon = !iconName.empty();

        auto* root = new ui::VLayout(*this);
        setWindowLayout(root);
        auto* content = new ui::DrawableCtrl<ui::CompositeWidget>(*this);
        auto* row = new ui::HLayout(*this, 20);
        if (m_hasIcon)
            row->setMargins(24, 24, 29, 20);
        else
            row->setMargins(20, 20, 20, 20);
        if (m_hasIcon) {
            auto* column = new ui::VLayout(*this);
            if (appIcon)
                column->setMargins(4, 4, 4, 4);
            m_icon = column->addRow(new ui::Icon(iconName, iconSize, *this));
            column->addExpanded(new ui::SpacerItem(*this), 1);
            row->addColumn(column);
        }
        auto* text = new ui::VLayout(*this, 15);
        m_headingLabel = text->addRow(new ui::Label(m_heading, 1.1f, 200, *this));
        m_bodyLabel = text->addRow(new ui::Label(m_body, 1.0f, 0, *this));
        for (ui::Label* label : {m_headingLabel, m_bodyLabel}) {
            label->setTextMode(ui::Wrap);
            // Long text wraps at this width and makes the box taller instead of ever wider.
            label->setWrapWidth(500);
        }
        row->addColumn(text);
        content->setWidgetLayout(row);
        root->addRow(content);

        auto* buttons = new ui::HLayout(*this, 8);
        buttons->setMargins(m_hasIcon ? 24 : 20, 5, 11, 11);
        // The stretching spacer takes the free width and so pushes the buttons to the right.
        buttons->addExpanded(new ui::SpacerItem(*this), 1);
        for (const MBButton& b : m_buttons) {
            ui::Button* button = new ui::Button(b.text, *this);
            buttons->addFixedWithSize(button, 88, ui::dyn_height(button));
            // The id is copied because the handler runs after the loop is over.
            const int id = b.id;
            connect(button->clicked, [this, id] { endDialog(id); });
            m_buttonWidgets.push_back(button);
        }
        root->addRow(buttons);

        const int minimum = m_hasIcon ? 363 : 315;
        // The size is given as a function of the scale and the layout, not as fixed numbers. The
        // scaled minimum is cut to a whole number: with an icon at scale 1.5, 363 gives 544, and a
        // wider layout wins over it.
        setClientSizeFixed([this, root, minimum] {
            const int width = std::max(static_cast<int>(minimum * scaleUIX()), root->defaultWidth());
            return ui::Size{static_cast<float>(width), static_cast<float>(root->defaultHeight())};
        });
    }

    ~MessageDlg() override = default;

    // Return and Enter are tested before Window::onKeyDown and the other keys after it, so
    // whatever the window handles there is not handled a second time here.
    void onKeyDown(const KeyEvent& e) override
    {
        // Return and Enter answer the default button whichever button has
        // the focus; a box without one leaves them to the focused button.
        if ((e.key == Key::Return || e.key == Key::Enter) && (has(ui::ResultOK) || has(ui::ResultYes))) {
            e.handled = true;
            // OK wins over Yes when a box has both.
            endDialog(has(ui::ResultOK) ? ui::ResultOK : ui::ResultYes);
            return;
        }
        Window::onKeyDown(e);
        if (e.handled)
            return;
        if (e.key == 'C' && KeyboardState().ctrl()) {
            copyText();
            e.handled = true;
            return;
        }
        switch (e.key) {
        case Key::Escape:
            // Escape also closes a notice that has just OK, with the Cancel result. A box with
            // only Yes and No, or with the items of choice(), stays open: the key is swallowed and
            // a button has to be chosen.
            if (has(ui::ResultCancel) || has(ui::ResultOK))
                endDialog(ui::ResultCancel);
            e.handled = true;
            break;
        case Key::Return:
        case Key::Enter:
            if (has(ui::ResultOK))
                endDialog(ui::ResultOK);
            else if (has(ui::ResultYes))
                endDialog(ui::ResultYes);
            e.handled = true;
            break;
        case Key::Left:
            selectPreviousItem();
            e.handled = true;
            break;
        case Key::Right:
            selectNextItem();
            e.handled = true;
            break;
        default:
            break;
        }
    }

    void onChar(const CharEvent& e) override
    {
        Window::onChar(e);
        if (e.handled)
            return;
        // The letters follow the id and not the button's text: in the save question y means Save
        // and n means Don't Save.
        if (e.ch == 'y' && has(ui::ResultYes)) {
            e.handled = true;
            endDialog(ui::ResultYes);
        } else if (e.ch == 'n' && has(ui::ResultNo)) {
            e.handled = true;
            endDialog(ui::ResultNo);
        }
    }

    // For the save question the last line with text is "[Cancel] [Don't Save] [Save]". A message
    // without a line break has the window title in the title part.
    std::string clipboardText() const
    {
        std::string text = "[Title]\n" + m_heading + "\n\n[Message]\n" + m_body + "\n\n";
        for (size_t i = 0; i < m_buttons.size(); ++i) {
            if (i)
                text += ' ';
            text.append("[").append(ui::RemoveMnemonicMarkers(m_buttons[i].text)).append("]");
        }
        return text;
    }

private:
    bool has(int id) const
    {
        return std::any_of(m_buttons.begin(), m_buttons.end(), [id](const MBButton& b) { return b.id == id; });
    }

    void copyText()
    {
        std::function<void(const std::string&)> clipboard;
        {
            std::lock_guard lock(g_hooksMutex);
            clipboard = g_clipboard;
        }
        // Without an installed clipboard function, Ctrl+C copies nothing.
        if (clipboard)
            clipboard(clipboardText());
    }

    // The first line of the message, or the window title if the message has no line break.
    std::string m_heading;
    std::string m_body;
    // In display order, as the request gives them; the keys look up their ids here.
    std::vector<MBButton> m_buttons;
    // Decides the icon column, the margins and the minimum width, so it is set before the layout
    // is built.
    bool m_hasIcon = false;
    ui::Icon* m_icon = nullptr;
    ui::Label* m_headingLabel = nullptr;
    ui::Label* m_bodyLabel = nullptr;
    // One widget per entry of m_buttons, in the same order.
    std::vector<ui::Button*> m_buttonWidgets;
};

// Called between construction and doModal or beginModal: the box is complete by then, and doModal
// does not return until it is closed.
void notifyOpened(ui::Dialog& dialog)
{
    std::function<void(ui::Dialog&)> opened;
    {
        std::lock_guard lock(g_hooksMutex);
        opened = g_opened;
    }
    if (opened)
        opened(dialog);
}

} // namespace

int ShowMessageDlg(const MessageBoxRequest& request, MessageCompletion completion)
{
    const std::string appTitle = AppTitle();
    if (!completion) {
        // The modal box can live on the stack because doModal returns only once it has closed.
        MessageDlg dialog(request, appTitle);
        notifyOpened(dialog);
        return dialog.doModal();
    }
    // A sheet outlives this call, so it is made on the heap and deletes itself. setAutoDelete
    // comes before beginModal, and the pointer is not used after that.
    auto* dialog = new MessageDlg(request, appTitle);
    dialog->setAutoDelete();
    notifyOpened(*dialog);
    dialog->beginModal(std::move(completion));
    return 0;
}

std::function<void(const std::string&)> SetMessageBoxClipboard(std::function<void(const std::string&)> copy)
{
    // An empty function switches copying off, because copyText tests for one before the call.
    std::lock_guard lock(g_hooksMutex);
    return std::exchange(g_clipboard, std::move(copy));
}

std::function<void(ui::Dialog&)> SetMessageDlgOpened(std::function<void(ui::Dialog&)> opened)
{
    std::lock_guard lock(g_hooksMutex);
    return std::exchange(g_opened, std::move(opened));
}

std::string MessageDlgClipboardText(const ui::Dialog& dialog)
{
    // MessageDlg is local to this source file, so callers know the box only as a ui::Dialog. Any
    // other kind of dialog gives an empty text.
    const auto* box = dynamic_cast<const MessageDlg*>(&dialog);
    return box ? box->clipboardText() : std::string();
}
