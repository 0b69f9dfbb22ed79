#pragma once
// The small dialogs that ask for the parameter of a sample edit. Each is
// created on the stack, run with doModal and read after OK (1); each
// remembers its last confirmed values in the settings store.
#include "ui/Dialog.h"
#include "ui/WindowId.h"

#include <string>

class RichLabel;

namespace ui {
class Label;
class Slider;
} // namespace ui

// The loop crossfade's starting point in percent of the loop.
class CrossfadeDlg : public ui::Dialog
{
public:
    explicit CrossfadeDlg(WindowId parent);
    ~CrossfadeDlg() override;

    // Slider to v and the label to its text.
    void setRatio(int v);
    // Restores 25 on the controls; the settings stay.
    void onDefault();
    // On 1: copies the slider into `ratio` and remembers it.
    bool done(int result) override;

    ui::Label* valueLabel = nullptr;
    ui::Slider* slider = nullptr;
    RichLabel* defaultLink = nullptr;
    int ratio = 25;
};

// The normalize amount in percent of full scale.
class NormalizeDlg : public ui::Dialog
{
public:
    explicit NormalizeDlg(WindowId parent);
    ~NormalizeDlg() override;

    void setRatio(int v);
    // Restores 98 on the controls; the settings stay.
    void onDefault();
    bool done(int result) override;

    ui::Label* valueLabel = nullptr;
    ui::Slider* slider = nullptr;
    RichLabel* defaultLink = nullptr;
    int ratio = 98;
};

// The rate (0..127, 64 linear) and length (percent of start..end) of a fade
// in or out; the two directions remember their values separately.
class FadeInDlg : public ui::Dialog
{
public:
    static int default_intens;
    static int default_ratio;

    FadeInDlg(bool fadeIn, WindowId parent);
    ~FadeInDlg() override;

    // Length slider to v and its label.
    void setRatio(int v);
    // Rate slider to v and its label.
    void setIntens(int v);
    // Restores rate 64 and length 33 on the controls; the settings stay.
    void onDefault();
    bool done(int result) override;

    // "Fast" (0), "Slow" (127), "Linear" (64), else the offset from 64.
    static std::string rateText(int v);

    ui::Label* rateLabel = nullptr;
    ui::Slider* rateSlider = nullptr;
    ui::Label* lengthLabel = nullptr;
    ui::Slider* lengthSlider = nullptr;
    RichLabel* defaultLink = nullptr;
    bool fadeIn = true;
    int intensity = 64;
    int ratio = 33;
};
