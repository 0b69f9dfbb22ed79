#pragma once
// Named profiles of some kind (settings sets its owner reads and writes) kept
// as "<name>.prf" files in a folder of their own under the configuration
// folder: a name field with a completer of the existing names and buttons to
// clear, save and delete. The widget handles names, files, questions and
// errors; the owner writes and reads a profile when told which file.
#include "core/Signal.h"
#include "core/Vector.h"
#include "ui/CompositeWidget.h"

#include <string>

namespace ui {

class Button;
class EditBox;
class Label;

class ProfileWidget : public CompositeWidget
{
public:
    // An empty label shows no label row. Creates the profile folder.
    ProfileWidget(const std::string& label, const std::string& kind, Window& window);
    ~ProfileWidget() override;

    // The profile file of a name ("" for a name that cleans to nothing).
    std::string getFilename(const std::string& name) const;
    // The file title of a path.
    static std::string getProfileName(const std::string& path);
    // The titles of the folder's ".prf" files, in the order listed.
    qv::vector<std::string> getProfileNames() const;
    void setToolTips(const std::string& clearTip, const std::string& saveTip, const std::string& deleteTip);
    void clearText();

    void onClear();
    // Asks before replacing an existing profile, creates the file of a new
    // name empty (an existing one is left as it is for the owner to replace)
    // and emits profileSaved with its path.
    void onSave();
    // Asks, then deletes the profile's file.
    void onDelete();

    const std::string& profileFolder() const { return m_folder; }
    EditBox* editBox() const { return m_edit; }
    Label* label() const { return m_label; }
    Button* clearButton() const { return m_clear; }
    Button* saveButton() const { return m_save; }
    Button* deleteButton() const { return m_delete; }

    qv::signal<> cleared;
    // The path of an existing profile the user picked.
    qv::signal<std::string> profileSelected;
    // The path of the profile file to write now.
    qv::signal<std::string> profileSaved;

private:
    void onPicked(const std::string& name);

    Button* m_clear = nullptr;
    Button* m_save = nullptr;
    Button* m_delete = nullptr;
    EditBox* m_edit = nullptr;
    Label* m_label = nullptr;
    std::string m_folder;
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};

} // namespace ui
