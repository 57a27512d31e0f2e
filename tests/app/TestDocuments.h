#pragma once

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QStringList>
#include <QToolBar>
#include <functional>
#include <string>
#include <vector>

#include "app/ChildFrame.h"
#include "app/Document.h"
#include "app/MainFrame.h"
#include "app/View.h"
#include "app/ZudFrame.h"
#include "platform/UiRequests.h"

// A document that opens any readable file and saves by recording the path.
class CTestDocument : public CDocument {
public:
    bool OnOpenDocument(const std::string& path) override {
        ++opens;
        return CDocument::OnOpenDocument(path);
    }
    bool OnSaveDocument(const std::string& path) override {
        saved.push_back(path);
        return saveSucceeds;
    }
    int opens = 0;
    bool saveSucceeds = true;
    std::vector<std::string> saved;
};

// A view that remembers the pane role the splitter gave it.
class CTestView : public CView, public IPaneView {
public:
    void SetPaneRole(int paneCount, int paneIndex) override {
        count = paneCount;
        index = paneIndex;
    }
    bool ShowsImage() const { return count == 2 && index == 0; }
    int count = 0;
    int index = -1;
};

// Answers every question from a list of answers (the last one repeats) and records what was asked.
class CScriptedAnswerer : public IUiAnswerer {
public:
    SUiAnswer Answer(const SUiQuestion& question) override {
        asked.push_back(question);
        if (answers.empty())
            return {question.style % 16 == 4 || question.style % 16 == 3 ? 7 : 1, 0, {}};
        SUiAnswer answer = answers.front();
        if (answers.size() > 1)
            answers.erase(answers.begin());
        return answer;
    }
    std::vector<std::string> Texts() const {
        std::vector<std::string> texts;
        for (const SUiQuestion& question : asked)
            texts.push_back(question.text);
        return texts;
    }
    std::vector<SUiQuestion> asked;
    std::vector<SUiAnswer> answers;
};

// Every action of the menus and tool boxes, as the user sees them: each is enabled, or greyed with a reason
// in its status tip. An action nobody answers for is reported by its id.
inline std::vector<std::string> CommandsWithoutAnAnswer(CMainFrame* frame) {
    std::vector<QAction*> actions;
    std::function<void(QMenu*)> collect = [&](QMenu* menu) {
        emit menu->aboutToShow();
        for (QAction* action : menu->actions()) {
            if (action->menu() != nullptr)
                collect(action->menu());
            else if (!action->isSeparator() && action->isVisible())
                actions.push_back(action);
        }
    };
    for (QAction* top : frame->menuBar()->actions())
        if (top->menu() != nullptr && top->isVisible())
            collect(top->menu());
    frame->UpdateToolBoxes();
    for (auto bar : {CMainFrame::MainBar, CMainFrame::ZudBar, CMainFrame::ImageBar, CMainFrame::NavigatorBar,
                     CMainFrame::PrintPreviewBar, CMainFrame::MiniConsoleBar})
        for (QAction* action : frame->GetToolBox(bar)->actions())
            if (!action->isSeparator())
                actions.push_back(action);
    std::vector<std::string> silent;
    for (QAction* action : actions)
        if (!action->isEnabled() && action->statusTip().isEmpty())
            silent.push_back(std::to_string(action->data().toUInt()) + " " +
                             action->iconText().toStdString());
    return silent;
}
