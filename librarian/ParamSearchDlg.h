#pragma once
// ParamSearchDlg: the modal search over one long list: the values of a
// parameter's table (Parameter Search), the patches of a bank set or of the
// librarian's patch groups (Patch Browser), or the files of a file field's
// folder (File Browser). A filter field above the list narrows it; a calling
// field follows every settled selection, OK keeps it and Cancel puts back the
// value from before. Filter and size are remembered per calling field.
#include "core/Timer.h"
#include "midi/MidiDevice.h"
#include "midi/MidiMessage.h"
#include "ui/Dialog.h"

#include <string>

class BankSet;
class DeviceTable;
class MidiEdit;
class MidiFileEdit;
class MidiPatchEdit;
class NListCtrl;
class PatchGroupList;
namespace ui {
class EditBox;
template <class T>
class NComposite;
} // namespace ui

class ParamSearchDlg : public ui::Dialog, public MidiDeviceClient
{
public:
    ParamSearchDlg(MidiDevice* device, BankSet* banks, Patch patch, const std::string& title, WindowId parent);
    ParamSearchDlg(MidiDevice* device, PatchGroupList* groups, const std::string& title, WindowId parent);
    ParamSearchDlg(MidiEdit* field, WindowId parent);
    ParamSearchDlg(MidiPatchEdit* field, WindowId parent);
    ParamSearchDlg(MidiFileEdit* field, WindowId parent);
    ~ParamSearchDlg() override;

    qv::signal<int> valueSelected;
    SingleShotTimer filterTimer;
    PatchGroupList* groups = nullptr;
    BankSet* bankSet = nullptr;
    DeviceTable* table = nullptr;
    MidiEdit* paramEdit = nullptr;
    MidiPatchEdit* patchEdit = nullptr;
    MidiFileEdit* fileEdit = nullptr;
    int32_t initialValue = -1;
    int32_t value = -1;
    std::string valueText;
    std::string fileName;
    std::string title;
    ui::EditBox* edit = nullptr;
    ui::NComposite<NListCtrl>* list = nullptr;

    // The key of the remembered filter and size.
    std::string paramTitle() const;
    void loadFiltered(const std::string& filter);
    void loadBanks(std::string filter);
    void loadGroups(std::string filter);
    void loadParams(std::string filter);
    void loadFiles(const std::string& filter);
    static bool match(std::string name, const std::string& categoryFilter, const std::string& nameFilter);
    void setValueFromList();
    void itemSelected();
    void itemDoubleClicked();
    bool done(int result) override;
    void onKeyDown(const KeyEvent& e) override;

    NListCtrl* listCtrl() const;
    // How many times the list was filled (tests watch the debounce).
    int reloadCount() const { return m_reloads; }

private:
    void init();
    // Starts a name loader: folds and splits the filter, empties the list.
    void beginNames(std::string& filter, std::string& category, std::string& name);
    void endLoad(int current);

    int m_reloads = 0;
    // While done() applies the result: a selection settling meanwhile
    // applies nothing.
    bool m_ending = false;
};

// Splits a filter at its first ':' into category and name.
void parse_filters(const std::string& text, std::string& category, std::string& name);
// Lower case byte by byte, only for a text of bytes below 0x80.
std::string FoldFilterText(std::string text);

namespace librarian {
// Installs the dialog as the edit fields' search opener.
void InstallParamSearch();
} // namespace librarian
