#pragma once
// The existence check of the files to open, scripted. While an
// AnsweredExistenceCheck lives, the check answers with its function within
// its limit (a status as FileStatus gives: 0 there, ENOENT not there,
// EACCES out of reach ...). A HungExistenceCheck is a disk that does not
// answer: the check answers "exists" (status 0) only once released (at the
// latest at its end), long after a limit of 50 ms. The check and the limit
// go back to theirs at the end.
#include "ui/DocTemplate.h"

#include <chrono>
#include <future>
#include <string>
#include <utility>

namespace uitest {

class AnsweredExistenceCheck
{
public:
    explicit AnsweredExistenceCheck(DocTemplateOwner::FileStatusFunction check,
                                    std::chrono::milliseconds limit = std::chrono::milliseconds(3000))
        : m_limit(DocTemplateOwner::setExistenceLimit(limit)),
          m_check(DocTemplateOwner::setFileStatus(std::move(check)))
    {
    }
    ~AnsweredExistenceCheck()
    {
        DocTemplateOwner::setFileStatus(m_check);
        DocTemplateOwner::setExistenceLimit(m_limit);
    }
    AnsweredExistenceCheck(const AnsweredExistenceCheck&) = delete;
    AnsweredExistenceCheck& operator=(const AnsweredExistenceCheck&) = delete;

private:
    std::chrono::milliseconds m_limit{};
    DocTemplateOwner::FileStatusFunction m_check;
};

class HungExistenceCheck
{
public:
    HungExistenceCheck()
        : m_check(
              [released = m_release.get_future().share()](const std::string&) {
                  released.wait();
                  return 0;
              },
              std::chrono::milliseconds(50))
    {
    }
    ~HungExistenceCheck() { release(); }
    HungExistenceCheck(const HungExistenceCheck&) = delete;
    HungExistenceCheck& operator=(const HungExistenceCheck&) = delete;

    void release()
    {
        if (!m_released) {
            m_released = true;
            m_release.set_value();
        }
    }

private:
    std::promise<void> m_release;
    bool m_released = false;
    AnsweredExistenceCheck m_check;
};

} // namespace uitest
