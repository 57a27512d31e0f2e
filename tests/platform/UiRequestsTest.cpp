/*
 * Checks the mapping from message box styles to buttons, the questions that reach an installed
 * answerer, and how requests behave when no answerer or dispatcher is there to handle them.
 */
#include "platform/UiRequests.h"

#include <gtest/gtest.h>

#include "platform/MessageBox.h"

namespace {

// Records every question and answers with a fixed button.
class CRecordingAnswerer : public IUiAnswerer {
public:
    SUiAnswer Answer(const SUiQuestion& question) override {
        questions.push_back(question);
        return {button, 0, {}};
    }
    std::vector<SUiQuestion> questions;
    // Buttons count from 1, so 2 picks Cancel in an OK/Cancel question.
    int button = 2;
};

} // namespace

TEST(MessageBoxes, ButtonSetsAndLabels) {
    EXPECT_EQ(GetMessageBoxButtonResult(MessageBoxStyle::YesNoCancel, 3), MessageBoxResult::Cancel);
    // The OK set has one button, so position 2 gives 0, meaning no result.
    EXPECT_EQ(GetMessageBoxButtonResult(MessageBoxStyle::Ok, 2), 0);
    EXPECT_EQ(GetMessageBoxButtonResult(9, 1), MessageBoxResult::Ok);
    EXPECT_EQ(GetMessageBoxButtonLabel(MessageBoxStyle::AbortRetryIgnore, 3), "Ignore");
    EXPECT_EQ(GetMessageBoxDefaultResult(MessageBoxStyle::YesNo | MessageBoxStyle::DefaultButton2),
              MessageBoxResult::No);
    // Without an answerer or a presenter the default button answers.
    EXPECT_EQ(MessageBoxText("text", "caption", MessageBoxStyle::YesNo), MessageBoxResult::Yes);
}

TEST(MessageBoxes, OkCancelRequestsKeepTheLastTexts) {
    CRecordingAnswerer answerer;
    SetUiAnswerer(&answerer);
    EXPECT_EQ(RequestOkCancelIds(24601, 24602), 2);
    // Depends on the call before it, whose two texts are reused.
    EXPECT_EQ(RequestOkCancelIds(0, 0), 2);
    EXPECT_EQ(RequestOkCancel("Replace?", ""), 2);
    // The answerer is a local object, so it must be unregistered before it goes out of scope.
    SetUiAnswerer(nullptr);
    ASSERT_EQ(answerer.questions.size(), 3u);
    EXPECT_EQ(answerer.questions[1].text, "Yes"); // id 0 kept the text loaded last
    EXPECT_EQ(answerer.questions[1].caption, "No");
    EXPECT_EQ(answerer.questions[1].buttons, (std::vector<std::string>{"OK", "Cancel"}));
    EXPECT_EQ(answerer.questions[2].caption, "Quillora"); // no caption: the program's name
}

TEST(UiRequests, WithoutDispatcherRequestsRunHereAndExceptionsFail) {
    EXPECT_TRUE(IsUiThread());
    EXPECT_EQ(RunOnUiThread([] { return 5; }), 5);
    // The return type is spelled out because a body that only throws would be deduced as void. The
    // exception turns into the failure value instead of reaching the caller.
    EXPECT_EQ(RunOnUiThread([]() -> int { throw std::logic_error("handler"); }), kUiRequestFailed);
}
