#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "midi/playback/TimerLibrary.h"
#include "midi/playback/sampler/VstHost.h"

// A plug-in's generic parameter window (ui/playback's CNativeEffectParamsDialog).
class IVstParamsWindow {
public:
    virtual ~IVstParamsWindow() = default;
    virtual void Show() = 0;
    virtual void Hide() = 0;
    virtual bool IsVisible() const = 0;
    virtual void SetListener(CVstWndListener* listener) = 0;
    // A parameter changed (from any thread: the window applies it on the user-interface thread).
    virtual void ParamChanged(int32_t index, float value) = 0;
};

// The user-interface side of the player's windows, installed by the application. Without it no window can
// be created and ShowEditor / ShowParameters answer false.
struct SVstWindowFactory {
    // A hidden editor window with the main window as parent, or null.
    std::function<std::unique_ptr<IVstEditorWindow>()> createEditorWindow;
    // A hidden parameter window for the plug-in (null: an empty window), or null when it cannot be created.
    std::function<std::unique_ptr<IVstParamsWindow>(CVstEffect* effect)> createParamsWindow;
    // The right edge of the desktop work area and the system frame width, for placing an editor window.
    std::function<int()> workAreaRight;
    std::function<int()> frameWidth;
};
void SetVstWindowFactory(SVstWindowFactory factory);

// The VST playback set-up dialog while it exists (it registers itself), so that a closed window can have
// the dialog refresh its buttons.
class IVstSetupDialog {
public:
    virtual ~IVstSetupDialog() = default;
    virtual void RefreshButtons() = 0;
};
void SetActiveVstSetupDialog(IVstSetupDialog* dialog);
IVstSetupDialog* GetActiveVstSetupDialog();

// The program's own software MIDI output "VST plugins": a chain of plug-ins (setting 1824, an instrument
// first) rendered into a wave-out device. The event engine opens, feeds and closes it through the eight
// MIDI-out hooks below, so it exists exactly while that output is open.
class CNativeSoundsPlayer final : public CVstHost, public CVstWndListener {
public:
    static constexpr int32_t kSettingPlugins = 1824;

    CNativeSoundsPlayer();
    ~CNativeSoundsPlayer() override;

    // Splits setting 1824 at line feeds and loads each entry (text after the last line feed is ignored);
    // fails when the setting holds no line feed or any library fails to load.
    bool LoadPlugins() override;
    // Destroys every editor window, then every parameter window, then stops the host.
    bool Stop() override;

    bool StartEngineTimer();
    bool StopEngineTimer();

    // Positions are 0-based chain positions; a top position moves the window to the right edge of the work
    // area at that height.
    bool ShowEditor(size_t position, std::optional<int> top = std::nullopt);
    bool HideEditor(size_t position);
    bool IsEditorVisible(size_t position) const;
    bool ShowParameters(size_t position);
    bool HideParameters(size_t position);
    bool AreParametersVisible(size_t position) const;

    void OnWndClosed() override;

protected:
    void OnAutomate(int32_t index, float value) override;
    intptr_t OnVersion() override;
    intptr_t OnPinConnected(const SHostCall& call) override;
    intptr_t OnGetTime(const SHostCall& call) override;
    intptr_t OnGetSampleRate() override;
    intptr_t OnGetBlockSize() override;
    void OnGetVendorString(char* text) override;
    void OnGetProductString(char* text) override;
    intptr_t OnGetVendorVersion() override;
    bool CanDoSendVstEvents() override;
    bool CanDoSendVstMidiEvent() override;
    bool CanDoOpenFileSelector() override;
    bool CanDoCloseFileSelector() override;

private:
    // Guards the two maps: automation from the render thread looks them up while the user-interface thread
    // adds and removes windows.
    mutable std::mutex m_windowsLock;
    std::map<size_t, std::unique_ptr<IVstEditorWindow>> m_editors;
    std::map<size_t, std::unique_ptr<IVstParamsWindow>> m_parameters;
};

// The open player: the process-wide host while it is a CNativeSoundsPlayer, else null.
CNativeSoundsPlayer* GetNativeSoundsPlayer();

// The eight MIDI-out hooks of the "VST plugins" output, in the order the engine registers them.
SCustomMidiOutHooks GetNativeSoundsPlayerHooks();

// An outside sample player's plug-in to propose as the default chain; these look the players up where they
// register themselves, which on this system finds nothing, so all three answer empty text.
std::string FindAriaPlayerPlugin();
std::string FindPersonalOrchestraPlugin();
std::string FindDefaultPlugins();
