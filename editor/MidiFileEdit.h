#pragma once
// MidiFileEdit: the file selector of the editor panels (kind 10). Holds the
// path of one file, shows its readable title, steps through the files of its
// folder that have one of its extensions (in natural order of their names),
// pops up a menu of a folder's files and reports every new choice through
// fileChanged. Its folder and extensions persist under "MidiFileEdit_<title>".
// It talks to no instrument.
#include "editor/MidiCtrl.h"

#include <cstdint>
#include <functional>
#include <string>

enum class SelectFile : int { First = 0, Previous = 1, Next = 2, Last = 3 };

class MidiFileEdit : public MidiCtrl<ui::Widget, ItemType::FileEdit, FileEditInfo>
{
public:
    MidiFileEdit(ui::Window& window, IMidiDeviceClient* client, const FileEditInfo& description);
    ~MidiFileEdit() override;

    qv::signal<std::string> fileChanged;

    void init();
    const std::string& filename() const { return m_file; }
    const std::string& folder() const { return m_folder; }
    const qv::vector<std::string>& extensions() const { return m_extensions; }
    void setFolder(const std::string& folder);
    void setExtensions(const qv::vector<std::string>& extensions) { m_extensions = extensions; }
    // Stores and shows the path, lets 1 ms of events run, then reports it.
    void setFilename(const std::string& path);
    std::string getFilename(SelectFile which) const;
    void selectFile(SelectFile which);
    void dropDown(bool fromFolder);
    void arrowOrDropDown(ui::Point point, bool fromFolder);
    void browse();
    void updateDisplay();
    void updateTooltip() { setTip(m_folder); }
    int pressedArrow() const { return m_arrow; }
    ui::Rect arrowRect() const;

    // The file menu (tests replace it): (screen point, root, extensions,
    // current) -> the chosen path or "".
    using FolderMenuRunner =
        std::function<std::string(ui::Point, const std::string&, const qv::vector<std::string>&, const std::string&)>;
    static FolderMenuRunner setFolderMenuRunner(FolderMenuRunner runner);

    void setParamsIter(const Iter&) override {}
    void onKeyDown(const KeyEvent& e) override;
    void onKeyUp(const KeyEvent& e) override;
    void onMouseDown(const MouseEvent& e) override;
    void onMouseUp(const MouseEvent& e) override;
    void onMouseDoubleClick(const MouseEvent& e) override { onMouseDown(e); }
    void onMouseWheel(const MouseEvent& e) override;
    void draw(ui::Painter& painter, ui::Rect rect) override;

private:
    std::string section() const { return "MidiFileEdit_" + info.title; }

    std::string m_file;
    std::string m_folder;
    qv::vector<std::string> m_extensions;
    int m_arrow = 0;
    bool m_keyMoved = false;
    int64_t m_menuTime = 0;
};
