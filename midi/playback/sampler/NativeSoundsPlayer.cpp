#include "midi/playback/sampler/NativeSoundsPlayer.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>
#include <string_view>
#include <utility>

#include "midi/model/MidiParams.h"
#include "score/model/PropertiesOwner.h"

namespace {

// The multimedia error numbers the hooks answer.
constexpr uint32_t kNoError = 0;
constexpr uint32_t kBadDeviceId = 2;
constexpr uint32_t kAllocated = 4;
constexpr uint32_t kInvalidHandle = 5;
constexpr uint32_t kNoMemory = 7;
constexpr uint32_t kInvalidParam = 11;
constexpr uint32_t kStillPlaying = 65;
constexpr uint32_t kNotReady = 67;
constexpr uint32_t kNoDevice = 68;

// What the device reports of itself.
constexpr char kDeviceName[] = "VST plugins";
constexpr uint16_t kSoftwareSynthesizer = 7;
constexpr uint16_t kVoices = 16;
constexpr uint16_t kNotes = 1;

// The player's answers to the plug-ins.
constexpr intptr_t kHostVersion = 2400;
constexpr intptr_t kHostSampleRate = 44100;
constexpr intptr_t kHostBlockSize = 4410;
constexpr intptr_t kHostVendorVersion = 1058;
constexpr char kHostVendor[] = "Brenhold Corporation";
constexpr char kHostProduct[] = "Quillora Z5 Keys Vuvozav";
// The plug-in's buffer for the vendor and product texts holds this many bytes with the terminator.
constexpr size_t kHostStringBytes = 64;

// Note-on velocities up to this value are scaled by 70/90; louder ones pass unchanged.
constexpr uint32_t kLoudVelocity = 90;
constexpr uint32_t kExpressionController = 11;

// An editor reporting no width or height gets this client size.
constexpr int kDefaultEditorWidth = 800;
constexpr int kDefaultEditorHeight = 400;

SVstWindowFactory& WindowFactory() {
    static SVstWindowFactory factory;
    return factory;
}

IVstSetupDialog* g_setupDialog = nullptr;

std::string PluginChainSetting() {
    const IPropertiesOwner* settings = GetMidiProgramSettings();
    return settings ? settings->GetSettingString(CNativeSoundsPlayer::kSettingPlugins) : std::string();
}

void CopyHostString(char* text, std::string_view value) {
    if (text == nullptr)
        return;
    const size_t length = std::min(value.size(), kHostStringBytes - 1);
    std::memcpy(text, value.data(), length);
    text[length] = 0;
}

// The open player a hook's handle names; null for none or for a handle that is not the open player.
CNativeSoundsPlayer* PlayerOfHandle(CustomMidiOutHandle handle) {
    CNativeSoundsPlayer* player = GetNativeSoundsPlayer();
    if (handle == 0 || player == nullptr || reinterpret_cast<CustomMidiOutHandle>(player) != handle)
        return nullptr;
    return player;
}

uint32_t HookGetNumDevs() {
    // Offered when the chain's first entry names a library.
    const std::string chain = PluginChainSetting();
    return !chain.empty() && chain.front() != '\n' ? 1 : 0;
}

uint32_t HookGetDevCaps(uint32_t /*deviceId*/, SMidiOutCaps* caps, uint32_t size) {
    if (caps == nullptr || size != sizeof(SMidiOutCaps))
        return kInvalidParam;
    *caps = SMidiOutCaps{};
    caps->manufacturerId = 0;
    caps->productId = 0;
    caps->driverVersion = 0;
    static_assert(sizeof kDeviceName <= sizeof caps->name);
    std::memcpy(caps->name, kDeviceName, sizeof kDeviceName);
    caps->technology = kSoftwareSynthesizer;
    caps->voices = kVoices;
    caps->notes = kNotes;
    caps->channelMask = 0xFFFF;
    caps->support = 0;
    return kNoError;
}

uint32_t HookOpen(CustomMidiOutHandle* handle, uint32_t deviceId) {
    if (deviceId != 0)
        return kBadDeviceId;
    if (handle == nullptr)
        return kInvalidParam;
    // One host at a time: the process-wide host pointer belongs to whoever made it first.
    if (CVstHost::GetActive() != nullptr)
        return kAllocated;
    std::unique_ptr<CNativeSoundsPlayer> player;
    try {
        player = std::make_unique<CNativeSoundsPlayer>();
    } catch (const std::bad_alloc&) {
        return kNoMemory;
    }
    // A failed start leaves no player: its destructor stops what was started.
    if (!player->Start() || !player->StartEngineTimer())
        return kNoDevice;
    *handle = reinterpret_cast<CustomMidiOutHandle>(player.release());
    return kNoError;
}

uint32_t HookClose(CustomMidiOutHandle handle) {
    CNativeSoundsPlayer* player = PlayerOfHandle(handle);
    if (player == nullptr)
        return kInvalidHandle;
    const bool timerStopped = player->StopEngineTimer();
    const bool stopped = player->Stop();
    if (!timerStopped || !stopped)
        return kStillPlaying;
    delete player;
    return kNoError;
}

uint32_t HookReset(CustomMidiOutHandle handle) {
    CNativeSoundsPlayer* player = PlayerOfHandle(handle);
    if (player == nullptr)
        return kInvalidHandle;
    player->StopEngineTimer();
    player->StartEngineTimer();
    return kNoError;
}

uint32_t HookShortMsg(CustomMidiOutHandle handle, uint32_t message) {
    CNativeSoundsPlayer* player = PlayerOfHandle(handle);
    if (player == nullptr)
        return kInvalidHandle;
    CPlayerEngine& engine = player->GetEngine();
    const uint32_t status = message & 0xFF;
    if ((status & 0xF0) != 0x90)
        return engine.QueueMessage(message) ? kNoError : kNotReady;
    // A note-on: its velocity goes to the expression controller first, so the plug-in's loudness follows it,
    // and the note itself sounds softer below the loud range. The top byte (the device index) stays.
    const uint32_t velocity = (message >> 16) & 0xFF;
    const uint32_t top = message & 0xFF000000;
    const uint32_t expression = top | velocity << 16 | kExpressionController << 8 | (0xB0 | (status & 0x0F));
    if (!engine.QueueMessage(expression))
        return kNotReady;
    const uint32_t sounding = velocity > kLoudVelocity ? velocity : velocity * 70 / 90;
    const uint32_t noteOn = (message & 0xFF00FFFF) | sounding << 16;
    return engine.QueueMessage(noteOn) ? kNoError : kNotReady;
}

} // namespace

void SetVstWindowFactory(SVstWindowFactory factory) {
    WindowFactory() = std::move(factory);
}

void SetActiveVstSetupDialog(IVstSetupDialog* dialog) {
    g_setupDialog = dialog;
}

IVstSetupDialog* GetActiveVstSetupDialog() {
    return g_setupDialog;
}

CNativeSoundsPlayer::CNativeSoundsPlayer() = default;

CNativeSoundsPlayer::~CNativeSoundsPlayer() {
    // The windows go while the plug-ins are still there; the host's destructor then finds nothing to stop.
    Stop();
}

bool CNativeSoundsPlayer::LoadPlugins() {
    const std::string chain = PluginChainSetting();
    if (chain.find('\n') == std::string::npos)
        return false;
    // Each entry ends with a line feed; text after the last one is ignored.
    size_t begin = 0;
    for (size_t end = chain.find('\n'); end != std::string::npos; end = chain.find('\n', begin)) {
        auto plugin = std::make_unique<CVstPlugin>();
        CVstPlugin& added = *plugin;
        AppendPlugin(std::move(plugin));
        if (!added.Load(chain.substr(begin, end - begin)))
            return false;
        begin = end + 1;
    }
    return true;
}

bool CNativeSoundsPlayer::Stop() {
    std::map<size_t, std::unique_ptr<IVstEditorWindow>> editors;
    std::map<size_t, std::unique_ptr<IVstParamsWindow>> parameters;
    {
        std::lock_guard lock(m_windowsLock);
        editors.swap(m_editors);
        parameters.swap(m_parameters);
    }
    // A plug-in's editor is closed before the window it lives in goes away.
    for (auto& [position, window] : editors)
        if (CVstPlugin* plugin = GetPlugin(position))
            if (CVstEffectEditor* editor = plugin->GetEffect().GetEditor();
                editor != nullptr && editor->GetWindow() == window.get())
                plugin->GetEffect().EditorClose();
    editors.clear();
    parameters.clear();
    return CVstHost::Stop();
}

bool CNativeSoundsPlayer::StartEngineTimer() {
    return GetEngine().StartTimer();
}

bool CNativeSoundsPlayer::StopEngineTimer() {
    return GetEngine().StopTimer();
}

bool CNativeSoundsPlayer::ShowEditor(size_t position, std::optional<int> top) {
    IVstEditorWindow* window = nullptr;
    {
        std::lock_guard lock(m_windowsLock);
        if (auto found = m_editors.find(position); found != m_editors.end())
            window = found->second.get();
    }
    if (window == nullptr) {
        CVstPlugin* plugin = GetPlugin(position);
        if (plugin == nullptr)
            return false;
        CVstEffect& effect = plugin->GetEffect();
        if (!effect.HasEditor() || effect.GetEditor() == nullptr)
            return false;
        const std::optional<SVstRect> rect = effect.EditorGetRect();
        if (!rect)
            return false;
        const SVstWindowFactory& factory = WindowFactory();
        std::unique_ptr<IVstEditorWindow> created =
            factory.createEditorWindow ? factory.createEditorWindow() : nullptr;
        if (created == nullptr)
            return false;
        const int width = rect->right - rect->left;
        const int height = rect->bottom - rect->top;
        created->SetClientSize(width == 0 ? kDefaultEditorWidth : width,
                               height == 0 ? kDefaultEditorHeight : height);
        if (!effect.EditorOpen(created.get()))
            return false;
        created->SetListener(this);
        created->Hide();
        window = created.get();
        std::lock_guard lock(m_windowsLock);
        m_editors[position] = std::move(created);
    }
    if (top) {
        const SVstWindowFactory& factory = WindowFactory();
        const int right = factory.workAreaRight ? factory.workAreaRight() : 0;
        const int frame = factory.frameWidth ? factory.frameWidth() : 0;
        window->MoveTo(right - window->GetOuterWidth() - frame, *top);
    }
    window->Show();
    return true;
}

bool CNativeSoundsPlayer::HideEditor(size_t position) {
    std::lock_guard lock(m_windowsLock);
    auto found = m_editors.find(position);
    if (found == m_editors.end())
        return false;
    found->second->Hide();
    return true;
}

bool CNativeSoundsPlayer::IsEditorVisible(size_t position) const {
    std::lock_guard lock(m_windowsLock);
    auto found = m_editors.find(position);
    return found != m_editors.end() && found->second->IsVisible();
}

bool CNativeSoundsPlayer::ShowParameters(size_t position) {
    IVstParamsWindow* window = nullptr;
    {
        std::lock_guard lock(m_windowsLock);
        if (auto found = m_parameters.find(position); found != m_parameters.end())
            window = found->second.get();
    }
    if (window == nullptr) {
        // A position without a plug-in gets an empty window.
        CVstPlugin* plugin = GetPlugin(position);
        const SVstWindowFactory& factory = WindowFactory();
        std::unique_ptr<IVstParamsWindow> created =
            factory.createParamsWindow ? factory.createParamsWindow(plugin ? &plugin->GetEffect() : nullptr)
                                       : nullptr;
        if (created == nullptr)
            return false;
        created->SetListener(this);
        window = created.get();
        std::lock_guard lock(m_windowsLock);
        m_parameters[position] = std::move(created);
    }
    window->Show();
    return true;
}

bool CNativeSoundsPlayer::HideParameters(size_t position) {
    std::lock_guard lock(m_windowsLock);
    auto found = m_parameters.find(position);
    if (found == m_parameters.end())
        return false;
    found->second->Hide();
    return true;
}

bool CNativeSoundsPlayer::AreParametersVisible(size_t position) const {
    std::lock_guard lock(m_windowsLock);
    auto found = m_parameters.find(position);
    return found != m_parameters.end() && found->second->IsVisible();
}

void CNativeSoundsPlayer::OnWndClosed() {
    if (IVstSetupDialog* dialog = GetActiveVstSetupDialog())
        dialog->RefreshButtons();
}

void CNativeSoundsPlayer::OnAutomate(int32_t index, float value) {
    // A parameter moved in a plug-in's editor: the parameter window at the editor's position follows it. This
    // may run on the render thread; the window applies the value on the user-interface thread.
    CVstEffect* caller = GetCurrentCaller();
    CVstEffectEditor* editor = caller ? caller->GetEditor() : nullptr;
    IVstEditorWindow* window = editor ? editor->GetWindow() : nullptr;
    if (window == nullptr)
        return;
    std::lock_guard lock(m_windowsLock);
    for (const auto& [position, editorWindow] : m_editors) {
        if (editorWindow.get() != window)
            continue;
        if (auto found = m_parameters.find(position); found != m_parameters.end())
            found->second->ParamChanged(index, value);
        return;
    }
}

intptr_t CNativeSoundsPlayer::OnVersion() {
    return kHostVersion;
}

intptr_t CNativeSoundsPlayer::OnPinConnected(const SHostCall&) {
    return 1;
}

intptr_t CNativeSoundsPlayer::OnGetTime(const SHostCall&) {
    return reinterpret_cast<intptr_t>(GetEngine().GetTimeInfo());
}

intptr_t CNativeSoundsPlayer::OnGetSampleRate() {
    return kHostSampleRate;
}

intptr_t CNativeSoundsPlayer::OnGetBlockSize() {
    return kHostBlockSize;
}

void CNativeSoundsPlayer::OnGetVendorString(char* text) {
    CopyHostString(text, kHostVendor);
}

void CNativeSoundsPlayer::OnGetProductString(char* text) {
    CopyHostString(text, kHostProduct);
}

intptr_t CNativeSoundsPlayer::OnGetVendorVersion() {
    return kHostVendorVersion;
}

bool CNativeSoundsPlayer::CanDoSendVstEvents() {
    return true;
}

bool CNativeSoundsPlayer::CanDoSendVstMidiEvent() {
    return true;
}

bool CNativeSoundsPlayer::CanDoOpenFileSelector() {
    return true;
}

bool CNativeSoundsPlayer::CanDoCloseFileSelector() {
    return true;
}

CNativeSoundsPlayer* GetNativeSoundsPlayer() {
    return dynamic_cast<CNativeSoundsPlayer*>(CVstHost::GetActive());
}

SCustomMidiOutHooks GetNativeSoundsPlayerHooks() {
    SCustomMidiOutHooks hooks;
    hooks.getNumDevs = &HookGetNumDevs;
    hooks.getDevCaps = &HookGetDevCaps;
    hooks.open = &HookOpen;
    hooks.close = &HookClose;
    hooks.reset = &HookReset;
    hooks.shortMsg = &HookShortMsg;
    return hooks;
}

// The outside sample players register their install folders in the Windows registry; this system has none,
// so neither is ever found.
std::string FindAriaPlayerPlugin() {
    return {};
}

std::string FindPersonalOrchestraPlugin() {
    return {};
}

std::string FindDefaultPlugins() {
    std::string path = FindAriaPlayerPlugin();
    if (path.empty())
        path = FindPersonalOrchestraPlugin();
    return path;
}
