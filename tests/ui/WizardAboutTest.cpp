// The wizard and the About box in real windows under Xvfb.
#include "tests/ui/DialogFixture.h"
#include "ui/AboutDlg.h"
#include "ui/Button.h"
#include "ui/Label.h"
#include "ui/Layout.h"
#include "core/ProductInfo.h"
#include "core/Startup.h"
#include "core/TextConversions.h"
#include "ui/RichLabel.h"
#include "ui/Wizard.h"
#include "tests/support/EventLimit.h"

namespace {

using dialogtest::key;
using dialogtest::pumpTasksUntil;
using dialogtest::saveShot;

// Runs the wizard and the About box through their own modal loops and checks what they show and
// return. Where a dialog is run, its actions are posted with CoreApp::post before the blocking
// call, so they run once the loop is up, and one of them has to end the dialog. Results are
// gathered in local variables that the posted lambdas hold by reference, and are mostly checked
// after the loop returns. The About box tests set the application's addresses, code or font before
// the box is built.
class WizardAboutTest : public dialogtest::DialogFixture
{
};

// A page that refuses to be left forward while `valid` is false.
class TestPage : public WizardPage
{
public:
    TestPage(ui::Window& w, const std::string& title) : WizardPage(w)
    {
        setTitle(title);
        setSubTitle("Subtitle of " + title);
        contentLayout()->addRow(new ui::Label("Content of " + title, w));
    }
    bool validatePage() override
    {
        // Counted before the answer is given, so a refusal counts too. The tests compare this
        // number to prove when validation ran.
        ++asked;
        return valid;
    }
    bool valid = true;
    int asked = 0;
};

// Runs `act` inside the wizard's modal loop, then returns its result.
int runWizard(Wizard& wizard, std::function<void(Wizard&)> act)
{
    // Posted first because doModal() blocks until the wizard ends. `act` is copied into the task
    // and must itself end the wizard, or this call would not return.
    CoreApp::post([&wizard, act] { act(wizard); });
    return wizard.doModal();
}

// Back enabled, Next enabled, Cancel visible, Finish visible.
std::string buttons(const Wizard& w)
{
    // A capital means enabled or visible. "bNCf" is a first page of several: Back disabled, Next
    // enabled, Cancel visible, Finish hidden.
    std::string s;
    s += w.backButton()->isEnabled() ? 'B' : 'b';
    s += w.nextButton()->isEnabled() ? 'N' : 'n';
    s += w.cancelButton()->isVisible() ? 'C' : 'c';
    s += w.finishButton()->isVisible() ? 'F' : 'f';
    return s;
}

} // namespace

TEST_F(WizardAboutTest, OnePageWizardShowsFinishOnly)
{
    Wizard wizard("Setup");
    auto* page = new TestPage(wizard, "Only");
    wizard.addPage(page);
    EXPECT_TRUE(page->isVisible());
    std::string shown;
    const int result = runWizard(wizard, [&](Wizard& w) {
        // Read before the click, because Finish ends the wizard.
        shown = buttons(w);
        w.finishButton()->clicked();
    });
    // The only page is first and last at once, so neither Back nor Next is enabled, and Cancel
    // gives way to Finish.
    EXPECT_EQ(shown, "bncF");
    EXPECT_EQ(result, 1);
    EXPECT_EQ(page->asked, 1);
}

TEST_F(WizardAboutTest, PagesMoveValidateAndEnd)
{
    Wizard wizard("Import");
    auto* first = new TestPage(wizard, "First");
    auto* middle = new TestPage(wizard, "Middle");
    auto* last = new TestPage(wizard, "Last");
    for (TestPage* p : {first, middle, last})
        wizard.addPage(p);
    EXPECT_TRUE(first->isVisible());
    EXPECT_FALSE(middle->isVisible());
    EXPECT_FALSE(last->isVisible());

    std::vector<std::string> steps;
    // The page index comes before the letters: "1BNCf" is the second page with Back and Next
    // enabled, Cancel visible and Finish hidden.
    auto note = [&](Wizard& w) { steps.push_back(std::to_string(w.currentIndex()) + buttons(w)); };
    const int result = runWizard(wizard, [&](Wizard& w) {
        note(w); // first page, no validation on show
        EXPECT_EQ(first->asked, 0);
        // Back is disabled on this page, but clicked() is called directly, so the index itself
        // must hold at 0.
        w.backButton()->clicked(); // stays
        note(w);
        first->valid = false;
        w.nextButton()->clicked(); // refused
        note(w);
        first->valid = true;
        // Return, with no focused control taking it, on a page before the
        // last moves on.
        w.setFocusWidget(nullptr);
        // Return takes the same validated way as Next: this is the second time the first page is
        // asked.
        key(w, Key::Return);
        note(w);
        saveShot(w, "wizard");
        EXPECT_TRUE(middle->isVisible());
        EXPECT_FALSE(first->isVisible());
        w.nextButton()->clicked();
        note(w);
        last->valid = false;
        w.finishButton()->clicked(); // refused by the last page
        // Focus is cleared again so that no focused button takes the Return. The key then asks the
        // last page a second time, and is refused like the click before it.
        w.setFocusWidget(nullptr);
        key(w, Key::Return);
        note(w);
        EXPECT_TRUE(w.isWindowVisible());
        w.backButton()->clicked(); // back never validates
        note(w);
        // Escape gives the result 2, where Finish gives 1. The middle page is showing and its
        // count stays at 1, from the earlier Next.
        key(w, Key::Escape); // ends unvalidated
    });
    EXPECT_EQ(result, 2);
    // Seven notes: the start, Back on the first page, the refused Next, Return, Next, the refused
    // Finish and Return together, and Back.
    EXPECT_EQ(steps, (std::vector<std::string>{"0bNCf", "0bNCf", "0bNCf", "1BNCf", "2BncF", "2BncF", "1BNCf"}));
    EXPECT_EQ(first->asked, 2);
    EXPECT_EQ(middle->asked, 1);
    EXPECT_EQ(last->asked, 2);
}

TEST_F(WizardAboutTest, AboutBoxLinksSizeAndVersionCheck)
{
    struct Case
    {
        std::string code;
        // How many version requests building the box must cause: none without a product code, one
        // with it.
        int requests;
    } cases[] = {{"", 0}, {"FW1", 1}};
    for (const Case& c : cases) {
        app->setProductCode(c.code);
        app->setContactEmail("x@y.z");
        app->setProductPage("https://example.org/ferrowin");
        app->setRightsNotice("(c) 2026 The Makers");
        int requests = 0;
        // The counter stands in for the real request. It refers to a local of this pass, so the
        // old handler is put back once the box is gone.
        const auto old = Application::setVersionRequest([&] { ++requests; });
        {
            AboutDlg about;
            EXPECT_EQ(requests, c.requests) << c.code;
            std::vector<RichLabel*> links;
            for (ui::Widget* w : about.widgets())
                if (auto* l = dynamic_cast<RichLabel*>(w))
                    links.push_back(l);
            // An assertion that stops the test, since both entries are indexed below. The product
            // page comes first, the contact second.
            ASSERT_EQ(links.size(), 2u);
            const RichText& page = links[0]->richText();
            ASSERT_EQ(page.size(), 2u);
            EXPECT_EQ(page[0].text, "Product page: ");
            EXPECT_EQ(page[1].link, "https://example.org/ferrowin");
            const RichText& contact = links[1]->richText();
            ASSERT_EQ(contact.size(), 2u);
            EXPECT_EQ(contact[0].text, "Contact information: ");
            EXPECT_EQ(contact[1].text, "x@y.z");
            // Compared with the helper's own result, as the title is not fixed here. The exact
            // encoding is checked by the last test.
            EXPECT_EQ(contact[1].link, AboutContactTarget("x@y.z", AppTitle()));
            if (c.code.empty()) {
                CoreApp::post([&about] {
                    saveShot(about, "about-box");
                    // 38 + icon 32 + 38 + 310 + 16 + 56 + 24 units, each scaled.
                    int width = 0;
                    // Each part is cut to whole pixels before adding, so scaling the sum of 514
                    // could differ: at a scale of 1.25 the parts give 641, the sum 642.
                    for (int units : {38, 32, 38, 310, 16, 56, 24})
                        width += static_cast<int>(units * about.scaleUIX());
                    EXPECT_EQ(static_cast<int>(about.clientSize().width), width);
                    // Fixed: the user cannot resize it.
                    EXPECT_FALSE(gtk_window_get_resizable(GTK_WINDOW(gtk_widget_get_toplevel(ContentViewOf(about)))));
                    key(about, Key::Return);
                });
                EXPECT_EQ(about.doModal(), 1);
            }
        }
        Application::setVersionRequest(old);
        app->setProductCode("");
    }
}

// At the default and at the largest font the About box shows each of its
// lines whole (measured in the label's own font against the width the label
// is given), and a link without an address is left out with its caption.
TEST_F(WizardAboutTest, AboutBoxShowsEveryLineWholeAndNoEmptyLink)
{
    for (int scheme : {0, 4}) {
        for (const bool addresses : {false, true}) {
            SCOPED_TRACE("font scheme " + std::to_string(scheme) + (addresses ? ", with addresses" : ", none"));
            app->setFontScheme(scheme);
            app->setProductPage(addresses ? "https://example.org/ferrowin" : "");
            app->setContactEmail(addresses ? "someone@example.org" : "");
            app->setRightsNotice(product::kRightsNotice);
            AboutDlg about;
            std::vector<std::string> faults;
            int links = 0;
            CoreApp::post([&] {
                // Rectangles are read after the box is mapped. The wait's result is not used, so
                // after three seconds the measuring goes on regardless.
                pumpTasksUntil([&] { return gtk_widget_get_mapped(ContentViewOf(about)); }, std::chrono::seconds(3));
                const ui::Size client = about.clientSize();
                for (ui::Widget* w : about.widgets()) {
                    const ui::Rect r = w->rect();
                    // A negative value marks a widget that is neither kind of label; it is skipped
                    // below.
                    float needs = -1;
                    if (auto* label = dynamic_cast<ui::Label*>(w))
                        needs = GetTextWidthF(label->scaleDPI(), label->effectiveFont(), label->text());
                    // Tested after the plain label, so for a rich label the total width of its
                    // runs is the figure that counts.
                    if (auto* rich = dynamic_cast<RichLabel*>(w)) {
                        ++links;
                        needs = static_cast<float>(rich->totalWidth());
                    }
                    if (needs < 0)
                        continue;
                    // Two faults are caught: text wider than its label, and a label reaching past
                    // the client area. Half a pixel is allowed for rounding, so 100.4 in a width
                    // of 100 passes and 100.6 does not.
                    if (needs > r.width + 0.5f || r.x + r.width > client.width + 0.5f)
                        faults.push_back("\"" + w->text() + "\" needs " + std::to_string(needs) + " px, has "
                                         + std::to_string(r.width) + " at " + std::to_string(r.x) + " in "
                                         + std::to_string(client.width));
                }
                key(about, Key::Return);
            });
            EXPECT_EQ(about.doModal(), 1);
            EXPECT_EQ(links, addresses ? 2 : 0) << "the product page and contact lines";
            for (const std::string& f : faults)
                ADD_FAILURE() << f;
        }
    }
    app->setFontScheme(0);
}

// No blur is drawn behind a window here: the About box is painted opaque,
// so that a compositing manager shows nothing of the windows behind it
// through its text. Every pixel of it as the X server holds it is opaque.
TEST_F(WizardAboutTest, AboutBoxIsOpaque)
{
    app->setProductPage("https://example.org/ferrowin");
    app->setContactEmail("someone@example.org");
    app->setRightsNotice(product::kRightsNotice);
    bool drawn = false, closed = false;
    // Starts at -1 so that a missing screenshot fails the final check instead of passing as zero
    // see-through pixels.
    long seeThrough = -1, pixels = 0;
    int depth = 0;
    CoreApp::post([&] {
        AboutDlg* about = nullptr;
        // app->about() creates the box itself, so the task has to look for it among the open
        // windows.
        for (ui::Window* w : app->windows())
            if (auto* a = dynamic_cast<AboutDlg*>(w))
                about = a;
        ASSERT_NE(about, nullptr);
        GtkWidget* top = gtk_widget_get_toplevel(ContentViewOf(*about));
        pumpTasksUntil([&] { return gtk_widget_get_mapped(top); }, std::chrono::seconds(3));
        depth = gdk_visual_get_depth(gtk_widget_get_visual(top));
        GdkPixbuf* shot = nullptr;
        // Drawn once its text shows: more than one colour.
        drawn = pumpTasksUntil(
            [&] {
                // Each poll releases the shot before it. The last one outlives the wait, is
                // examined below and released there.
                if (shot)
                    g_object_unref(shot);
                shot = gdk_pixbuf_get_from_window(gtk_widget_get_window(top), 0, 0, gtk_widget_get_allocated_width(top),
                                                  gtk_widget_get_allocated_height(top));
                // The top left pixel serves as background: one pixel of another colour is enough
                // to count as drawn.
                return shot && dialogtest::pixelShare(shot, {0, 0, 1e6f, 1e6f}, [&](int r, int g, int b) {
                                   const guchar* first = gdk_pixbuf_get_pixels(shot);
                                   return r != first[0] || g != first[1] || b != first[2];
                               }) > 0;
            },
            testsupport::kEventLimit);
        if (shot) {
            saveShot(*about, "about-box-opaque");
            const int n = gdk_pixbuf_get_n_channels(shot);
            const int stride = gdk_pixbuf_get_rowstride(shot);
            const guchar* px = gdk_pixbuf_get_pixels(shot);
            seeThrough = 0;
            // Rows are stepped by the stride, which may include padding, and alpha is the fourth
            // byte of a pixel. A shot without an alpha channel counts as opaque.
            for (int y = 0; y < gdk_pixbuf_get_height(shot); ++y)
                for (int x = 0; x < gdk_pixbuf_get_width(shot); ++x, ++pixels)
                    if (gdk_pixbuf_get_has_alpha(shot) && px[y * stride + x * n + 3] != 255)
                        ++seeThrough;
            g_object_unref(shot);
        }
        // xdotool sends a real key press to whichever window has the focus, so focus is set and
        // awaited first. The whole step is repeated, up to five times, until the box hides.
        for (int attempt = 0; attempt < 5 && !closed; ++attempt) {
            pt::setKeyboardFocus(top);
            pumpTasksUntil([&] { return gtk_window_has_toplevel_focus(GTK_WINDOW(top)); }, std::chrono::seconds(3));
            EXPECT_TRUE(pt::xdotool({"key", "Return"}));
            closed = pumpTasksUntil([&] { return !about->isWindowVisible(); }, std::chrono::seconds(3));
        }
    });
    app->about();
    EXPECT_TRUE(closed) << "Return did not close the About box";
    EXPECT_TRUE(drawn) << "the About box showed no text";
    EXPECT_EQ(seeThrough, 0) << "of " << pixels << " pixels, in a window of depth " << depth;
}

TEST(AboutTextTest, ContactSubjectEncodesTheTitle)
{
    // An unencoded "&" would end the subject and begin another mailto field, so it becomes %26,
    // and each space %20.
    EXPECT_EQ(AboutContactTarget("x@y.z", "My App & Co"), "mailto:x@y.z?subject=My%20App%20%26%20Co");
    EXPECT_EQ(AboutContactTarget("a.b@c.d", "Ferrowin"), "mailto:a.b@c.d?subject=Ferrowin");
}
