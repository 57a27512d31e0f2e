#pragma once

// Opening a dialog in a benchmark: a scripted user stands in for the person at the screen. When the dialog
// asks its question it is shown, the pending events (layout, painting) run offscreen, and it is cancelled.

#include <string>

#include <QApplication>
#include <QDialog>
#include <benchmark/benchmark.h>

#include "platform/UiRequests.h"

class CShowAndCancel : public IUiAnswerer {
public:
    CShowAndCancel() { SetUiAnswerer(this); }
    ~CShowAndCancel() override { SetUiAnswerer(nullptr); }
    CShowAndCancel(const CShowAndCancel&) = delete;
    CShowAndCancel& operator=(const CShowAndCancel&) = delete;

    SUiAnswer Answer(const SUiQuestion& question) override {
        QWidget* asking = dialog != nullptr ? dialog : FindDialog(question.caption);
        if (asking != nullptr) {
            asking->show();
            QApplication::processEvents();
            asking->hide();
            ++shown;
        }
        SUiAnswer answer;
        answer.button = 2;
        return answer;
    }

    // The dialog that asks; when null, the top-level dialog whose title is the question's caption.
    QWidget* dialog = nullptr;
    int shown = 0;

private:
    static QWidget* FindDialog(const std::string& caption) {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (qobject_cast<QDialog*>(widget) != nullptr && widget->windowTitle().toStdString() == caption)
                return widget;
        return nullptr;
    }
};

// Runs open(user) once per iteration: it makes a dialog, may point user.dialog at it, and runs the dialog's
// modal entry point. Every iteration must show a dialog.
template <class Open> void RunOpenBench(benchmark::State& state, Open open) {
    CShowAndCancel user;
    int runs = 0;
    for (auto _ : state) {
        open(user);
        user.dialog = nullptr;
        ++runs;
    }
    if (user.shown != runs)
        state.SkipWithError("the dialog did not show");
}
