#pragma once
// The patch properties dialog: the name, category and comment of one or
// several librarian patches. With one patch the fields show its values; with
// several (or none) they read "<keep>", and a field still reading "<keep>"
// on OK is meant to leave that property alone. The dialog changes no patch:
// its caller reads the texts and writes them.
#include "core/Vector.h"
#include "ui/Dialog.h"

#include <string>

class IMidiDeviceClient;
class MidiEdit;
class PatchDump;
namespace ui {
class EditBox;
}

class PropertiesDlg : public ui::Dialog
{
public:
    // Which fields exist is decided by the first patch alone. The vector
    // outlives the dialog.
    PropertiesDlg(IMidiDeviceClient* client, qv::vector<PatchDump*>* patches);
    ~PropertiesDlg() override;

    // The name field's text; empty without a name field.
    std::string name() const;
    // The category field's shown text; empty without a category field.
    std::string category() const;
    std::string comment() const;

    qv::vector<PatchDump*>* patches = nullptr;
    ui::EditBox* nameEdit = nullptr;
    MidiEdit* categoryEdit = nullptr;
    ui::EditBox* commentEdit = nullptr;

private:
    // Cuts the name field to the name parameter's size in bytes, never
    // inside a character.
    void limitNameBytes(const std::string& text);

    int m_nameBytes = 0;
};

// The placeholder of a field that leaves its property unchanged.
inline constexpr char KeepText[] = "<keep>";
