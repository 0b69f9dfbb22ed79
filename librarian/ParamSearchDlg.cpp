/*
 * Shows a filterable list of patches, parameter values or files and hands the chosen one back to a
 * field or to the caller. Each constructor sets one source (banks, patch groups, a parameter table
 * or a file field) and calls init(), which picks the columns to suit it and loads the list. Typing
 * restarts a timer that reloads the rows through loadFiltered(). Selecting a row copies its data
 * into the result members and applies it at once to a parameter or patch field; done() then
 * confirms that choice or restores the initial value.
 */
#include "librarian/ParamSearchDlg.h"

#include "core/CoreApp.h"
#include "core/EnumFiles.h"
#include "core/Formatter.h"
#include "core/NumberText.h"
#include "core/Paths.h"
#include "core/StringUtils.h"
#include "editor/MidiEdit.h"
#include "editor/MidiFileEdit.h"
#include "editor/MidiPatchEdit.h"
#include "editor/ParamSearch.h"
#include "librarian/Library.h"
#include "midi/DeviceBank.h"
#include "midi/DeviceTable.h"
#include "midi/PatchDump.h"
#include "ui/EditBox.h"
#include "ui/Layout.h"
#include "ui/NComposite.h"
#include "ui/NListCtrl.h"


#include <chrono>
#include <variant>

namespace {

// Each keystroke restarts this delay, so the list is rebuilt once typing pauses and not for every
// character.
constexpr auto FilterDelay = std::chrono::milliseconds(450);
constexpr char FilterKey[] = "filter";

// Names that mark an unused slot. The bank and group lists leave them out whatever the filter;
// parameter tables do not use this test.
bool isPlaceholderName(const std::string& name)
{
    return name.empty() || name == "---" || name == "(empty)";
}

// Each dialog key gets its own profile section, so a filter typed in one kind of search does not
// turn up in another.
std::string filterSection(const std::string& key)
{
    return qv::sprintf("ParamSearch_%s", key);
}

} // namespace

// Lowers ASCII letters only: "Grand" becomes "grand". A text with any byte of 0x80 or above comes
// back wholly unchanged, since its bytes may belong to multibyte characters; such names then match
// with their case as written.
std::string FoldFilterText(std::string text)
{
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80)
            return text;
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return text;
}

// Splits at the first colon: "pi:grand" gives category "pi" and name "grand", and "a:b:c" gives
// "a" and "b:c". Without a colon the whole text is the name. Blanks are kept. It serves both the
// typed filter and the listed names, so the two always split alike.
void parse_filters(const std::string& text, std::string& category, std::string& name)
{
    const auto colon = text.find(':');
    if (colon == std::string::npos) {
        category.clear();
        name = text;
        return;
    }
    category = text.substr(0, colon);
    name = text.substr(colon + 1);
}

// The patch number is kept as a signed int so that it can be compared with the row data, which
// loadBanks() builds in the same form.
ParamSearchDlg::ParamSearchDlg(MidiDevice* device, BankSet* banks, Patch patch, const std::string& title,
                               WindowId parent)
    : ui::Dialog({}, parent), MidiDeviceClient(device), bankSet(banks), initialValue(int32_t(patch.value)),
      title(title)
{
    init();
}

// There is no field and no initial value here: nothing is preselected, and the caller reads the
// result from the dialog's members.
ParamSearchDlg::ParamSearchDlg(MidiDevice* device, PatchGroupList* list, const std::string& title, WindowId parent)
    : ui::Dialog({}, parent), MidiDeviceClient(device), groups(list), title(title)
{
    init();
}

// The field's data is captured before browsing starts, because selecting rows changes the field
// and Cancel needs the old value to restore.
ParamSearchDlg::ParamSearchDlg(MidiEdit* field, WindowId parent)
    : ui::Dialog({}, parent), MidiDeviceClient(field->device()), table(field->info.param.table), paramEdit(field),
      initialValue(field->getData())
{
    init();
}

ParamSearchDlg::ParamSearchDlg(MidiPatchEdit* field, WindowId parent)
    : ui::Dialog({}, parent), MidiDeviceClient(field->device()), bankSet(&field->bankSet()), patchEdit(field),
      initialValue(int32_t(field->patch().value))
{
    init();
}

ParamSearchDlg::ParamSearchDlg(MidiFileEdit* field, WindowId parent)
    : ui::Dialog({}, parent), MidiDeviceClient(field->device()), fileEdit(field)
{
    init();
}

// The timer's callback uses this dialog, so it must not fire once the dialog is being destroyed.
ParamSearchDlg::~ParamSearchDlg()
{
    filterTimer.cancel();
}

// Null until init() has created the list, which is why the event handlers test it.
NListCtrl* ParamSearchDlg::listCtrl() const
{
    return list ? list->native() : nullptr;
}

// Besides naming the search, the result is the key for the saved filter and window size. An
// explicit title wins, then the field's own title; untitled bank or group browsers share "banks"
// or "groups". An empty key means the filter is neither read nor saved.
std::string ParamSearchDlg::paramTitle() const
{
    if (!title.empty())
        return title;
    if (paramEdit)
        return paramEdit->gInfo().title;
    if (patchEdit)
        return patchEdit->gInfo().title;
    if (fileEdit)
        return fileEdit->gInfo().title;
    if (groups)
        return "groups";
    if (bankSet)
        return "banks";
    return {};
}

// Runs last in every constructor, since the caption, the columns and the first load all depend on
// which source pointers are set.
void ParamSearchDlg::init()
{
    // No window icon: the desktop shows none on dialogs.
    std::string caption = "Parameter Search";
    if (bankSet || groups)
        caption = "Patch Browser";
    else if (fileEdit)
        caption = "File Browser";
    else if (paramEdit && !paramEdit->info.param.type.empty())
        caption = qv::sprintf("%s Search", paramEdit->info.param.type);
    setWindowTitle(caption);

    edit = new ui::EditBox(*this);
    edit->showClearButton(true);
    list = new ui::NComposite<NListCtrl>(*this);
    NListCtrl* l = list->native();

    // The column order is a contract with the load functions and setValueFromList(), which address
    // cells by number. Bank and group lists have four columns, and column 3 supplies the result's
    // text.
    if (bankSet) {
        l->addColumn("Name", 0, false);
        l->addColumn("Cat", 80, false);
        l->addColumn("Program", 80, false);
        l->addColumn("Bank", 80, false);
    } else if (groups) {
        // The first group decides the headers for the whole list, while loadGroups() tests each
        // group by itself, so a list should hold groups of one kind.
        const bool typeGroup = !groups->empty() && groups->front()->type() != 0;
        l->addColumn("Name", 0, false);
        l->addColumn("Cat", 80, false);
        l->addColumn(typeGroup ? "Num" : "Program", typeGroup ? 50 : 80, false);
        l->addColumn(typeGroup ? "Group" : "Bank", typeGroup ? 180 : 80, false);
    } else if (table) {
        if (paramEdit && paramEdit->info.param.cat_sep != 0) {
            l->addColumn("Name", 220, false);
            l->addColumn("Cat", 80, false);
        } else {
            l->addColumn("Parameter", 220, false);
        }
        l->addColumn("Value", 0, false);
    } else if (fileEdit) {
        l->addColumn("File", 130, false);
        l->addColumn("Folder", 0, false);
    }

    auto* layout = new ui::VLayout(*this, 8);
    layout->setMargins(10, 10, 10, 10);
    layout->addVerticalLabel("Enter Name:", *this);
    layout->addRow(edit);
    layout->addSpacer(*this, 6);
    layout->addExpanded(list, 1);
    addButtons(layout, ui::ResultOK | ui::ResultCancel);
    setWindowLayout(layout);

    const std::string key = paramTitle();
    const float scale = scaleUIX();
    persistWindowSize(qv::sprintf("ParamSearch-%s", key), ui::Size{520 * scale, 545 * scale});

    std::string filter;
    if (!key.empty())
        if (CoreApp* app = CoreApp::instance())
            filter = app->readProfileString(filterSection(key), FilterKey, "");
    // The saved filter is set and loaded before the signals are connected, so filling the box
    // neither starts the timer nor loads the list twice.
    edit->native()->setText(filter);
    loadFiltered(filter);

    filterTimer.callback = [this] { loadFiltered(edit->native()->text()); };
    connect(edit->textChanged, [this](const std::string&) { filterTimer.restart(FilterDelay); });
    connect(l->selChanged, [this] { itemSelected(); });
    connect(l->dblClicked, [this](int, int) { itemDoubleClicked(); });
}

// The order of tests matches that of the columns in init(), so rows always meet the columns made
// for them. A parameter field without a table gets no rows.
void ParamSearchDlg::loadFiltered(const std::string& filter)
{
    ++m_reloads;
    if (bankSet)
        loadBanks(filter);
    else if (groups)
        loadGroups(filter);
    else if (table)
        loadParams(filter);
    else if (fileEdit)
        loadFiles(filter);
}

// Both parts must match as substrings: filter "pn:gr" accepts "Pno:Grand 1" but not "Org:Grand". A
// name without a colon has an empty category, so any category filter rejects it. Only the name is
// folded here; the filters must arrive folded, as beginNames() delivers them.
bool ParamSearchDlg::match(std::string name, const std::string& categoryFilter, const std::string& nameFilter)
{
    std::string category, rest;
    parse_filters(FoldFilterText(std::move(name)), category, rest);
    if (!categoryFilter.empty() && category.find(categoryFilter) == std::string::npos)
        return false;
    return nameFilter.empty() || rest.find(nameFilter) != std::string::npos;
}

// Starts a reload by splitting the filter for match() and clearing the old rows. Only the name
// part is highlighted, as column 0 shows names without their category.
void ParamSearchDlg::beginNames(std::string& filter, std::string& category, std::string& name)
{
    parse_filters(FoldFilterText(filter), category, name);
    NListCtrl* l = listCtrl();
    l->setHilight(name, 0);
    l->clearRows(false);
}

// Ends a reload; a negative row means that no listed row is the current one, and the selection is
// then not set here.
void ParamSearchDlg::endLoad(int current)
{
    NListCtrl* l = listCtrl();
    l->updateContents(true, true);
    if (current >= 0)
        l->setCurSel(current, {});
}

void ParamSearchDlg::loadBanks(std::string filter)
{
    std::string categoryFilter, nameFilter;
    beginNames(filter, categoryFilter, nameFilter);
    NListCtrl* l = listCtrl();
    int current = -1;
    for (DeviceBank* bank : bankSet->banks) {
        if (!bank)
            continue;
        for (int i = 0; i < int(bank->names.size()); ++i) {
            const std::string& full = bank->names[i];
            if (isPlaceholderName(full) || !match(full, categoryFilter, nameFilter))
                continue;
            std::string category, name;
            parse_filters(full, category, name);
            const int row = l->appendItem(name);
            if (row < 0)
                continue;
            // The bank goes above the low byte and the program into it: bank 2, program 5 gives 2
            // * 256 + 5 = 517. This is the form the Patch constructor takes and initialValue
            // holds.
            const int patch = int(bank->bank) << 8 | (i & 0xFF);
            l->setItemText(row, 1, category);
            l->setItemValue(row, 1, category);
            l->setItemText(row, 2, device() ? device()->printProgram(Patch(uint32_t(patch))) : qv::itos(i));
            // The cell keeps the plain index as its value, whatever text the device prints for the
            // program.
            l->setItemValue(row, 2, i);
            l->setItemText(row, 3, bank->name);
            l->setItemValue(row, 3, int(bank->bank));
            l->setRowData(row, patch);
            if (patch == initialValue)
                current = row;
        }
    }
    endLoad(current);
}

// The row data depends on the group's kind: a type group's row holds the index within the group, a
// bank group's row the full patch number. Callers therefore need the group name from column 3 to
// place an index.
void ParamSearchDlg::loadGroups(std::string filter)
{
    std::string categoryFilter, nameFilter;
    beginNames(filter, categoryFilter, nameFilter);
    NListCtrl* l = listCtrl();
    for (PatchGroup* group : *groups) {
        if (!group)
            continue;
        const bool typeGroup = group->type() != 0;
        const int count = group->itemCount();
        for (int i = 0; i < count; ++i) {
            const PatchDump* dump = group->patchDumpAt(i);
            // A slot without a dump gets an empty name, which the placeholder test then drops.
            const std::string full = dump ? dump->fullName() : std::string();
            if (isPlaceholderName(full) || !match(full, categoryFilter, nameFilter))
                continue;
            std::string category, name;
            parse_filters(full, category, name);
            const int row = l->appendItem(name);
            if (row < 0)
                continue;
            l->setItemText(row, 1, category);
            l->setItemValue(row, 1, category);
            l->setItemText(row, 3, group->name);
            if (typeGroup) {
                l->setItemText(row, 2, qv::itos(i + 1));
                l->setItemValue(row, 3, group->name);
                l->setRowData(row, i);
            } else {
                // The cast relies on type 0 being used for bank groups alone.
                const int bank = int(static_cast<BankPatchGroup*>(group)->bank);
                const int patch = bank << 8 | (i & 0xFF);
                l->setItemText(row, 2, device() ? device()->printProgram(Patch(uint32_t(patch))) : qv::itos(i));
                l->setItemValue(row, 3, bank);
                l->setRowData(row, patch);
            }
            l->setItemValue(row, 2, i);
        }
    }
    endLoad(-1);
}

void ParamSearchDlg::loadParams(std::string filter)
{
    std::string categoryFilter, nameFilter;
    beginNames(filter, categoryFilter, nameFilter);
    NListCtrl* l = listCtrl();
    int current = -1;
    if (paramEdit) {
        const ParamInfo& param = paramEdit->info.param;
        const bool categories = param.cat_sep != 0;
        // The value column moves right by one when init() added a category column, so both must
        // test cat_sep in the same way.
        const int valueColumn = categories ? 2 : 1;
        // Read from the field afresh, not from initialValue: browsing changes the field, and a
        // reload should mark the value it holds now.
        const int fieldData = paramEdit->getData();
        const int count = int(table->size());
        for (int i = 0; i < count; ++i) {
            // Table entries outside the parameter's own range are not offered; with min 2 and max
            // 5, only entries 2 to 5 can appear.
            if (i < param.min || i > param.max)
                continue;
            const std::string& full = (*table)[i].name;
            if (!match(full, categoryFilter, nameFilter))
                continue;
            std::string category, name;
            parse_filters(full, category, name);
            const int row = l->appendItem(name);
            if (row < 0)
                continue;
            if (categories) {
                l->setItemText(row, 1, category);
                l->setItemValue(row, 1, category);
            }
            // The row carries the data form, which getData() and changeData() use, while the cell
            // shows the bit data; the two numbers may differ.
            const int data = param.valueToData(i, nullptr);
            l->setItemText(row, valueColumn, qv::itos(param.valueToBitData(i)));
            l->setItemValue(row, valueColumn, data);
            l->setRowData(row, data);
            if (data == fieldData)
                current = row;
        }
    }
    endLoad(current);
}

// The filter is used whole here, so a colon does not separate a category and nothing is
// highlighted.
void ParamSearchDlg::loadFiles(const std::string& filter)
{
    NListCtrl* l = listCtrl();
    l->clearRows(false);
    int current = -1;
    for (const std::string& path : EnumFiles(fileEdit->folder(), fileEdit->extensions(), true)) {
        const std::string fileTitle = GetNiceFileTitle(path);
        if (!filter.empty() && qv::l_ifind(fileTitle, filter) == -1)
            continue;
        const int row = l->appendItem(fileTitle);
        if (row < 0)
            continue;
        l->setItemText(row, 1, GetAbsolutePath(path));
        // The path is stored as enumerated, not in the absolute form shown, because it is compared
        // with the field's file name and later given back to it.
        l->setRowData(row, path);
        if (path == fileEdit->filename())
            current = row;
    }
    endLoad(current);
}

// Copies the selected row into the result members. No valid row gives value -1 and empty texts,
// which callers take as "nothing chosen". File rows hold a string, so their value becomes 0 and
// the path goes into fileName.
void ParamSearchDlg::setValueFromList()
{
    NListCtrl* l = listCtrl();
    const int row = l ? l->curSel() : -1;
    if (row < 0 || row >= l->rows()) {
        value = -1;
        valueText.clear();
        fileName.clear();
        return;
    }
    const Variant data = l->rowData(row);
    const int* number = std::get_if<int>(&data);
    value = number ? *number : 0;
    if (l->columns() >= 4)
        valueText = l->itemText(row, 3);
    if (fileEdit) {
        if (const std::string* text = std::get_if<std::string>(&data))
            fileName = *text;
        else if (number)
            fileName = qv::itos(*number);
        else
            fileName.clear();
    }
}

// Previews the choice by putting it into the parameter or patch field at once. A file field is
// left alone until OK.
void ParamSearchDlg::itemSelected()
{
    NListCtrl* l = listCtrl();
    if (m_ending || !l || l->curSel() < 0)
        return;
    setValueFromList();
    valueSelected(value);
    if (paramEdit)
        paramEdit->changeData(value);
    // -1 and 0xFFFFFF are no patch: the field keeps its own.
    if (patchEdit && value != -1 && uint32_t(value) != Patch::none)
        patchEdit->changePatch(Patch(uint32_t(value)), SendMethod(1));
}

// The result is read from the list again before closing, so done() applies the row selected at
// that moment; without one the dialog stays open.
void ParamSearchDlg::itemDoubleClicked()
{
    setValueFromList();
    if (value != -1)
        endDialog(ui::ResultOK);
}

bool ParamSearchDlg::done(int result)
{
    // Applying the result lets events run; a selection that settles then
    // must not override what OK or Cancel puts into the field.
    m_ending = true;
    // Stopped first, so that no pending reload replaces the rows while the result is being
    // applied. The filter text is saved on Cancel too.
    filterTimer.cancel();
    const std::string key = paramTitle();
    if (!key.empty())
        if (CoreApp* app = CoreApp::instance())
            app->writeProfileString(filterSection(key), FilterKey, edit->native()->text());

    if (result == ui::ResultOK) {
        if (patchEdit && value != -1 && uint32_t(value) != Patch::none)
            patchEdit->changePatch(Patch(uint32_t(value)), SendMethod(0));
        if (paramEdit)
            paramEdit->changeData(value);
        if (fileEdit)
            fileEdit->setFilename(fileName);
    } else {
        // Cancel undoes the preview by restoring the initial patch. When there was none (-1), the
        // last browsed patch is kept instead, provided it is a real one.
        if (patchEdit) {
            const int p = initialValue != -1 ? initialValue : value;
            if (p != -1 && uint32_t(p) != Patch::none)
                patchEdit->changePatch(Patch(uint32_t(p)), SendMethod(0));
        }
        if (paramEdit)
            paramEdit->changeData(initialValue);
    }
    m_ending = false;
    return true;
}

// The up, down and page keys move the list's selection from the dialog itself, so the matches can
// be stepped through without first going to the list. Other keys pass on unhandled.
void ParamSearchDlg::onKeyDown(const KeyEvent& e)
{
    NListCtrl* l = listCtrl();
    if (l && (e.key == Key::Up || e.key == Key::Down || e.key == Key::PageUp || e.key == Key::PageDown)) {
        l->setCurSel(l->keyToRow(e.key), {});
        e.handled = true;
    }
    ui::Dialog::onKeyDown(e);
}

namespace librarian {

// Registers the opener that fields call to start a search. The first field set in the request, in
// the order parameter, patch, file, picks the constructor; a request with none opens nothing. The
// dialog applies its result to the field itself, so doModal()'s result is not needed.
void InstallParamSearch()
{
    SetParamSearchOpener([](const ParamSearchRequest& request) {
        const WindowId parent = request.window ? request.window->windowId() : nullptr;
        if (request.edit) {
            ParamSearchDlg dialog(request.edit, parent);
            dialog.doModal();
        } else if (request.patch) {
            ParamSearchDlg dialog(request.patch, parent);
            dialog.doModal();
        } else if (request.file) {
            ParamSearchDlg dialog(request.file, parent);
            dialog.doModal();
        }
    });
}

} // namespace librarian
