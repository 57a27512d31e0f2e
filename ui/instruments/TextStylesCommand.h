#pragma once

#include <cstdint>

class CScore;
class COperationTransaction;

// The text-style dialog on a score: the dialog edits a copy of the score's styles, and OK becomes one undo
// step "Change text styles" (44128): the texts of the deleted styles fall back to style 0, the score takes
// the edited styles, and the selected texts take the chosen style.
class CTextStylesCommand {
public:
    static constexpr uint32_t kLabelChangeTextStyles = 44128;
    static constexpr uint32_t kSampleText = 45000;

    CTextStylesCommand(CScore* score, COperationTransaction* transaction)
        : m_score(score), m_transaction(transaction) {}

    // Runs the dialog with the initial style selected (and, with fixedStyle, kept). The chosen style's
    // index, or -1 when the dialog was cancelled.
    int Run(int initialStyle, bool fixedStyle);

private:
    CScore* m_score;
    COperationTransaction* m_transaction;
};
