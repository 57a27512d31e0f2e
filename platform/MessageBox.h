#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The program's message boxes. Every message goes through MessageBoxText or MessageBoxId: a text, a caption
// and the platform's style bits for buttons and icon, answered with a result code from 1 to 7. They run on
// the user-interface thread and are marshalled there when called from a worker. A scripted answerer
// (platform/UiRequests.h) answers in place of the user; without one the installed presenter shows the box;
// with neither, the box answers its default button.

namespace MessageBoxStyle {
constexpr uint32_t Ok = 0x0;
constexpr uint32_t OkCancel = 0x1;
constexpr uint32_t AbortRetryIgnore = 0x2;
constexpr uint32_t YesNoCancel = 0x3;
constexpr uint32_t YesNo = 0x4;
constexpr uint32_t RetryCancel = 0x5;
constexpr uint32_t ButtonMask = 0xF;
constexpr uint32_t IconHand = 0x10;
constexpr uint32_t IconQuestion = 0x20;
constexpr uint32_t IconExclamation = 0x30;
constexpr uint32_t IconAsterisk = 0x40;
constexpr uint32_t IconMask = 0xF0;
constexpr uint32_t DefaultButton2 = 0x100;
constexpr uint32_t DefaultButton3 = 0x200;
} // namespace MessageBoxStyle

namespace MessageBoxResult {
constexpr int Ok = 1, Cancel = 2, Abort = 3, Retry = 4, Ignore = 5, Yes = 6, No = 7;
} // namespace MessageBoxResult

// The result code of each button of a style's button set (0: no such button), and the standard labels.
int GetMessageBoxButtonResult(uint32_t style, int button);
std::string GetMessageBoxButtonLabel(uint32_t style, int button);
// The answer of the button that is default for the style bits.
int GetMessageBoxDefaultResult(uint32_t style);

// Shows a message box on the user-interface thread; an empty caption shows the program's name.
int MessageBoxText(std::string_view text, std::string_view caption, uint32_t style);
// The same from string-table ids (caption 0: the program's name).
int MessageBoxId(uint32_t textId, uint32_t captionId, uint32_t style);

// Worker requests answered OK (1) or Cancel (2): from string ids, where an id of 0 keeps the text loaded by
// the last such request, and from texts.
int RequestOkCancelIds(uint32_t textId, uint32_t captionId);
int RequestOkCancel(std::string_view text, std::string_view caption);

// What actually shows a message box; the Qt backend installs one.
class IMessageBoxPresenter {
public:
    virtual ~IMessageBoxPresenter() = default;
    virtual int Show(const std::string& text, const std::string& caption, uint32_t style) = 0;
};
void SetMessageBoxPresenter(IMessageBoxPresenter* presenter);
