/*
 * Builds the About box in the constructor: it reads the texts from the running application,
 * creates the link labels and the OK button, and then sets icon, text column and button side by
 * side in one row. Without an application the box can still be built, with a fixed icon name and
 * empty texts. The version request comes last, once the layout is complete.
 */
#include "ui/AboutDlg.h"

#include "core/Formatter.h"
#include "core/Startup.h"
#include "core/TextConversions.h"
#include "ui/Application.h"
#include "ui/Button.h"
#include "ui/HorLine.h"
#include "ui/Icon.h"
#include "ui/Label.h"
#include "ui/Layout.h"
#include "ui/RichLabel.h"

#include <algorithm>
#include <functional>

AboutDlg::AboutDlg() : ui::Dialog(AppTitle(), nullptr, ui::AcrylicLight)
{
    Application* app = Application::instance();
    const std::string title = AppTitle();
    const std::string version = app ? app->version : std::string();
    const std::string icon = app ? app->iconFile() : std::string("Ferrowin.png");
    const std::string page = app ? app->productPage() : std::string();
    const std::string email = app ? app->contactEmail() : std::string();

    // A link without an address is left out with its caption.
    RichLabel* pageLabel = nullptr;
    if (!page.empty()) {
        pageLabel = new RichLabel(*this);
        pageLabel->addText(qv::sprintf("%s: ", TR("Product page|Ιστοσελίδα")));
        pageLabel->addLink(page, page);
    }
    RichLabel* contactLabel = nullptr;
    if (!email.empty()) {
        contactLabel = new RichLabel(*this);
        contactLabel->addText(qv::sprintf("%s: ", TR("Contact information|Επικοινωνία")));
        contactLabel->addLink(email, AboutContactTarget(email, title));
    }

    ui::Button* ok = createButton("OK");
    connect(ok->clicked, [this] { endDialog(ui::ResultOK); });

    auto* row = new ui::HLayout(*this);
    row->setMargins(0, 24, 0, 24);
    setWindowLayout(row);
    row->addSpacer(*this, 38);
    row->addCell(new ui::Icon(icon, 32, *this));
    row->addSpacer(*this, 38);
    auto* text = new ui::VLayout(*this, 7);
    text->addRow(new ui::Label(qv::sprintf("%s %s", title, version), 1.1f, 200, *this));
    text->addRow(new ui::HorLine(*this, 22, 0.99));
    text->addRow(new ui::Label(app ? app->rightsNotice() : std::string(), 1.0f, 0, *this));
    // Each pointer is still null when its address was empty, so that link takes up no row.
    for (RichLabel* link : {pageLabel, contactLabel})
        if (link)
            text->addRow(link);
    // As wide as its longest line needs at the application's font.
    row->addFixed(text, ui::DynValue(std::function<int()>([this, text] {
                      // 310 scaled units is the lower bound. When the column's default width is
                      // larger, for instance because of a long address, that width is used
                      // instead.
                      return std::max(static_cast<int>(310 * scaleUIX()), text->defaultWidth());
                  })));
    row->addSpacer(*this, 16);
    row->addFixedWithSize(ok, 56, 22);
    row->addSpacer(*this, 24);
    setClientSizeFixed();

    if (app && !app->productCode().empty())
        app->requestVersion();
}

AboutDlg::~AboutDlg() = default;

std::string AboutContactTarget(const std::string& email, const std::string& title)
{
    // Only the title is encoded; the address goes into the target as it is.
    return qv::sprintf("mailto:%s?subject=%s", email, UrlEncoded(title));
}
