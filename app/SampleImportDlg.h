#pragma once
// The dialog that reads keybank details out of the names of imported audio
// files: the user types a file-name pattern with placeholders ("{name}
// {key} {velo}"), the table below shows what it extracts from every file
// name 100 ms after the last keystroke, and OK turns the extracted texts
// into one KeybankInfo per file for the caller. Skip leaves `result` empty.
#include "audio/KeybankInfo.h"
#include "core/EntryParser.h"
#include "core/Timer.h"
#include "core/Vector.h"
#include "ui/Dialog.h"
#include "ui/Menu.h"
#include "ui/NComposite.h"
#include "ui/NListView.h"

#include <string>

class RichLabel;

namespace ui {
class Button;
class HistoryCombo;
} // namespace ui

// The fields a file-name pattern can fill, in this order: the instrument
// name ("name"), the root key ("key", "root") and the velocity limit
// ("velo", "velocity").
extern const qv::vector<Entry> importEntries;

// One preview row: the file's name as shown, the text the pattern is
// applied to (no folder, no extension), one value per import field, and
// whether a valid pattern failed to match the title (the row then says so).
struct ExtractInfo
{
    std::string fileName;
    std::string fileTitle;
    qv::vector<std::string> values = qv::vector<std::string>(3);
    bool unmatched = false;
};

class ExtractInfoListView : public NListView
{
public:
    explicit ExtractInfoListView(ui::Window& window);

    int rows() const override { return static_cast<int>(items.size()); }
    int columns() const override { return 5; }
    std::string headerText(int column) const override;
    std::string itemText(int row, int column) const override;
    int modelColumnWidth(int column) const override;

    qv::vector<ExtractInfo> items;
};

// The root key of an extracted text: a number made of digits only in
// 0 .. 127, else a note name ("C3" is 60), else a note name without octave
// read in octave 1 ("D#" is 39); -1 when none of these.
int RootKeyOfText(const std::string& text);
// The velocity limit of an extracted text: a decimal number in 1 .. 127,
// else -1.
int VelocityLimitOfText(const std::string& text);
// One record per row of extracted values (name, root key text, velocity
// limit text). The low velocity of a row is one above the next smaller
// distinct limit found, 1 for the smallest limit and for rows without one.
qv::vector<KeybankInfo> KeybankInfosOf(const qv::vector<qv::vector<std::string>>& values);

class SampleImportDlg : public ui::Dialog
{
public:
    // The full paths of the imported audio files.
    explicit SampleImportDlg(const qv::vector<std::string>& files);
    ~SampleImportDlg() override;

    // OK stores the pattern in the history and fills `result`; any other
    // result leaves it empty. The dialog always ends.
    bool done(int code) override;

    // Applies the pattern box's text to every row and reloads the table;
    // the status tells how many file names match (in red when none does),
    // and an invalid pattern shows its error in red and clears the values.
    void reparse();
    // Appends the placeholder of import field k to the pattern, as the
    // field menu's entry k does.
    void insertField(int k);

    ExtractInfoListView* list() const { return m_list->native(); }
    RichLabel* statusLabel() const { return m_status; }
    ui::HistoryCombo* patternBox() const { return m_pattern; }
    ui::Button* fieldButton() const { return m_fieldButton; }
    ui::Menu& fieldMenu() { return m_fieldMenu; }
    SingleShotTimer& reparseTimer() { return m_timer; }

    // One record per file when the dialog ended with OK, else empty.
    qv::vector<KeybankInfo> result;

    // The colour of the error text: opaque red 170, green 0, blue 0.
    static Color errorColor();

private:
    ui::NComposite<ExtractInfoListView>* m_list = nullptr;
    RichLabel* m_status = nullptr;
    ui::HistoryCombo* m_pattern = nullptr;
    ui::Button* m_fieldButton = nullptr;
    ui::Menu m_fieldMenu;
    SingleShotTimer m_timer;
};
