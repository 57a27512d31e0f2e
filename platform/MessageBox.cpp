/*
 * Turns the style bits of a message box into buttons, labels and a default answer, and routes each
 * request to whoever answers it. MessageBoxId and the two OK/Cancel requests end in
 * MessageBoxText, which moves to the user-interface thread and tries the scripted answerer, then
 * the presenter, then the default result. Labels and default results both build on
 * GetMessageBoxButtonResult, so its table decides which buttons exist.
 */
#include "platform/MessageBox.h"

#include <atomic>
#include <mutex>

#include "platform/StringTable.h"
#include "platform/UiRequests.h"

namespace {

std::atomic<IMessageBoxPresenter*> g_presenter{nullptr};

// The texts of the last OK/Cancel request by ids; an id of 0 keeps what was loaded before.
std::mutex g_lastTextsMutex;
std::string g_lastText;
std::string g_lastCaption;

constexpr uint32_t kProgramNameId = 57344;

} // namespace

int GetMessageBoxButtonResult(uint32_t style, int button) {
    // Rows follow the button-set values of MessageBoxStyle and columns the buttons from left to
    // right. YesNoCancel is 3, so its row gives 6, 7, 2: Yes, No, Cancel.
    static constexpr int kResults[6][3] = {{1, 0, 0}, {1, 2, 0}, {3, 4, 5}, {6, 7, 2}, {6, 7, 0}, {4, 2, 0}};
    const uint32_t set = style & MessageBoxStyle::ButtonMask;
    if (button < 1 || button > 3)
        return 0;
    // The mask lets values up to 15 through but the table has six rows, so higher sets count as a
    // single OK button.
    if (set > 5)
        return button == 1 ? 1 : 0;
    return kResults[set][button - 1];
}

std::string GetMessageBoxButtonLabel(uint32_t style, int button) {
    uint32_t id = 0;
    // Chosen by result code, so a Cancel button has the same label in every set. A button that
    // does not exist gets an empty label, which MessageBoxText uses to leave it out.
    switch (GetMessageBoxButtonResult(style, button)) {
    case 1:
        id = 24604;
        break;
    case 2:
        id = 24603;
        break;
    case 3:
        id = 24598;
        break;
    case 4:
        id = 24599;
        break;
    case 5:
        id = 24600;
        break;
    case 6:
        id = 24601;
        break;
    case 7:
        id = 24602;
        break;
    default:
        return {};
    }
    return LoadString(id);
}

int GetMessageBoxDefaultResult(uint32_t style) {
    // The third button is tested first and wins when both bits are set.
    int button = (style & MessageBoxStyle::DefaultButton3)   ? 3
                 : (style & MessageBoxStyle::DefaultButton2) ? 2
                                                             : 1;
    int result = GetMessageBoxButtonResult(style, button);
    // A default button outside the set falls back to the first: OkCancel with DefaultButton3 finds
    // 0 for button 3 and answers 1, OK.
    return result != 0 ? result : GetMessageBoxButtonResult(style, 1);
}

int MessageBoxText(std::string_view textView, std::string_view captionView, uint32_t style) {
    std::string text(textView);
    std::string caption = captionView.empty() ? LoadString(kProgramNameId) : std::string(captionView);
    // The call returns the lambda's answer, so the locals captured by reference are still alive
    // while it runs.
    return RunOnUiThread([&]() -> int {
        if (IUiAnswerer* answerer = GetUiAnswerer()) {
            SUiQuestion question;
            question.kind = SUiQuestion::MessageBox;
            question.text = text;
            question.caption = caption;
            question.style = style;
            for (int button = 1; button <= 3; ++button)
                if (std::string label = GetMessageBoxButtonLabel(style, button); !label.empty())
                    question.buttons.push_back(label);
            return answerer->Answer(question).button;
        }
        if (IMessageBoxPresenter* presenter = g_presenter.load())
            return presenter->Show(text, caption, style);
        return GetMessageBoxDefaultResult(style);
    });
}

int MessageBoxId(uint32_t textId, uint32_t captionId, uint32_t style) {
    return MessageBoxText(LoadString(textId), captionId == 0 ? std::string() : LoadString(captionId), style);
}

int RequestOkCancelIds(uint32_t textId, uint32_t captionId) {
    std::string text, caption;
    {
        // Loading and copying happen under one lock, so text and caption stay a matching pair when
        // several workers ask. The lock ends before the box opens; otherwise other workers would
        // wait here until it is answered.
        std::lock_guard lock(g_lastTextsMutex);
        if (textId != 0)
            g_lastText = LoadString(textId);
        if (captionId != 0)
            g_lastCaption = LoadString(captionId);
        text = g_lastText;
        caption = g_lastCaption;
    }
    return RequestOkCancel(text, caption);
}

int RequestOkCancel(std::string_view text, std::string_view caption) {
    return MessageBoxText(text, caption, MessageBoxStyle::OkCancel);
}

void SetMessageBoxPresenter(IMessageBoxPresenter* presenter) {
    // Only the pointer is kept, so the presenter must outlive its installation; passing null
    // removes it.
    g_presenter.store(presenter);
}
