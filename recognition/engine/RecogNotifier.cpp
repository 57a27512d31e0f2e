#include "recognition/engine/RecogNotifier.h"

#include "platform/StringTable.h"

std::string GetRecogMessageText(const TRecogMessage& message) {
    std::string text = LoadString(message.textId);
    if (message.number) {
        const size_t field = text.find("%d");
        if (field != std::string::npos)
            text.replace(field, 2, std::to_string(*message.number));
    }
    return text;
}

std::string GetRecogMessageCaption(const TRecogMessage& message) {
    return message.captionId == 0 ? std::string() : LoadString(message.captionId);
}
