// The program binary starts and ends cleanly.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

TEST(Program, StartsAndExitsCleanly)
{
    const char* argv[] = {FERROWIN_PROGRAM, nullptr};
    pid_t pid = -1;
    ASSERT_EQ(posix_spawn(&pid, FERROWIN_PROGRAM, nullptr, nullptr, const_cast<char**>(argv), environ), 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}
