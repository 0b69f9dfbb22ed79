/*
 * Lets the user pick one file and reports each choice. Keys, wheel, arrows and side buttons go
 * through selectFile, which asks getFilename for a neighbour in the sorted folder listing. The
 * drop-down menu yields a path directly, and both routes end in setFilename, which stores and
 * shows the path before emitting fileChanged. The folder and extension list are read from the
 * profile in the constructor and written back in the destructor.
 */
#include "editor/MidiFileEdit.h"

#include "core/CoreApp.h"
#include "core/EnumFiles.h"
#include "core/NaturalSorter.h"
#include "core/Paths.h"
#include "editor/MidiEdit.h"
#include "editor/Panel.h"
#include "editor/ParamSearch.h"
#include "ui/Clipboard.h"
#include "ui/ColorSettings.h"
#include "ui/Events.h"
#include "ui/InputState.h"
#include "ui/MruMenu.h"
#include "ui/Painter.h"

#include <algorithm>
#include <filesystem>

namespace {
// One runner shared by all controls, created on first use. While it is empty, dropDown opens the
// built-in FolderMenu.
MidiFileEdit::FolderMenuRunner& folderMenuRunner()
{
    static MidiFileEdit::FolderMenuRunner runner;
    return runner;
}

// Resolves a relative path against the working directory. An empty path stays empty, so dropDown
// can still tell that no file is set, and on error the input comes back unchanged.
std::string absolute(const std::string& path)
{
    if (path.empty())
        return path;
    std::error_code ec;
    const auto a = std::filesystem::absolute(path, ec);
    return ec ? path : a.string();
}

std::string nameOf(const std::string& path)
{
    return std::filesystem::path(path).filename().string();
}
} // namespace

MidiFileEdit::MidiFileEdit(ui::Window& window, IMidiDeviceClient* client, const FileEditInfo& description)
    : MidiCtrl(window, client, description)
{
    setTabStop(true);
    // Without a CoreApp instance the folder and extensions simply stay empty.
    if (CoreApp* app = CoreApp::instance()) {
        m_folder = app->readProfileString(section(), "folder", std::string());
        m_extensions = app->readProfileStrings(section(), "ext");
    }
    updateTooltip();
}

MidiFileEdit::~MidiFileEdit()
{
    // The section name is built from the title alone, so controls with equal titles share these
    // entries and the last one destroyed decides what is kept.
    if (CoreApp* app = CoreApp::instance()) {
        app->writeProfileString(section(), "folder", m_folder);
        app->writeProfileStrings(section(), "ext", m_extensions);
    }
}

MidiFileEdit::FolderMenuRunner MidiFileEdit::setFolderMenuRunner(FolderMenuRunner runner)
{
    // Hands back the previous runner so that the caller can restore it afterwards.
    return std::exchange(folderMenuRunner(), std::move(runner));
}

void MidiFileEdit::init()
{
    m_arrow = 0;
    m_keyMoved = false;
}

void MidiFileEdit::setFolder(const std::string& folder)
{
    m_folder = folder;
    updateTooltip();
}

void MidiFileEdit::updateDisplay()
{
    ui::Widget::setText(m_file.empty() ? std::string() : GetNiceFileTitle(m_file));
    invalidate();
}

void MidiFileEdit::setFilename(const std::string& path)
{
    m_file = path;
    updateDisplay();
    // The events run below may destroy this control. The token is taken first, and no member may
    // be touched afterwards until it has been checked.
    std::weak_ptr<void> alive = aliveToken();
    CoreApp::repeatProcessEvents(1);
    if (alive.expired())
        return;
    if (CoreApp::isGuiThread()) {
        fileChanged(path);
    } else {
        // Off the GUI thread the signal is posted instead of emitted. The path is captured by
        // value because the caller's string may be gone by then, and the token is tested again
        // when the call runs.
        CoreApp::post([this, alive, path] {
            if (!alive.expired())
                fileChanged(path);
        });
    }
}

std::string MidiFileEdit::getFilename(SelectFile which) const
{
    // The folder of the current path (also when the file is gone from it).
    qv::vector<std::string> files;
    if (!m_file.empty()) {
        std::error_code ec;
        const std::string full = absolute(m_file);
        // If the current path is itself a folder, that folder is listed; otherwise the parent
        // folder is.
        const std::string folder =
            std::filesystem::is_directory(full, ec) ? full : std::filesystem::path(full).parent_path().string();
        files = EnumFiles(folder, m_extensions, false);
    }
    // Compares bare names, in natural order: "take2" comes before "take10", which a plain string
    // comparison would reverse.
    std::sort(files.begin(), files.end(), [](const std::string& a, const std::string& b) {
        return strcmp_ansi_natural(nameOf(a).c_str(), nameOf(b).c_str()) < 0;
    });
    if (files.empty())
        return {};
    const std::string current = absolute(m_file);
    const auto it = std::find(files.begin(), files.end(), current);
    // The match is by exact string. A current file that is not in the listing gives the first
    // file, whichever step was asked for, even Last.
    if (it == files.end())
        return files.front();
    // Signed arithmetic matters here: at index 0, i - 1 is -1 and is clamped to 0, where an
    // unsigned index would wrap. With three files last is 2, so Next at index 2 stays there
    // instead of going round.
    const long i = long(it - files.begin()), last = long(files.size()) - 1;
    switch (which) {
    case SelectFile::First:
        return files.front();
    case SelectFile::Last:
        return files.back();
    case SelectFile::Previous:
        return files[std::size_t(std::max(0L, i - 1))];
    case SelectFile::Next:
        return files[std::size_t(std::min(last, i + 1))];
    }
    return files.front();
}

// With no file set getFilename returns an empty string, equal to m_file, so nothing happens. At
// either end of the list an absolute current path comes back unchanged and is not reported again.
void MidiFileEdit::selectFile(SelectFile which)
{
    const std::string next = getFilename(which);
    if (next != m_file)
        setFilename(next);
}

void MidiFileEdit::dropDown(bool fromFolder)
{
    std::string chosen;
    RunDropDownMenu(*this, m_menuTime, [&](ui::Point at) {
        // The menu starts at the stored folder or at the current file; with no current file it
        // falls back to the folder.
        std::string root = fromFolder ? m_folder : absolute(m_file);
        if (root.empty())
            root = m_folder;
        chosen = folderMenuRunner() ? folderMenuRunner()(at, root, m_extensions, m_file)
                                    : FolderMenu::getFilename(at, root, m_extensions, m_file);
    });
    // An empty result means nothing was picked, so the current file stays and nothing is reported.
    if (!chosen.empty())
        setFilename(chosen);
}

ui::Rect MidiFileEdit::arrowRect() const { return ArrowStripRect(*this); }

void MidiFileEdit::arrowOrDropDown(ui::Point point, bool fromFolder)
{
    // 0 means the point lies outside both arrows, 1 is the arrow for the next file and any other
    // value the one for the previous file.
    const int arrow = ArrowAt(arrowRect(), point);
    if (arrow == 0) {
        dropDown(fromFolder);
        return;
    }
    // Remembered so that draw shows the arrow pressed until onMouseUp clears it.
    m_arrow = arrow;
    selectFile(arrow == 1 ? SelectFile::Next : SelectFile::Previous);
    invalidate();
}

void MidiFileEdit::browse()
{
    ParamSearchRequest request;
    request.file = this;
    request.window = parent();
    OpenParamSearch(request);
}

void MidiFileEdit::onKeyDown(const KeyEvent& e)
{
    const KeyboardState keys;
    // The Alt and Ctrl combinations must be tested before the keys.none() check, which leaves
    // every other modified key unhandled. Shift makes the menu start from the stored folder.
    if (keys.alt() && e.key == Key::Down) {
        e.handled = true;
        dropDown(keys.shift());
        return;
    }
    if (keys.ctrl() && !keys.alt() && e.key == 'C') {
        e.handled = true;
        ui::CopyTextToClipboard(text());
        return;
    }
    if (!keys.none())
        return;
    SelectFile which;
    switch (e.key) {
    case '+':
    case Key::Right:
    case Key::Down:
        which = SelectFile::Next;
        break;
    case '-':
    case Key::Left:
    case Key::Up:
        which = SelectFile::Previous;
        break;
    case Key::Home:
    case Key::PageUp:
        which = SelectFile::First;
        break;
    case Key::End:
    case Key::PageDown:
        which = SelectFile::Last;
        break;
    case Key::Return:
    case Key::Enter:
        e.handled = true;
        browse();
        return;
    default:
        return;
    }
    e.handled = true;
    m_keyMoved = true;
    selectFile(which);
}

void MidiFileEdit::onKeyUp(const KeyEvent&)
{
    m_keyMoved = false;
}

void MidiFileEdit::onMouseDown(const MouseEvent& e)
{
    e.handled = true;
    if (e.buttons == MouseButton::Left) {
        setFocused();
        arrowOrDropDown(ui::Point{float(e.x), float(e.y)}, KeyboardState().shift());
    } else if (e.buttons == MouseButton::Fifth) {
        selectFile(SelectFile::Next);
    } else if (e.buttons == MouseButton::Fourth) {
        selectFile(SelectFile::Previous);
    }
}

void MidiFileEdit::onMouseUp(const MouseEvent& e)
{
    // Any button's release ends the pressed look, not just the left one's.
    if (m_arrow != 0) {
        m_arrow = 0;
        invalidate();
    }
    if (e.buttons == MouseButton::Right) {
        e.handled = true;
        browse();
    }
}

void MidiFileEdit::onMouseWheel(const MouseEvent& e)
{
    e.handled = true;
    // Taking the focus lets the arrow keys continue from where the wheel stopped.
    setFocused();
    selectFile(e.wheel > 0 ? SelectFile::Previous : SelectFile::Next);
}

void MidiFileEdit::draw(ui::Painter& painter, ui::Rect r)
{
    const bool active = !isGrayed();
    DrawDropDownField(painter, *this, r, m_arrow, info.bold, active);
}
