#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "platform/UiRequests.h"

// Answers every question the program asks with one button (OK unless told otherwise) and records what was
// asked. It stands in for the user while it lives.
class CRecordingAnswerer : public IUiAnswerer {
public:
    explicit CRecordingAnswerer(int button = 1) : m_button(button) { SetUiAnswerer(this); }
    ~CRecordingAnswerer() override {
        if (GetUiAnswerer() == this)
            SetUiAnswerer(nullptr);
    }
    SUiAnswer Answer(const SUiQuestion& question) override {
        questions.push_back(question);
        texts.push_back(question.text);
        SUiAnswer answer;
        answer.button = m_button;
        return answer;
    }
    // True when some question had exactly this text.
    bool Asked(const std::string& text) const {
        return std::find(texts.begin(), texts.end(), text) != texts.end();
    }

    std::vector<SUiQuestion> questions;
    std::vector<std::string> texts;

private:
    int m_button;
};
