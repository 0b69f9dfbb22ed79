#pragma once
// A dialog of several pages shown one at a time, with "< Back", "Next >",
// "Cancel" and "Finish". Moving forward asks the current page to validate;
// Return acts as Next and, on the last page, as Finish. The wizard ends with
// 1 when finished and 2 when cancelled.
#include "ui/CompositeWidget.h"
#include "ui/Dialog.h"

#include <string>
#include <vector>

namespace ui {
class Button;
class Label;
class VLayout;
} // namespace ui

// A page: a large title, a subtitle and a content layout its owner fills.
class WizardPage : public ui::CompositeWidget
{
public:
    explicit WizardPage(ui::Window& window);
    ~WizardPage() override;

    void draw(ui::Painter& painter, ui::Rect rect) override;
    // Asked when the user moves forward from the page; false keeps it.
    virtual bool validatePage() { return true; }

    void setTitle(const std::string& title);
    void setSubTitle(const std::string& subtitle);
    ui::VLayout* contentLayout() const { return m_content; }
    ui::Label* titleLabel() const { return m_title; }
    ui::Label* subTitleLabel() const { return m_subTitle; }

private:
    ui::Label* m_title = nullptr;
    ui::Label* m_subTitle = nullptr;
    ui::VLayout* m_content = nullptr;
};

class Wizard : public ui::Dialog
{
public:
    explicit Wizard(const std::string& title, WindowId parent = nullptr);
    ~Wizard() override;

    // Appends a page (the wizard's layout owns it); only the first added is
    // visible.
    void addPage(WizardPage* page);
    // Moves one page forward (validating the current page) or back; true
    // when the page that was current is the last one.
    bool changePage(bool forward);
    void updateButtons();

    void onInitWindow() override;
    // OK moves forward and ends only from a valid last page; anything else
    // ends at once.
    bool done(int result) override;

    int currentIndex() const { return m_index; }
    const std::vector<WizardPage*>& pages() const { return m_pages; }
    ui::Button* backButton() const { return m_back; }
    ui::Button* nextButton() const { return m_next; }
    ui::Button* cancelButton() const { return m_cancel; }
    ui::Button* finishButton() const { return m_finish; }

private:
    void back();
    void showCurrent();

    std::vector<WizardPage*> m_pages;
    ui::Button* m_back = nullptr;
    ui::Button* m_next = nullptr;
    ui::Button* m_cancel = nullptr;
    ui::Button* m_finish = nullptr;
    ui::VLayout* m_pagesLayout = nullptr;
    ui::VLayout* m_outer = nullptr;
    int m_index = -1;
};
