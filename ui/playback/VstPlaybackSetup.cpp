#include "ui/playback/VstPlaybackSetup.h"

#include <QApplication>
#include <QScreen>
#include <QWidget>

#include "app/MainFrame.h"
#include "app/Quillora4App.h"
#include "midi/playback/sampler/NativeSoundsPlayer.h"
#include "ui/playback/NativeEffectParamsDialog.h"
#include "ui/playback/NativePlaybackSetupDialog.h"
#include "ui/playback/VstEditorWnd.h"

namespace {

QWidget* MainWindow() {
    CQuillora4App* app = CQuillora4App::GetApp();
    return app ? app->GetMainFrame() : nullptr;
}

} // namespace

void RunVstPlaybackSetupDialog(QWidget* parent) {
    CQuillora4App* app = CQuillora4App::GetApp();
    if (app == nullptr)
        return;
    CNativePlaybackSetupDialog dialog(*app, parent);
    dialog.SetModWheel(app->GetSettingBool(CNativePlaybackSetupDialog::kSettingModWheel));
    dialog.DoModal();
    app->SetSettingBool(CNativePlaybackSetupDialog::kSettingModWheel, dialog.GetModWheel());
}

void InstallVstWindowFactory() {
    SVstWindowFactory factory;
    // The editor and the parameter window are top-level windows of their own (the player owns them): the
    // set-up dialog that opens them holds back the main window only, so they stay usable while it runs.
    factory.createEditorWindow = []() -> std::unique_ptr<IVstEditorWindow> {
        return std::make_unique<CVstEditorWnd>(nullptr);
    };
    factory.createParamsWindow = [](CVstEffect* effect) -> std::unique_ptr<IVstParamsWindow> {
        return std::make_unique<CNativeEffectParamsDialog>(effect, nullptr);
    };
    factory.workAreaRight = [] {
        const QScreen* screen = QGuiApplication::primaryScreen();
        return screen ? screen->availableGeometry().right() + 1 : 0;
    };
    // The width of a window frame on one side, as the main window shows it.
    factory.frameWidth = [] {
        const QWidget* window = MainWindow();
        return window ? (window->frameGeometry().width() - window->width()) / 2 : 0;
    };
    SetVstWindowFactory(std::move(factory));
}
