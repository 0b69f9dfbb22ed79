/*
 * Builds the crossfade, normalize and fade dialogs from the same helpers and carries their values
 * between the sliders, the public fields and the settings store. Each constructor lays out the
 * frame and sliders, loads the stored values or the defaults, shows them and then fixes the window
 * size. While a dialog is open, slider moves and the Default link change the controls alone; done
 * copies them into the fields and the store on OK, so a caller reading the fields after Cancel
 * gets the values loaded at the start.
 */
#include "app/EffectDialogs.h"

#include "core/CoreApp.h"
#include "core/Formatter.h"
#include "ui/GroupWidget.h"
#include "ui/Label.h"
#include "ui/Layout.h"
#include "ui/RichLabel.h"
#include "ui/Slider.h"

// Both fade directions share these two: they are the fallback for a missing setting and what the
// Default link restores.
int FadeInDlg::default_intens = 64;
int FadeInDlg::default_ratio = 33;

namespace {

// Without an application object the fallback is used, and writeSetting below does nothing, so the
// dialogs can run without a settings store.
int readSetting(const char* section, const char* key, int fallback)
{
    CoreApp* app = CoreApp::instance();
    return app ? app->readProfileInt(section, key, fallback) : fallback;
}

void writeSetting(const char* section, const char* key, int value)
{
    if (CoreApp* app = CoreApp::instance())
        app->writeProfileInt(section, key, value);
}

// The frame every effect dialog shares: the "Default" link, a gap, an
// untitled group 280 units wide that receives the labels and sliders, and
// OK and Cancel. Returns the group's layout.
template <class Dlg>
ui::VLayout* buildFrame(Dlg& dialog, RichLabel*& link, ui::VLayout*& root)
{
    root = new ui::VLayout(dialog, 12);
    root->setMargins(12, 12, 12, 12);
    link = new RichLabel(dialog);
    link->addLink("Default", "default");
    // The sliders do not exist yet here; the handler reaches them through the dialog when the link
    // is clicked, after the constructor has set them.
    dialog.connect(link->linkClicked, [&dialog](const std::string&) { dialog.onDefault(); });
    root->addCell(link, ui::HAlignRight, dialog);
    root->addSpacer(dialog, 4);
    auto* group = new ui::GroupWidget(dialog);
    group->contents()->setSpacing(12);
    root->addRowWithWidth(group, 280);
    return group->contents();
}

// A label above its slider, the slider's moves shown through `show`.
template <class Dlg, class Show>
ui::Slider* addSlider(Dlg& dialog, ui::VLayout* rows, ui::Label*& label, int maximum, Show show)
{
    label = new ui::Label(dialog);
    rows->addRow(label);
    auto* slider = new ui::Slider(dialog);
    slider->setRange(0, maximum);
    rows->addRow(slider);
    // Connected after the range is set: `show` works on the dialog's slider member, which the
    // constructor assigns when this function returns.
    dialog.connect(slider->valueChanged, [&dialog, show](int v) { (dialog.*show)(v); });
    return slider;
}

// Comes last in each constructor, since the fixed client size has to take in the finished rows and
// label texts.
void finish(ui::Dialog& dialog, ui::VLayout* root)
{
    dialog.addButtons(root, ui::ResultOK | ui::ResultCancel);
    dialog.setWindowLayout(root);
    dialog.setClientSizeFixed();
}

} // namespace

// ---- Crossfade -------------------------------------------------------------------------------

CrossfadeDlg::CrossfadeDlg(WindowId parent) : ui::Dialog("Crossfade", parent)
{
    ui::VLayout* root = nullptr;
    ui::VLayout* rows = buildFrame(*this, defaultLink, root);
    slider = addSlider(*this, rows, valueLabel, 100, &CrossfadeDlg::setRatio);
    ratio = readSetting("XFade", "Ratio", 25);
    setRatio(ratio);
    finish(*this, root);
}

CrossfadeDlg::~CrossfadeDlg() = default;

// Serves calls from code and, through addSlider, the slider's own moves. The label shows the value
// read back from the slider instead of v, so it names what the control really holds.
void CrossfadeDlg::setRatio(int v)
{
    slider->setValue(v);
    valueLabel->setText(qv::sprintf("Starting Point: %d%%", slider->value()));
    valueLabel->invalidate();
}

void CrossfadeDlg::onDefault() { setRatio(25); }

bool CrossfadeDlg::done(int result)
{
    // With another result both the field and the stored value stay as they were; done answers true
    // either way.
    if (result == ui::ResultOK) {
        ratio = slider->value();
        writeSetting("XFade", "Ratio", ratio);
    }
    return true;
}

// ---- Normalize -------------------------------------------------------------------------------

NormalizeDlg::NormalizeDlg(WindowId parent) : ui::Dialog("Normalize", parent)
{
    ui::VLayout* root = nullptr;
    ui::VLayout* rows = buildFrame(*this, defaultLink, root);
    slider = addSlider(*this, rows, valueLabel, 100, &NormalizeDlg::setRatio);
    ratio = readSetting("Normalize", "Ratio", 98);
    setRatio(ratio);
    finish(*this, root);
}

NormalizeDlg::~NormalizeDlg() = default;

void NormalizeDlg::setRatio(int v)
{
    slider->setValue(v);
    valueLabel->setText(qv::sprintf("Normalize Amount: %d%%", slider->value()));
    valueLabel->invalidate();
}

void NormalizeDlg::onDefault() { setRatio(98); }

bool NormalizeDlg::done(int result)
{
    if (result == ui::ResultOK) {
        ratio = slider->value();
        writeSetting("Normalize", "Ratio", ratio);
    }
    return true;
}

// ---- Fade in and out -------------------------------------------------------------------------

FadeInDlg::FadeInDlg(bool in, WindowId parent) : ui::Dialog(in ? "Fade In" : "Fade Out", parent), fadeIn(in)
{
    ui::VLayout* root = nullptr;
    ui::VLayout* rows = buildFrame(*this, defaultLink, root);
    rateSlider = addSlider(*this, rows, rateLabel, 127, &FadeInDlg::setIntens);
    lengthSlider = addSlider(*this, rows, lengthLabel, 100, &FadeInDlg::setRatio);
    // The directions use separate sections, so a confirmed fade-out leaves the next fade-in's
    // values alone; done picks the section by the same rule.
    const char* section = fadeIn ? "FadeIn" : "FadeOut";
    intensity = readSetting(section, "Intensity", default_intens);
    ratio = readSetting(section, "Ratio", default_ratio);
    setIntens(intensity);
    setRatio(ratio);
    finish(*this, root);
}

FadeInDlg::~FadeInDlg() = default;

std::string FadeInDlg::rateText(int v)
{
    if (v == 0)
        return "Fast";
    if (v == 127)
        return "Slow";
    if (v == 64)
        return "Linear";
    // The three named positions are gone by now, which leaves -63 to 62: 96 reads "32" and 10
    // reads "-54".
    return std::to_string(v - 64);
}

void FadeInDlg::setRatio(int v)
{
    lengthSlider->setValue(v);
    lengthLabel->setText(qv::sprintf("Fade Length: %d%%", lengthSlider->value()));
    lengthLabel->invalidate();
}

void FadeInDlg::setIntens(int v)
{
    rateSlider->setValue(v);
    rateLabel->setText("Fade Rate: " + rateText(rateSlider->value()));
    rateLabel->invalidate();
}

void FadeInDlg::onDefault()
{
    setIntens(default_intens);
    setRatio(default_ratio);
}

bool FadeInDlg::done(int result)
{
    if (result == ui::ResultOK) {
        intensity = rateSlider->value();
        ratio = lengthSlider->value();
        const char* section = fadeIn ? "FadeIn" : "FadeOut";
        writeSetting(section, "Intensity", intensity);
        writeSetting(section, "Ratio", ratio);
    }
    return true;
}
