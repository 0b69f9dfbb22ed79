#pragma once
// A disk that does not answer: while one lives, the existence check of the
// files to open answers "exists" only once released (at the latest at its
// end), long after a limit of 50 ms. The check and the limit go back to
// theirs at its end.
#include "ui/DocTemplate.h"

#include <chrono>
#include <future>
#include <string>

namespace uitest {

class HungExistenceCheck
{
public:
    HungExistenceCheck()
    {
        std::shared_future<void> released = m_release.get_future().share();
        m_limit = DocTemplateOwner::setExistenceLimit(std::chrono::milliseconds(50));
        m_check = DocTemplateOwner::setFileExists([released](const std::string&) {
            released.wait();
            return true;
        });
    }
    ~HungExistenceCheck()
    {
        release();
        DocTemplateOwner::setFileExists(m_check);
        DocTemplateOwner::setExistenceLimit(m_limit);
    }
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
    std::chrono::milliseconds m_limit{};
    DocTemplateOwner::FileExistsFunction m_check;
};

} // namespace uitest
