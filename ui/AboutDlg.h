#pragma once
// The About box: the application's icon, title and version, rights notice,
// a link to the product page and one that writes an e-mail to the contact
// address, and an OK button. Opening it starts the check for a newer version
// when the application has a product code. Fixed size.
#include "ui/Dialog.h"

#include <string>

class AboutDlg : public ui::Dialog
{
public:
    AboutDlg();
    ~AboutDlg() override;
};

// The contact link's target: a mail to the address whose subject is the
// title, encoded for a web address.
std::string AboutContactTarget(const std::string& email, const std::string& title);
