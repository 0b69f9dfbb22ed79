#pragma once
// Message boxes: notices with an OK button, questions whose icon follows
// their wording, the save-changes question and a row of named buttons. They
// all end in MessageBox(), which shows the toolkit's own drawn box, either
// modally (returning the result) or, with a completion, as a sheet that
// reports its result later. The box is shown by a replaceable backend so that
// tests can script the answers.
#include "core/Vector.h"
#include "ui/WindowId.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ui {
class Dialog;
}

// The icon of a box.
enum MBIcon : int { MBIconNone = 0, MBIconInformation = 1, MBIconWarning = 2, MBIconError = 3 };

// One button named by the caller: its result id and text ("&" marks the
// mnemonic, "&&" is a literal ampersand).
struct MBButton
{
    int id = 0;
    std::string text;
};

// Gets the result of a box shown with a completion.
using MessageCompletion = std::function<void(int)>;

// Notices with an OK button; they return when the box is closed.
void info(std::string_view message, std::string_view title = {}, WindowId parent = nullptr);
void warning(std::string_view message, std::string_view title = {}, WindowId parent = nullptr);
void error(std::string_view message, std::string_view title, WindowId parent = nullptr);
// The notice that ends every command that wrote files: "<what> saved" as
// its heading and where they went below it ("5 Keybanks saved" over the
// folder).
void infoSaved(std::string_view what, std::string_view where, WindowId parent = nullptr);
// Its text.
std::string savedText(std::string_view what, std::string_view where);
// The same for files written by name: "1 File saved" over its path, "2
// Files saved" over theirs, one a line. Nothing for none.
void infoSavedFiles(const qv::vector<std::string>& paths, WindowId parent = nullptr);

// The text of a file that is not there: "File not found!" over its name.
std::string fileNotFoundText(const std::string& path);
// Why a file cannot be opened, from its FileStatus: the text above when it
// is not there, otherwise "Cannot open file" over its name and why, in the
// user's words ("No permission to read it", "The disk does not answer" ...).
std::string fileNotOpenedText(const std::string& path, int status);

// Questions; the icon comes from the wording of the title and message.
// True for OK.
bool okCancel(std::string_view message, std::string_view title = {}, WindowId parent = nullptr);
void okCancel(std::string_view message, MessageCompletion completion, std::string_view title = {},
              WindowId parent = nullptr);
// True for Yes.
bool yesNo(std::string_view message, std::string_view title = {}, WindowId parent = nullptr);
void yesNo(std::string_view message, MessageCompletion completion, std::string_view title = {},
           WindowId parent = nullptr);
// 4 (Yes), 8 (No) or 2 (Cancel).
int yesNoCancel(std::string_view message, std::string_view title = {}, WindowId parent = nullptr);
void yesNoCancel(std::string_view message, MessageCompletion completion, std::string_view title = {},
                 WindowId parent = nullptr);
// Asks whether to save the changes of the file: 4 (Save), 8 (Don't Save) or
// 2 (Cancel).
int promptSave(const std::string& path, std::string_view title = {}, WindowId parent = nullptr);
void promptSave(const std::string& path, MessageCompletion completion, std::string_view title = {},
                WindowId parent = nullptr);
// One button per item (ids 10, 11, ...); returns the text of the item chosen,
// or "" at once for an empty list.
std::string choice(std::string_view message, std::string_view title, const qv::vector<std::string>& items,
                   WindowId parent = nullptr);

// The icon a question shows for its wording.
MBIcon IconFromWording(std::string_view title, std::string_view message);

// Shows a box with the standard buttons (a set of ModalResult bits; none when
// empty), the icon and the extra buttons. Without a completion it returns the
// result when the box closes; with one it returns 0 at once and the
// completion gets the result. From a worker thread the box is shown by the
// GUI thread, the worker waiting for the answer in the blocking form.
int MessageBox(WindowId parent, std::string_view message, std::string_view title, std::optional<int> buttons,
               MBIcon icon, const std::vector<MBButton>& extra, MessageCompletion completion = {});

// ---- Backend ----------------------------------------------------------------
// What one box shows. Buttons are in display order.
struct MessageBoxRequest
{
    WindowId parent = nullptr;
    std::string message;
    std::string title;
    MBIcon icon = MBIconNone;
    std::vector<MBButton> buttons;
};
// Shows the box; without a completion returns the result, with one returns 0
// and calls the completion later.
using MessageBoxShow = std::function<int(const MessageBoxRequest&, MessageCompletion completion)>;
// Installs the backend of every box and returns the previous. Empty (the
// default until start-up installs ShowMessageDlg): the box is written to the
// standard error stream and answered with its leftmost button (Cancel or No
// where there is one).
MessageBoxShow SetMessageBoxBackend(MessageBoxShow backend);

// The drawn box: modal without a completion; with one a sheet that deletes
// itself when it closes. GUI thread.
int ShowMessageDlg(const MessageBoxRequest& request, MessageCompletion completion);
// Where Ctrl+C in a box puts its text (start-up installs the clipboard).
std::function<void(const std::string&)> SetMessageBoxClipboard(std::function<void(const std::string&)> copy);
// Called with every drawn box once it is built, before it shows (tests).
std::function<void(ui::Dialog&)> SetMessageDlgOpened(std::function<void(ui::Dialog&)> opened);
// The text Ctrl+C copies from a drawn box.
std::string MessageDlgClipboardText(const ui::Dialog& dialog);

// The texts and display order of a box's buttons: the extra buttons, then the
// standard ones ("Yes", "No", "OK", "Cancel"), then No and Cancel moved to the
// front.
std::vector<MBButton> MessageBoxButtons(std::optional<int> buttons, const std::vector<MBButton>& extra);

// The backend of error() alone (empty: the common one); kept for tests.
using MessageBoxBackend = std::function<void(std::string_view message, std::string_view title, WindowId parent)>;
MessageBoxBackend SetErrorBoxBackend(MessageBoxBackend backend);

#include "core/MessageBoxes.h"

// The framework's error and warning boxes drawn as message boxes; start-up
// installs one with qv::SetMessageBoxes.
class ToolkitMessageBoxes : public qv::IMessageBoxes
{
public:
    void show(qv::MessageBoxKind kind, std::string_view text, std::string_view title, WindowId__* window) override;
};
