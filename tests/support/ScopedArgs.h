#pragma once
// The process arguments (argument 0 included) replaced while the object
// lives, then put back as the test found them.
#include "core/Startup.h"

#include <string>
#include <utility>
#include <vector>

namespace testsupport {

class ScopedArgs
{
public:
    explicit ScopedArgs(std::vector<std::string> args)
    {
        m_old.push_back(AppStartCommand());
        for (const std::string& a : AppArgs())
            m_old.push_back(a);
        set(std::move(args));
    }
    ~ScopedArgs() { set(m_old); }
    ScopedArgs(const ScopedArgs&) = delete;
    ScopedArgs& operator=(const ScopedArgs&) = delete;

private:
    static void set(std::vector<std::string> args)
    {
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        SetArgs(int(args.size()), argv.data());
    }
    std::vector<std::string> m_old;
};

} // namespace testsupport
