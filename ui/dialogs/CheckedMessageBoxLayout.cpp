#include "ui/dialogs/CheckedMessageBoxLayout.h"

#include <algorithm>
#include <vector>

#include "platform/MessageBox.h"

namespace {

// Splits at every '\n' and every '\r', so "\r\n" makes two breaks.
std::vector<std::string_view> SplitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    size_t start = 0;
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == '\n' || text[i] == '\r') {
            lines.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    return lines;
}

int Measure(const SCheckedBoxMetrics& metrics, std::string_view line) {
    return metrics.textWidth ? metrics.textWidth(line) : 0;
}

// The widest line of a label that may hold line feeds.
int LabelWidth(const SCheckedBoxMetrics& metrics, std::string_view label) {
    int width = 0;
    for (std::string_view line : SplitLines(label))
        width = std::max(width, Measure(metrics, line));
    return width;
}

} // namespace

std::array<std::string, 3> GetCheckedBoxLabels(const SCheckedBoxInput& input) {
    std::array<std::string, 3> labels;
    const uint32_t set = input.style & MessageBoxStyle::ButtonMask;
    if (!input.customTexts) {
        for (int i = 0; i < 3; ++i)
            labels[size_t(i)] = GetMessageBoxButtonLabel(input.style, i + 1);
        return labels;
    }
    const int shown = set == 2 || set == 3 ? 3 : set == 1 || set == 4 || set == 5 ? 2 : 1;
    for (int i = 0; i < shown; ++i)
        labels[size_t(i)] = input.buttonTexts[size_t(i)];
    return labels;
}

SCheckedBoxLayout ComputeCheckedMessageBoxLayout(const SCheckedBoxInput& input, const SCheckedBoxMetrics& m) {
    SCheckedBoxLayout layout;
    const int t = m.charHeight;
    const uint32_t set = input.style & MessageBoxStyle::ButtonMask;

    const std::vector<std::string_view> lines = SplitLines(input.text);
    layout.lineCount = int(lines.size());
    for (std::string_view line : lines)
        layout.textWidth = std::max(layout.textWidth, Measure(m, line));
    layout.textHeight = t * layout.lineCount;
    const int W = layout.textWidth, H = layout.textHeight;
    const int C =
        input.showCheckBox ? Measure(m, input.checkText) + 2 * (m.checkMarkWidth + m.edgeWidth) + 2 : 0;
    const int K = input.showCheckBox ? std::max(t, 2 * (m.checkMarkHeight + m.edgeHeight) + 2) : 0;
    const int I = m.iconWidth, J = m.iconHeight;

    // Every button is w × h; each extra line in a label adds three quarters of a line.
    const int w = m.buttonWidth;
    int h = m.buttonHeight;
    if (input.customTexts) {
        int n = 0;
        for (const std::string& label : input.buttonTexts)
            n = std::max(n, int(std::count(label.begin(), label.end(), '\n')));
        if (n > 0)
            h = h + (3 * h * n + 2) / 4;
    }
    const bool three = set == 2 || set == 3;
    const int B = three ? 3 * w + 2 * t : (set == 1 || set == 4 || set == 5) ? 2 * w + t : w;

    // Buttons narrower than their label plus the button height are widened (not for styles 0 and 8); the
    // third counts for every style that is not a multiple of 4, shown or not.
    layout.labels = GetCheckedBoxLabels(input);
    std::array<int, 3> widths = {w, w, w};
    const bool thirdCounts = set % 4 != 0;
    if ((input.style & 7) != 0) {
        for (int i = 0; i < 3; ++i) {
            if (i == 2 && !thirdCounts)
                continue;
            const int wanted = LabelWidth(m, layout.labels[size_t(i)]) + h;
            if (widths[size_t(i)] < wanted) {
                widths[size_t(i)] = wanted;
                layout.widened = true;
            }
        }
    }
    const int widenedSum = widths[0] + widths[1] + (thirdCounts ? widths[2] : 0);

    int windowWidth = std::max({B, W + I + 2 * t, C}) + 2 * t + 2 * m.frameWidth;
    // Widened buttons are spread with six gaps across the window (two before the first, one between each,
    // the rest after the last). The window grows where they would not fit with gaps of half a line, so no
    // button leaves the box.
    if (layout.widened)
        windowWidth = std::max(windowWidth, widenedSum + 6 * ((t + 1) / 2));
    const int windowHeight = m.captionHeight + std::max(J, H) + (4 * t + 2 * m.frameHeight) + h + K;
    layout.window = {m.desktop.x + (m.desktop.width - windowWidth) / 2,
                     m.desktop.y + (m.desktop.height - windowHeight) / 2, windowWidth, windowHeight};
    layout.clientHeight = windowHeight - m.captionHeight - 2 * m.frameHeight;

    const int iconX = (windowWidth - 2 * t - I - W) / 2;
    layout.icon = {iconX, H > J ? t + (H - J) / 2 : t, I, J};
    layout.text = {iconX + I + t, J > H ? t + (J - H) / 2 : t, W, H};
    layout.checkBox = {(windowWidth - C) / 2 - 2, std::max(J, H) + 2 * t, C + 4, K};

    const int buttonY = layout.clientHeight - h - t;
    const int firstX = (windowWidth - B) / 2;
    for (int i = 0; i < 3; ++i)
        layout.buttons[size_t(i)] = {firstX + i * (w + t), buttonY, widths[size_t(i)], h};
    if (layout.widened) {
        const int gap = (windowWidth - widenedSum) / 6;
        layout.buttons[0].x = 2 * gap;
        layout.buttons[1].x = layout.buttons[0].x + layout.buttons[0].width + gap;
        layout.buttons[2].x = layout.buttons[1].x + layout.buttons[1].width + gap;
    }
    return layout;
}
