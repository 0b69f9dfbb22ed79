#pragma once
// The ways a folder or a disk refuses a new file, each set up in a temporary
// folder of its own, with the words a writer must give for it. A row that
// cannot be set up here (a full disk needs a small disk mounted, another
// user's file needs root) carries why it was left out instead of a target.
// Rows marked `asUser` are written without root's rights
// (testsupport::ScopedUnprivileged over `root()`), since root passes every
// permission.
#include "tests/support/TempDir.h"
#include "tests/support/Unprivileged.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace coretest {

class RefusedWrites
{
public:
    struct Row
    {
        std::string name;
        std::string target;   // the file to write; "" when left out
        std::string why;      // what the writer must say
        bool asUser = false;
        std::string leftOut;  // why the row could not be set up
    };

    RefusedWrites()
    {
        namespace fs = std::filesystem;
        const fs::path root = m_dir.path();
        rows.push_back({"missing folder", (root / "gone" / "x.bin").string(), "The folder does not exist", false, ""});

        fs::create_directories(root / "x.folder" / "inside");
        rows.push_back({"a folder in the file's place", (root / "x.folder").string(), "It is a folder", false, ""});

        fs::create_directories(root / "ro");
        ::chmod((root / "ro").c_str(), 0555);
        rows.push_back({"read-only folder", (root / "ro" / "x.bin").string(), "No permission to write there", true, ""});

        // A shared folder (sticky, open to all) with a file of root's: only
        // its owner may replace it.
        Row shared{"another user's file in a shared folder", "", "No permission to write there", true, ""};
        if (::geteuid() == 0) {
            fs::create_directories(root / "shared");
            ::chmod((root / "shared").c_str(), 01777);
            std::ofstream(root / "shared" / "x.bin") << "root's";
            shared.target = (root / "shared" / "x.bin").string();
        } else {
            shared.leftOut = "only root can place another user's file";
        }
        rows.push_back(shared);

        // A disk of 64 KiB: more than that cannot be written.
        Row full{"full disk", "", "The disk is full", false, ""};
        fs::create_directories(root / "disk");
        if (::mount("tmpfs", (root / "disk").c_str(), "tmpfs", 0, "size=64k") == 0) {
            m_mounted = (root / "disk").string();
            full.target = (root / "disk" / "x.bin").string();
        } else {
            full.leftOut = "no small disk could be mounted";
        }
        rows.push_back(full);
    }
    ~RefusedWrites()
    {
        if (!m_mounted.empty())
            ::umount2(m_mounted.c_str(), MNT_DETACH);
        ::chmod((m_dir.path() / "ro").c_str(), 0755);
    }
    RefusedWrites(const RefusedWrites&) = delete;
    RefusedWrites& operator=(const RefusedWrites&) = delete;

    const std::filesystem::path& root() const { return m_dir.path(); }
    // What a target holds: the file's text, "" for no file or a folder.
    static std::string contents(const std::string& target)
    {
        std::error_code ec;
        return std::filesystem::is_regular_file(target, ec) ? testsupport::readText(target) : std::string();
    }
    // Runs `write(row)` for every row that could be set up, under the row's
    // name, as "nobody" for the rows that need it; returns the rows left
    // out and why ("" for none), for the test to skip with.
    template <class Write>
    std::string forEachRow(Write write) const
    {
        std::string leftOut;
        for (const Row& row : rows) {
            SCOPED_TRACE(row.name);
            if (row.target.empty()) {
                leftOut += row.name + ": " + row.leftOut + "; ";
                continue;
            }
            std::optional<testsupport::ScopedUnprivileged> user;
            if (row.asUser) {
                user.emplace(root());
                if (!user->active()) {
                    leftOut += row.name + ": " + user->why() + "; ";
                    continue;
                }
            }
            write(row);
        }
        return leftOut;
    }
    // More than the full disk holds.
    static constexpr size_t kBytes = size_t(1) << 20;

    std::vector<Row> rows;

private:
    testsupport::TempDir m_dir;
    std::string m_mounted;
};

} // namespace coretest
