#pragma once

// The start-up of the program in a test: a home folder of its own, a program folder with a stand-in music
// font (a test copies the real one in where it draws), an in-memory profile, a scripted answerer for every
// question, and the application object made with the given command line, its score windows holding the views
// the test chooses. The application object is Qt's application itself: one per test.

#include <QCoreApplication>
#include <QMdiArea>
#include <QString>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/Quillora4App.h"
#include "app/Quillora4Doc.h"
#include "platform/MemoryProfileStore.h"
#include "platform/ShellUtilities.h"
#include "platform/UiRequests.h"
#include "tests/app/TestDocuments.h"
#include "tests/platform/TestEnvironment.h"

class CAppTestRig : public ::testing::Test {
protected:
    void SetUp() override {
        m_program = m_home.Root() / "program";
        std::filesystem::create_directories(m_program / "fonts");
        std::ofstream(m_program / "fonts" / "Velmor11.ttf") << "font";
        SetProgramFolder(m_program);
        SetUiAnswerer(&m_answerer);
    }
    void TearDown() override {
        m_app.reset();
        SetUiAnswerer(nullptr);
        SetProgramFolder({});
    }
    // Makes the application with "quillora" and the arguments as its command line and starts it; events
    // posted during the start are run.
    bool Start(const std::vector<std::string>& arguments = {}) {
        m_arguments = {"quillora"};
        m_arguments.insert(m_arguments.end(), arguments.begin(), arguments.end());
        m_argv.clear();
        for (std::string& argument : m_arguments)
            m_argv.push_back(argument.data());
        m_argc = int(m_argv.size());
        m_app = std::make_unique<CQuillora4App>(m_argc, m_argv.data());
        m_app->SetProfileOverride(&m_profile);
        m_app->SetInstanceServerPath(QString::fromStdString((m_home.Root() / "runtime" / "socket").string()));
        m_app->SetTemplateClasses(
            CQuillora4App::ScoreTemplate, [] { return std::make_unique<CQuillora4Doc>(); },
            [] { return new CZudFrame; }, m_viewFactory);
        const bool started = m_app->InitInstance();
        Spin();
        return started;
    }
    void Spin() {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
    // The open documents of the score template.
    std::vector<CQuillora4Doc*> ScoreDocuments() const {
        std::vector<CQuillora4Doc*> documents;
        for (const auto& document : m_app->GetTemplate(CQuillora4App::ScoreTemplate)->GetDocuments())
            if (auto* score = dynamic_cast<CQuillora4Doc*>(document.get()))
                documents.push_back(score);
        return documents;
    }
    // The windows inside the main window.
    int WindowCount() const { return int(m_app->GetMainFrame()->GetMdiArea()->subWindowList().size()); }

    CTestHome m_home;
    std::filesystem::path m_program;
    CMemoryProfileStore m_profile;
    CScriptedAnswerer m_answerer;
    std::vector<std::string> m_arguments;
    std::vector<char*> m_argv;
    int m_argc = 0;
    // Score windows hold test views unless a test asks for the program's score views.
    CMultiDocTemplate::ViewFactory m_viewFactory = [] { return new CTestView; };
    std::unique_ptr<CQuillora4App> m_app;
};
