#pragma once
// The file types of a document window: DocTemplate describes one type (id,
// title in the file dialogs, extensions, name of a new document, icon), and
// DocTemplateOwner keeps a window's types, the filters of its Open dialog and
// its recent-files menu. It finds the type of a path by its extension, builds
// the filter texts of the file dialogs and records, removes and reopens
// recent files.
#include "core/Vector.h"

#include <chrono>
#include <functional>
#include <set>
#include <string>

namespace ui {
class Menu;
class MruFileMenu;
class Window;
} // namespace ui

class DocTemplate
{
public:
    DocTemplate(int id, std::string description, qv::vector<std::string> extensions, std::string name,
                std::string icon)
        : id(id), description(std::move(description)), extensions(std::move(extensions)), name(std::move(name)),
          icon(std::move(icon))
    {
    }

    // "Description (*.ext1;*.ext2)".
    std::string buildFilter() const;

    // The window's createDocument(id) makes documents of this type.
    int id;
    std::string description;
    // Without the dot.
    qv::vector<std::string> extensions;
    // The path (and title) of a new, never saved document.
    std::string name;
    std::string icon;
};

class DocTemplateOwner
{
public:
    DocTemplateOwner() = default;
    ~DocTemplateOwner();
    DocTemplateOwner(const DocTemplateOwner&) = delete;
    DocTemplateOwner& operator=(const DocTemplateOwner&) = delete;

    // Every template's filter, in template order.
    qv::vector<std::string> buildSingleFilters() const;
    // One filter under the title with the extensions of all templates.
    std::string buildMultiFilter(const std::string& title) const;
    // One filter under the title with the extensions of the first template of
    // each id, in the order of the ids; unknown ids add nothing.
    std::string buildMultiFilter(const std::string& title, const qv::vector<int>& ids) const;
    // Every extension once, as registered.
    std::set<std::string> allExtenstions() const;
    // The first template with the path's extension (any letter case), or null.
    const DocTemplate* getDocTemplate(const std::string& path) const;
    // The first template with the id, or null.
    const DocTemplate* templateById(int id) const;

    // Appends the recent-files menu (16 entries, stored under "MRU") to
    // `menu`; choosing an entry opens it in `window` (the connection belongs
    // to the window).
    void addMruMenu(ui::Window& window, ui::Menu* menu, const std::string& title);
    // Moves the path to the top of the recent files when its type is known.
    void addToMru(const std::string& path);
    void removeFromMru(const std::string& path);
    // The path in the recent-files slot (0 to 15), or "".
    std::string mruFileAt(int index) const;

    // What choosing a recent file does: opens it when it exists; offers to
    // remove it from the list when it is not there; otherwise (no
    // permission, a disk that does not answer) says why it cannot be opened
    // and keeps it.
    void openRecentFile(ui::Window& window, const std::string& path);

    // Asks for the path's FileStatus on a thread of its own and waits at
    // most the existence limit for the answer (a hung network volume must
    // not freeze the program): 0 when it exists, ETIMEDOUT when no answer
    // came in time.
    static int fileStatusWithin(const std::string& path);
    // The existence check (FileStatus unless a test replaces it); returns
    // the previous one.
    using FileStatusFunction = std::function<int(const std::string&)>;
    static FileStatusFunction setFileStatus(FileStatusFunction check);
    // How long fileStatusWithin waits (3 s unless changed); returns the previous.
    static std::chrono::milliseconds setExistenceLimit(std::chrono::milliseconds limit);

    ui::MruFileMenu* mruMenu = nullptr;
    qv::vector<DocTemplate> templates;
    qv::vector<std::string> filters;
};
