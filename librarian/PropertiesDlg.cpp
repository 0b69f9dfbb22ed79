/*
 * Builds the form from the first patch and fills it once, either with that patch's values or with
 * the placeholder. After that the only activity is the length check that runs whenever the name
 * text changes. The caller reads the results through name(), category() and comment() while the
 * dialog object still exists.
 */
#include "librarian/PropertiesDlg.h"

#include "core/TextConversions.h"
#include "editor/CommonInfo.h"
#include "editor/MidiEdit.h"
#include "midi/PatchDump.h"
#include "ui/EditBox.h"
#include "ui/GroupWidget.h"
#include "ui/Layout.h"

namespace {

// Counts UTF-8 characters by skipping continuation bytes (binary 10xxxxxx): "né" has 3 bytes but
// counts as 2.
int characterCount(std::string_view text)
{
    int count = 0;
    for (char c : text)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80)
            ++count;
    return count;
}

} // namespace

PropertiesDlg::PropertiesDlg(IMidiDeviceClient* client, qv::vector<PatchDump*>* patches)
    : ui::Dialog("Patch Properties"), patches(patches)
{
    const PatchDump* first = patches && !patches->empty() ? patches->front() : nullptr;

    if (first) {
        const MidiParam param = first->paramName();
        if (param.address != -1) {
            nameEdit = new ui::EditBox(*this);
            // The native limit counts characters; the parameter holds bytes.
            m_nameBytes = param.size;
            nameEdit->native()->setMaxLength(param.size);
            connect(nameEdit->native()->textChanged, [this](const std::string& text) { limitNameBytes(text); });
        }
        if (first->paramCategory(false).address != -1) {
            categoryEdit = new MidiEdit(*this, client, EditInfo());
            categoryEdit->setItems(first->categorySection(true), 0, -1);
        }
    }
    // Created whatever the first patch looks like, which is why comment() needs no null check
    // while name() and category() do.
    commentEdit = new ui::EditBox(*this);

    auto* layout = new ui::VLayout(*this, 12);
    layout->setMargins(12, 12, 12, 12);
    auto* group = new ui::GroupWidget("Patch Properties", {}, 20, *this);
    if (nameEdit)
        group->addRow("Name:", nameEdit, 200);
    if (categoryEdit)
        group->addRow("Category:", categoryEdit, 200);
    group->addRow("Comments:", commentEdit, 323);
    layout->addRow(group);
    addButtons(layout, ui::ResultOK | ui::ResultCancel);
    setWindowLayout(layout);
    setClientSizeFixed();

    // With exactly one patch, first is not null, so it can be read without a test.
    if (patches && patches->size() == 1) {
        if (nameEdit)
            nameEdit->setText(first->name());
        if (categoryEdit)
            categoryEdit->changeValueText(first->printCategory(true));
        commentEdit->setText(first->comment);
    } else {
        if (nameEdit)
            nameEdit->setText(KeepText);
        if (categoryEdit)
            categoryEdit->setText(KeepText);
        commentEdit->setText(KeepText);
    }
}

PropertiesDlg::~PropertiesDlg() = default;

void PropertiesDlg::limitNameBytes(const std::string& text)
{
    if (m_nameBytes <= 0 || text.size() <= std::size_t(m_nameBytes))
        return;
    // The edit box cuts by characters, so the byte limit is converted. With a limit of 10, nine
    // ASCII letters and "é" take 11 bytes; the prefix stops at 9 bytes, and 9 characters stay. The
    // shortened text fits, so a further change signal returns at once.
    nameEdit->native()->native()->truncateChars(characterCount(qv::utf8_prefix(text, std::size_t(m_nameBytes))));
}

std::string PropertiesDlg::name() const
{
    return nameEdit ? nameEdit->text() : std::string();
}

std::string PropertiesDlg::category() const
{
    return categoryEdit ? categoryEdit->text() : std::string();
}

std::string PropertiesDlg::comment() const
{
    return commentEdit->text();
}
