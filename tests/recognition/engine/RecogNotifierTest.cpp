/*
 * Checks that messages shown from a worker thread reach the registered answerer as questions with
 * finished text, caption, icon style and one OK button.
 */
#include "recognition/engine/RecogNotifier.h"

#include <thread>

#include <gtest/gtest.h>

#include "platform/MessageBox.h"
#include "platform/UiRequests.h"

TEST(UiRecogNotifier, MessagesBecomeOkBoxesWithTheirIcon) {
    struct CAnswerer : IUiAnswerer {
        SUiAnswer Answer(const SUiQuestion& question) override {
            asked.push_back(question);
            return {1, 0, {}};
        }
        std::vector<SUiQuestion> asked;
    } answerer;
    SetUiAnswerer(&answerer);
    CUiRecogNotifier notifier;
    std::thread worker([&] {
        // The optional number is filled into the text, so 12 gives "up to 12 staves" below.
        notifier.ShowMessage({RecogString::TooManyStaves, RecogString::Warning, ERecogIcon::Warning, 12});
        notifier.ShowMessage({RecogString::NoMemoryRle, RecogString::Error, ERecogIcon::Error, std::nullopt});
    });
    // Both calls must have returned before the answerer is withdrawn and its list read.
    worker.join();
    // Withdrawn ahead of the ASSERT, which can leave the test early and end the local answerer's
    // life.
    SetUiAnswerer(nullptr);
    ASSERT_EQ(answerer.asked.size(), 2u);
    EXPECT_EQ(answerer.asked[0].text, "This version recognize up to 12 staves on page.");
    EXPECT_EQ(answerer.asked[0].caption, "WARNING");
    EXPECT_EQ(answerer.asked[0].style, MessageBoxStyle::Ok | MessageBoxStyle::IconExclamation);
    EXPECT_EQ(answerer.asked[1].style, MessageBoxStyle::Ok | MessageBoxStyle::IconHand);
    EXPECT_EQ(answerer.asked[1].buttons, std::vector<std::string>{"OK"});
}
