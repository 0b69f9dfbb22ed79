/*
 * Turns file names into keybank records by way of a pattern the user types. The constructor makes
 * one list row per path; an edit of the pattern restarts a short timer whose callback, reparse,
 * runs an EntryParser over the row titles and writes texts and match flags into the list's items,
 * from which the list draws its cells. On OK, done reparses once more and gives the texts to
 * KeybankInfosOf, which converts them and derives the low velocities. The order of importEntries
 * ties this together: an entry's index is also the index in ExtractInfo::values and the list
 * column minus 2.
 */
#include "app/SampleImportDlg.h"

#include "core/Color.h"
#include "core/Formatter.h"
#include "core/NoteNames.h"
#include "core/Paths.h"
#include "core/TextConversions.h"
#include "ui/Button.h"
#include "ui/Command.h"
#include "ui/HistoryCombo.h"
#include "ui/Label.h"
#include "ui/Layout.h"
#include "ui/RichLabel.h"

#include <algorithm>
#include <chrono>
#include <optional>

const qv::vector<Entry> importEntries = {
    {"Instrument Name", qv::vector<std::string>{"name"}},
    {"Root Key", qv::vector<std::string>{"key", "root"}},
    {"Velocity Limit", qv::vector<std::string>{"velo", "velocity"}},
};

// ---- ExtractInfoListView ----------------------------------------------------------------

ExtractInfoListView::ExtractInfoListView(ui::Window& window) : NListView(window) { setColumnSizingFixed(); }

std::string ExtractInfoListView::headerText(int column) const
{
    static const char* const titles[] = {"#", "Filename", "Instrument Name", "Root Key", "Velocity Limit"};
    return column >= 0 && column < 5 ? titles[column] : std::string();
}

std::string ExtractInfoListView::itemText(int row, int column) const
{
    if (row < 0 || row >= rows())
        return {};
    const ExtractInfo& info = items[static_cast<std::size_t>(row)];
    switch (column) {
    case 0:
        return std::to_string(row + 1);
    case 1:
        return info.fileName;
    case 2:
        // Only the name column carries the remark; the key and velocity columns of such a row go
        // on to show their values.
        if (info.unmatched)
            return "(no match)";
        [[fallthrough]];
    case 3:
    case 4: {
        // Columns 2, 3 and 4 read values 0, 1 and 2. The size test covers a row with fewer values.
        const auto k = static_cast<std::size_t>(column - 2);
        return k < info.values.size() ? info.values[k] : std::string();
    }
    default:
        return {};
    }
}

int ExtractInfoListView::modelColumnWidth(int column) const
{
    static const int widths[] = {30, 0, 160, 90, 90};
    if (column < 0 || column >= 5)
        return 0;
    // Widths are given before UI scaling: at a scale of 1.5 the 160 becomes 240.
    return static_cast<int>(static_cast<float>(widths[column]) * scaleUIX());
}

// ---- Conversions --------------------------------------------------------------------------

namespace {

// The value of a text of decimal digits only, saturated above 1000 so that
// a long run cannot overflow; nothing for any other text.
std::optional<int> digitsValue(const std::string& text)
{
    if (text.empty())
        return std::nullopt;
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        // Clamping at each step keeps the sum at 10009 or less: "99999" runs through 9, 99, 999,
        // 1000, 1000.
        value = std::min(value * 10 + (c - '0'), 1000);
    }
    return value;
}

} // namespace

int RootKeyOfText(const std::string& text)
{
    // A text of digits is settled here: "200" gives -1 and is not tried as a note name afterwards.
    if (const auto number = digitsValue(text))
        return *number <= 127 ? static_cast<int>(*number) : -1;
    if (text.empty())
        return -1;
    int note = ParseNote(text);
    // The octave is added only after the text has failed as it stands, so "C3" is not read as
    // "C31".
    if (note == -1)
        note = ParseNote(text + "1");
    return note;
}

int VelocityLimitOfText(const std::string& text)
{
    const int value = StringToIntBase(text, 10, -1);
    // 0 and 128 both become -1, the mark by which KeybankInfosOf knows a row without a limit.
    return value >= 1 && value <= 127 ? value : -1;
}

// Works in two passes, because a low velocity depends on the limits of all rows. Limits of 100,
// 40, 100 and none give the sorted list 40, 100; the rows then span 41 to 100, 1 to 40 and 41 to
// 100, and the last keeps a high of -1 with a low of 1.
qv::vector<KeybankInfo> KeybankInfosOf(const qv::vector<qv::vector<std::string>>& values)
{
    qv::vector<KeybankInfo> infos;
    infos.reserve(values.size());
    qv::vector<int> limits;
    for (const auto& row : values) {
        KeybankInfo info;
        // A row may hold fewer than three texts; a missing one counts as empty, which yields -1
        // for the key and the limit.
        info.name = row.size() > 0 ? row[0] : std::string();
        info.rootKey = RootKeyOfText(row.size() > 1 ? row[1] : std::string());
        info.velocityHigh = VelocityLimitOfText(row.size() > 2 ? row[2] : std::string());
        if (info.velocityHigh != -1)
            limits.push_back(info.velocityHigh);
        infos.push_back(std::move(info));
    }
    std::sort(limits.begin(), limits.end());
    limits.erase(std::unique(limits.begin(), limits.end()), limits.end());
    for (KeybankInfo& info : infos) {
        // A high velocity other than -1 is itself in limits, so the search lands on it and the
        // element before it is the next smaller limit. The test for begin() keeps at - 1 inside
        // the vector.
        const auto at = std::lower_bound(limits.begin(), limits.end(), info.velocityHigh);
        info.velocityLow = info.velocityHigh == -1 || at == limits.begin() ? 1 : *(at - 1) + 1;
    }
    return infos;
}

// ---- SampleImportDlg ----------------------------------------------------------------------

namespace {
const qv::vector<std::string> kDefaultPatterns{"{name} {key} {velo}", "{name}-{key}-{velo}", "{name}_{key}_{velo}"};
}

Color SampleImportDlg::errorColor() { return Color().setRgb(170, 0, 0).setAlpha(255); }

SampleImportDlg::SampleImportDlg(const qv::vector<std::string>& files)
    : ui::Dialog("Extract Keybank Information from Filenames", nullptr)
{
    auto* layout = new ui::VLayout(*this, 8);
    layout->setMargins(12, 12, 12, 12);
    setWindowLayout(layout);

    layout->addRow(new ui::Label("Enter filename matching pattern:", *this));
    auto* row = new ui::HLayout(*this, 0);
    m_pattern = row->addItemFixed(new ui::HistoryCombo(*this), 240);
    m_pattern->showClearButton(true);
    row->addSpacer(*this, 2);
    m_fieldButton = row->addItemFixed(new ui::Button(std::string(), *this), 22);
    m_fieldButton->setIconWithSize("symbol:arrow-down", 14);
    // The menu has no entries yet; they are added further down to this same member.
    m_fieldButton->setDropDownMenu(&m_fieldMenu);
    row->addSpacer(*this, 12);
    m_status = row->addExpanded(new RichLabel(*this), 1);
    layout->addRow(row);
    layout->addRow(new ui::Label("Extracted info:", *this));
    m_list = layout->addExpanded(new ui::NComposite<ExtractInfoListView>(*this), 1);
    addButtons(layout, ui::ResultOK | ui::ResultCancel);
    if (ui::Button* skip = getButton(ui::ResultCancel))
        skip->setText("Skip");

    // The rows must exist before the first reparse, which fills in their values and counts the
    // matches.
    for (const std::string& path : files) {
        ExtractInfo info;
        info.fileName = GetFileName(path);
        info.fileTitle = GetFileTitle(path);
        list()->items.push_back(std::move(info));
    }
    list()->updateContents(true, true);

    for (std::size_t k = 0; k < importEntries.size(); ++k) {
        ui::Command* entry = m_fieldMenu.addCommand(importEntries[k].title);
        // k is captured by value, as the loop variable is gone by the time a menu entry is chosen.
        connect(entry->triggered, [this, k] { insertField(static_cast<int>(k)); });
    }

    m_pattern->setupHistory("Entries", 10, kDefaultPatterns);
    m_timer.callback = [this] { reparse(); };
    // Each change starts the wait afresh, so fast typing costs one pass over the rows instead of
    // one per key.
    connect(m_pattern->textChanged, [this](const std::string&) { m_timer.restart(std::chrono::milliseconds(100)); });
    m_pattern->setFirstItem();
    if (m_pattern->text().empty()) {
        // Nothing stored yet: the first default pattern.
        const qv::vector<std::string> history = m_pattern->readHistory(kDefaultPatterns);
        if (!history.empty())
            m_pattern->setText(history.front());
    }
    // Fills the table at once, without waiting for the timer.
    reparse();

    const float s = scaleUIX();
    persistWindowSize("SampleImportDlg", ui::Size{700 * s, 560 * s});
}

// The timer's callback holds this, so a pending run must not outlive the dialog.
SampleImportDlg::~SampleImportDlg() { m_timer.cancel(); }

void SampleImportDlg::insertField(int k)
{
    if (k < 0 || static_cast<std::size_t>(k) >= importEntries.size())
        return;
    // An entry's first key serves as its placeholder: k = 1 appends "{key}", although "{root}"
    // names the same field.
    m_pattern->setText(qv::sprintf("%s{%s}", m_pattern->text(), importEntries[static_cast<std::size_t>(k)].keys[0]));
    m_timer.restart(std::chrono::milliseconds(100));
}

void SampleImportDlg::reparse()
{
    m_status->clear();
    const EntryParser parser(m_pattern->text());
    std::string error;
    // Both kinds of bad pattern end up in error; whether it is empty then decides for all rows if
    // the pattern is applied.
    if (!parser.regex)
        error = "{} mismatch";
    else if (!parser.regex->error().empty())
        error = parser.regex->error();

    int matched = 0;
    for (ExtractInfo& info : list()->items) {
        bool match = false;
        if (error.empty())
            info.values = parser.parseEntries(importEntries, info.fileTitle, &match);
        else
            info.values = qv::vector<std::string>(importEntries.size());
        // With an invalid pattern the rows stay blank instead of claiming "(no match)", since
        // nothing was compared.
        info.unmatched = error.empty() && !match;
        matched += match ? 1 : 0;
    }
    // With a valid pattern and no rows, none of the branches below applies and the status stays
    // empty.
    const int total = list()->rows();
    if (!error.empty())
        m_status->addColorText(qv::sprintf("Syntax error: %s", error), [] { return errorColor(); });
    else if (total > 0 && matched == 0)
        m_status->addColorText(total == 1 ? std::string("The file name does not match the pattern")
                                          : std::string("No file name matches the pattern"),
                               [] { return errorColor(); });
    else if (total > 0)
        m_status->addText(matched < total ? qv::sprintf("%d of %d file names match", matched, total)
                          : total == 1    ? std::string("The file name matches")
                                          : qv::sprintf("All %d file names match", total));
    list()->updateContents(false, false);
}

bool SampleImportDlg::done(int code)
{
    m_timer.cancel();
    if (code != ui::ResultOK)
        return true;
    m_pattern->setItem(m_pattern->text());
    // The values are those of the text as it stands now, also when the
    // preview has not caught up with the last keystrokes.
    reparse();
    qv::vector<qv::vector<std::string>> values;
    for (const ExtractInfo& info : list()->items)
        values.push_back(info.values);
    // Rows without a match are passed on too, so result gets as many records as the list has rows.
    result = KeybankInfosOf(values);
    return true;
}
