/*
 * Builds and runs small prompts: choosing one item, ticking items in a list or tree, opening a
 * path or program, and showing an image. A prompt function fills its dialog, reports it to the
 * observer in g_opened, runs it and then reads the result from it. The tick dialogs gather their
 * result in done, which also writes the ticks to the profile, where the next prompt with the same
 * key finds them. The image window is modeless and outlives the call that opens it.
 */
#include "ui/ItemPrompts.h"

#include "core/CoreApp.h"
#include "core/FileOperations.h"
#include "core/Formatter.h"
#include "core/OSServices.h"
#include "core/Paths.h"
#include "core/TextConversions.h"
#include "ui/ImageFrame.h"
#include "ui/Label.h"
#include "ui/Layout.h"
#include "ui/MessageBox.h"
#include "ui/NComposite.h"
#include "ui/NListView.h"
#include "ui/NTreeView.h"
#include "ui/RichLabel.h"
#include "ui/ValueCombo.h"

#include <algorithm>
#include <utility>

namespace {

std::function<void(ui::Dialog&)> g_opened;

void notifyOpened(ui::Dialog& dialog)
{
    if (g_opened) {
        // Called through a copy, so that the observer may replace itself through
        // SetItemPromptOpened without destroying the function that is running.
        const auto opened = g_opened;
        opened(dialog);
    }
}

// Ticks are stored by position, not by text: if a caller reorders its items under the same key,
// the stored ticks stay with the old positions. Without an application object the result is simply
// `ticked`.
int readTick(const std::string& key, int index, bool ticked)
{
    const CoreApp* app = CoreApp::instance();
    return app ? app->readProfileInt(key, std::to_string(index), ticked ? 1 : 0) : (ticked ? 1 : 0);
}

void writeTick(const std::string& key, int index, bool ticked)
{
    if (CoreApp* app = CoreApp::instance())
        app->writeProfileInt(key, std::to_string(index), ticked ? 1 : 0);
}

// The layout the two tick dialogs share: the label with the "All" and "None"
// links, the list or tree, OK and Cancel. The links report to onLink.
template <class Dlg>
ui::VLayout* tickLayout(Dlg& dialog, const std::string& label, ui::Widget* list)
{
    auto* text = new ui::Label(label, dialog);
    auto* all = new RichLabel(dialog);
    // The target "all" is compared literally in onLink, so it stays untranslated while the link's
    // text is translated.
    all->addLink(TR("All|Όλα"), "all");
    auto* none = new RichLabel(dialog);
    none->addLink(TR("None|Κανένα"), "none");
    // Both links share one handler, so a dialog class used with this template needs an onLink that
    // takes the target string.
    dialog.connect(all->linkClicked, dialog, &Dlg::onLink);
    dialog.connect(none->linkClicked, dialog, &Dlg::onLink);

    auto* root = new ui::VLayout(dialog, 8);
    root->setMargins(10, 10, 10, 10);
    auto* top = new ui::HLayout(dialog, 10);
    top->addExpanded(text, 1);
    top->addColumn(all);
    top->addColumn(none);
    root->addRow(top);
    root->addSpacer(dialog, 3);
    root->addExpanded(list, 1);
    dialog.addButtons(root, ui::ResultOK | ui::ResultCancel);
    return root;
}

void persistTickSize(ui::Dialog& dialog, const std::string& key)
{
    const float scale = dialog.scaleUIX();
    // The key is part of the name, so prompts with different keys remember their sizes separately:
    // "files" gives "ItemSelect.files". The 300 x 300 is in UI units, 450 x 450 at a scale of 1.5.
    dialog.persistWindowSize(qv::sprintf("ItemSelect.%s", key), ui::Size{300 * scale, 300 * scale});
}

void fileNotOpened(const std::string& path, int status)
{
    error(fileNotOpenedText(path, status), {}, nullptr);
}

bool isWebAddress(const std::string& text)
{
    auto startsWith = [&text](std::string_view prefix) {
        if (text.size() < prefix.size())
            return false;
        for (std::size_t i = 0; i < prefix.size(); ++i) {
            char c = text[i];
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
            if (c != prefix[i])
                return false;
        }
        return true;
    };
    return startsWith("http://") || startsWith("https://");
}

} // namespace

std::function<void(ui::Dialog&)> SetItemPromptOpened(std::function<void(ui::Dialog&)> opened)
{
    // Returns the previous observer, so that a caller can put it back later.
    return std::exchange(g_opened, std::move(opened));
}

// ---- One item -------------------------------------------------------------------------

PromptItemDlg::PromptItemDlg(std::string_view title, const std::string& label, bool radio, WindowId parent)
    : ui::Dialog(title, parent)
{
    auto* root = new ui::VLayout(*this, 12);
    root->setMargins(12, 12, 12, 12);
    root->addRow(new ui::Label(label, 1.0f, 0, *this));
    root->addSpacer(*this, 4);
    m_combo = root->addRowWithWidth(new ui::ValueCombo(*this, radio), 300);
    addButtons(root, ui::ResultOK | ui::ResultCancel);
    setWindowLayout(root);
    setClientSizeFixed();
}

PromptItemDlg::~PromptItemDlg() = default;

// Returns the text of the chosen item, or an empty string when the dialog ends other than with OK
// or nothing valid is selected. An item whose own text is empty cannot be told apart from a
// cancel.
std::string PromptItem(std::string_view title, const std::string& label, std::vector<std::string> items, int index,
                       bool radio, WindowId parent)
{
    PromptItemDlg dialog(title, label, radio, parent);
    const int count = static_cast<int>(items.size());
    qv::vector<std::string> entries;
    entries.reserve(items.size());
    for (std::string& item : items)
        entries.push_back(std::move(item));
    dialog.combo()->setItems(std::move(entries));
    // An index outside the list, such as -1, opens the prompt without a preset choice.
    if (index >= 0 && index < count)
        dialog.combo()->setValue(index, "");
    notifyOpened(dialog);
    if (dialog.doModal() != ui::ResultOK)
        return {};
    const int chosen = dialog.combo()->value();
    // The value is checked against the combo's own count before it is used as an index, since the
    // user may confirm without a valid choice.
    return chosen >= 0 && chosen < dialog.combo()->count() ? dialog.combo()->itemText(chosen) : std::string();
}

// ---- Ticks in a list --------------------------------------------------------------------

PromptItemsDlg::PromptItemsDlg(std::string_view title, const std::string& label, const std::string& key)
    : ui::Dialog(title, nullptr), m_key(key)
{
    auto* composite = new ui::NComposite<NCheckListCtrl>(*this);
    // The layout receives the composite, while the dialog works with the native list inside it
    // through m_list.
    m_list = composite->native();
    setWindowLayout(tickLayout(*this, label, composite));
}

PromptItemsDlg::~PromptItemsDlg() = default;

// The indices of the ticked rows are gathered on OK alone, but the ticks are saved whatever the
// result, so a cancelled prompt still opens with them next time. With rows 0 and 2 of three
// ticked, OK yields {0, 2} and the profile receives 1, 0, 1.
bool PromptItemsDlg::done(int result)
{
    const int rows = m_list->rows();
    if (result == ui::ResultOK) {
        m_result.clear();
        for (int i = 0; i < rows; ++i)
            if (m_list->checked(i))
                m_result.push_back(i);
    }
    for (int i = 0; i < rows; ++i)
        writeTick(m_key, i, m_list->checked(i));
    return true;
}

void PromptItemsDlg::onLink(std::string target)
{
    // A target other than "all" clears the ticks.
    const bool tick = target == "all";
    for (int i = 0; i < m_list->rows(); ++i)
        m_list->setChecked(i, tick);
}

std::vector<int> PromptItems(const std::string& /*icon*/, const std::vector<std::string>& items,
                             std::string_view title, const std::string& label, bool ticked, const std::string& key)
{
    PromptItemsDlg dialog(title, label, key);
    NCheckListCtrl* list = dialog.list();
    // Rows start unticked, and the loop below sets those whose stored or default state is on. The
    // order of adding fixes the indices that are stored and returned.
    for (const std::string& item : items)
        list->add(item, false);
    for (int i = 0; i < static_cast<int>(items.size()); ++i)
        if (readTick(key, i, ticked) != 0)
            list->setChecked(i, true);
    persistTickSize(dialog, key);
    notifyOpened(dialog);
    // The result code is not needed here, because done fills m_result on OK alone.
    dialog.doModal();
    return dialog.chosen();
}

// ---- Ticks in a tree --------------------------------------------------------------------

PromptPathItemsDlg::PromptPathItemsDlg(std::string_view title, const std::string& label, const std::string& key)
    : ui::Dialog(title, nullptr), m_key(key)
{
    auto* composite = new ui::NComposite<NCheckTreeCtrl>(*this);
    m_tree = composite->native();
    setWindowLayout(tickLayout(*this, label, composite));
}

PromptPathItemsDlg::~PromptPathItemsDlg() = default;

// Follows the same rule as the list dialog: the result on OK, the ticks saved in any case. The
// indices are the tree's item numbers, which PromptPathItems also uses to restore the ticks.
bool PromptPathItemsDlg::done(int result)
{
    const int count = m_tree->count();
    if (result == ui::ResultOK) {
        m_result.clear();
        for (int i = 0; i < count; ++i)
            if (m_tree->checked(i))
                m_result.push_back(i);
    }
    for (int i = 0; i < count; ++i)
        writeTick(m_key, i, m_tree->checked(i));
    return true;
}

void PromptPathItemsDlg::onLink(std::string target)
{
    const CheckBoxState state = target == "all" ? 1 : 0;
    for (int i = 0; i < m_tree->count(); ++i) {
        TreeNode<NodeData>* node = m_tree->item(i);
        // The state is written straight into the node, so its children and parents have to be
        // brought into line by the two calls that follow. The view is refreshed once, after the
        // loop.
        node->data.check = state;
        Node_updateChildrenState(node, state);
        Node_updateParentState(node);
    }
    m_tree->updateModel();
}

std::vector<int> PromptPathItems(const std::string& /*icon*/,
                                 const std::vector<std::pair<std::string, std::string>>& items,
                                 std::string_view title, const std::string& label, bool ticked,
                                 const std::string& key)
{
    PromptPathItemsDlg dialog(title, label, key);
    NCheckTreeCtrl* tree = dialog.tree();
    for (const auto& [path, text] : items)
        tree->add(path, text);
    // The model is reloaded once, after all paths have been added and before the tree is expanded
    // or ticked.
    tree->reloadModel();
    // A tree with a single top entry, or with at most 15 items, opens expanded. 16 items under two
    // top entries are not expanded.
    if (tree->root.children.size() == 1 || items.size() <= 15)
        tree->expand();
    for (int i = 0; i < static_cast<int>(items.size()); ++i)
        if (readTick(key, i, ticked) != 0)
            tree->setChecked(i, true);
    persistTickSize(dialog, key);
    notifyOpened(dialog);
    dialog.doModal();
    return dialog.chosen();
}

// ---- Opening and starting ------------------------------------------------------------

void PromptShellOpen(const std::string& path)
{
    // A web address is not a file, so it skips the status check and goes straight to the shell.
    if (isWebAddress(path)) {
        ShellOpen(path);
        return;
    }
    // Status 0 means the path can be opened; another value goes into the error message.
    if (const int status = FileStatus(path); status == 0)
        ShellOpen(path);
    else
        fileNotOpened(path, status);
}

// Web addresses get no special treatment here: the path must pass the file check before it is
// started, otherwise an error is shown.
void PromptExecute(const std::string& path, const std::string& arguments)
{
    if (const int status = FileStatus(path); status == 0)
        Execute(path, arguments);
    else
        fileNotOpened(path, status);
}

// ---- Image window ----------------------------------------------------------------------

ImageDlg::ImageDlg(std::string_view title, WindowId parent) : ui::Dialog(title, parent) {}

ImageDlg::~ImageDlg() = default;

void ShowImageDlg(const std::string& path, std::string_view title, WindowId parent)
{
    // Made on the heap because the modeless window lives on after this function returns;
    // setAutoDelete below leaves its deletion to the dialog itself.
    auto* dialog = new ImageDlg({}, parent);
    dialog->setWindowTitle(title);
    auto* frame = new ImageFrame(*dialog);
    // ImageFrame has connected imageChanged in its constructor, so this load already sets the
    // contents size and scroll steps. If it fails, the window still opens, with an empty viewer.
    frame->viewer().loadFile(path);
    dialog->setWidget(frame);
    const float scale = dialog->scaleUIX();
    // The default size is in UI units: at a scale of 1.5 it becomes 1200 x 900.
    dialog->persistWindowState("Image", ui::Size{800 * scale, 600 * scale});
    dialog->setAutoDelete();
    notifyOpened(*dialog);
    dialog->showModeless();
}
