#pragma once

#include <string>
#include <vector>

#include "platform/UiRequests.h"

// Answers every dialog with a list of actions on its controls (by object name) and one button, recording the
// caption each dialog was asked with. It stands in for the user while it lives.
class CScriptedUser : public IUiAnswerer {
public:
    explicit CScriptedUser(std::vector<std::string> actions, int button = 1)
        : m_actions(std::move(actions)), m_button(button) {
        SetUiAnswerer(this);
    }
    ~CScriptedUser() override { SetUiAnswerer(nullptr); }
    SUiAnswer Answer(const SUiQuestion& question) override {
        captions.push_back(question.caption);
        SUiAnswer answer;
        answer.button = m_button;
        answer.paths = m_actions;
        return answer;
    }
    std::vector<std::string> captions;

private:
    std::vector<std::string> m_actions;
    int m_button;
};
