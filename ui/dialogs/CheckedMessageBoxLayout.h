#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

// The layout of the message box with a check box, computed without a toolkit from its texts and a metrics
// record. Coordinates are client coordinates of the box in pixels.

struct SBoxRect {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const SBoxRect&) const = default;
};

struct SCheckedBoxMetrics {
    int charHeight = 0;                             // t: the dialog font's character height
    std::function<int(std::string_view)> textWidth; // width of one line of text
    int checkMarkWidth = 0, checkMarkHeight = 0;
    int edgeWidth = 0, edgeHeight = 0;
    int iconWidth = 0, iconHeight = 0;     // I × J
    int buttonWidth = 0, buttonHeight = 0; // w × h of the template's button
    int frameWidth = 0, frameHeight = 0;   // the dialog frame
    int captionHeight = 0;
    SBoxRect desktop; // the box is centred on it
};

struct SCheckedBoxInput {
    std::string text;
    std::string checkText;
    uint32_t style = 0;
    bool showCheckBox = true;
    bool customTexts = false;
    std::array<std::string, 3> buttonTexts;
};

struct SCheckedBoxLayout {
    int lineCount = 0;
    int textWidth = 0, textHeight = 0;
    SBoxRect window; // on the desktop
    int clientHeight = 0;
    SBoxRect icon, text, checkBox;
    std::array<SBoxRect, 3> buttons;
    std::array<std::string, 3> labels; // an empty label: the button is hidden
    bool widened = false;
};

// The labels of the three buttons: the standard ones of the style or, with custom texts, the caller's texts
// for the buttons the style has room for.
std::array<std::string, 3> GetCheckedBoxLabels(const SCheckedBoxInput& input);
SCheckedBoxLayout ComputeCheckedMessageBoxLayout(const SCheckedBoxInput& input,
                                                 const SCheckedBoxMetrics& metrics);
