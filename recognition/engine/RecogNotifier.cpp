/*
 * Turns the message of a recognition stage into text, caption and icon and shows it in a box with
 * an OK button.
 */
#include "recognition/engine/RecogNotifier.h"

#include "platform/MessageBox.h"
#include "platform/StringTable.h"

std::string GetRecogMessageText(const TRecogMessage& message) {
    std::string text = LoadString(message.textId);
    if (message.number) {
        // Just the first "%d" is filled; a text without the field stays as loaded, and without a
        // number the field remains in the text.
        const size_t field = text.find("%d");
        if (field != std::string::npos)
            text.replace(field, 2, std::to_string(*message.number));
    }
    return text;
}

std::string GetRecogMessageCaption(const TRecogMessage& message) {
    return message.captionId == 0 ? std::string() : LoadString(message.captionId);
}

void CUiRecogNotifier::ShowMessage(const TRecogMessage& message) {
    uint32_t icon = MessageBoxStyle::IconAsterisk;
    if (message.icon == ERecogIcon::Error)
        icon = MessageBoxStyle::IconHand;
    else if (message.icon == ERecogIcon::Warning)
        icon = MessageBoxStyle::IconExclamation;
    MessageBoxText(GetRecogMessageText(message), GetRecogMessageCaption(message), MessageBoxStyle::Ok | icon);
}
