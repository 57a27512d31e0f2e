#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "midi/playback/sampler/PlayerEngine.h"
#include "midi/playback/sampler/PluginInterface.h"

class CVstEffect;

// Told when the user closes a plug-in's editor or parameter window (the windows only hide themselves).
class CVstWndListener {
public:
    virtual ~CVstWndListener() = default;
    virtual void OnWndClosed() = 0;
};

// A window in which a plug-in's editor is open. The user-interface side supplies it (ui/playback's
// CVstEditorWnd); the player only creates, shows, moves and destroys it. Calls may come from any thread:
// the window hands work asked from another thread to the user-interface thread.
class IVstEditorWindow {
public:
    virtual ~IVstEditorWindow() = default;
    // The native handle passed to the plug-in's editor-open call.
    virtual void* GetNativeHandle() = 0;
    // Resizes the window so that its client area is width × height.
    virtual void SetClientSize(int width, int height) = 0;
    virtual void Show() = 0;
    virtual void Hide() = 0;
    virtual bool IsVisible() const = 0;
    // Outer width, for placing the window at the right edge of the work area.
    virtual int GetOuterWidth() const = 0;
    virtual void MoveTo(int left, int top) = 0;
    virtual void SetListener(CVstWndListener* listener) = 0;
};

// The buffers one plug-in processes: inputs pointed at the caller's buffers before each call (not owned),
// and max(2, numOutputs) outputs, of which the first numOutputs own kOutputSamples zeroed samples each; a
// plug-in with one output has its second entry repeat the first, so a mono plug-in fills both channels. The
// lock covers one processing call and the read-out of its outputs.
class CVstBufferSet {
public:
    static constexpr size_t kOutputSamples = 24000;

    // False when allocation fails; then nothing stays allocated.
    bool Allocate(int32_t numInputs, int32_t numOutputs);
    void Free();

    std::mutex& GetLock() { return m_lock; }
    float** GetInputs() { return m_inputs.data(); }
    size_t GetInputCount() const { return m_inputs.size(); }
    // Null when the plug-in has no outputs.
    float** GetOutputs() { return m_outputs.empty() ? nullptr : m_outputs.data(); }
    size_t GetOutputCount() const { return m_outputs.size(); }

private:
    std::mutex m_lock;
    std::vector<float*> m_inputs;
    std::vector<float*> m_outputs;
    std::vector<std::unique_ptr<float[]>> m_owned;
};

// A plug-in's editor: present while the plug-in is attached and reports one.
class CVstEffectEditor {
public:
    explicit CVstEffectEditor(CVstEffect& effect) : m_effect(effect) {}

    CVstEffect& GetEffect() { return m_effect; }
    // The window in which the editor is open; null when closed.
    IVstEditorWindow* GetWindow() const { return m_window; }
    void SetWindow(IVstEditorWindow* window) { m_window = window; }
    bool IsOpen() const { return m_window != nullptr; }

private:
    CVstEffect& m_effect;
    IVstEditorWindow* m_window = nullptr;
};

// The editor rectangle as (left, top, right, bottom).
struct SVstRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

// One plug-in instance and the calls the program makes into it. Every call does nothing, or answers false,
// when no instance is attached. Texts are received into host buffers of fixed size (108 bytes for names, 12
// for labels and displays, 68 for product and vendor) and are cut there, never read past.
class CVstEffect {
public:
    CVstEffect() = default;
    ~CVstEffect();
    CVstEffect(const CVstEffect&) = delete;
    CVstEffect& operator=(const CVstEffect&) = delete;

    vst::AEffect* GetAEffect() const { return m_effect; }
    // Registers the instance in the process-wide effect map, allocates its buffers and, when the plug-in
    // reports an editor, the editor record. False (and nothing kept) on failure.
    bool Attach(vst::AEffect* effect);
    // Closes the editor, frees the buffers and leaves the effect map.
    void Detach();
    // Closes the editor when open and frees the editor record.
    void FreeEditor();

    CVstEffectEditor* GetEditor() { return m_editor.get(); }
    CVstBufferSet& GetBuffers() { return m_buffers; }
    bool IsBypassed() const { return m_bypassed.load(); }
    void SetBypassed(bool bypassed) { m_bypassed = bypassed; }
    // The index of the parameter named "bypass"; -1 while not known.
    int32_t GetBypassIndex() const { return m_bypassIndex; }
    void SetBypassIndex(int32_t index) { m_bypassIndex = index; }

    int32_t GetNumInputs() const;
    int32_t GetNumOutputs() const;
    int32_t GetNumParams() const;
    bool HasEditor() const;
    bool CanReplace() const;

    bool SetParameter(int32_t index, float value);
    float GetParameter(int32_t index) const;
    std::string GetParamName(int32_t index);
    std::string GetParamLabel(int32_t index);
    std::string GetParamDisplay(int32_t index);
    // True only when the plug-in answers 1.
    bool GetParamProperties(int32_t index, vst::VstParameterProperties& properties);
    std::string GetProductString();
    std::string GetVendorString();
    bool SetBypass(bool bypass);
    // True only when the plug-in answers effCanDo "bypass" with 1.
    bool CanBypass();
    bool ProcessEvents(vst::VstEvents* events);
    std::optional<SVstRect> EditorGetRect();
    // Opens the editor in the window and records the window as the editor's.
    bool EditorOpen(IVstEditorWindow* window);
    // effEditClose when open; the window is forgotten.
    bool EditorClose();
    bool EditorIdle();

    // A raw call into the plug-in's dispatcher (0 without an instance).
    intptr_t Dispatch(int32_t opcode, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr,
                      float opt = 0.0f) const;

private:
    vst::AEffect* m_effect = nullptr;
    std::unique_ptr<CVstEffectEditor> m_editor;
    CVstBufferSet m_buffers;
    std::atomic<bool> m_bypassed{false};
    int32_t m_bypassIndex = -1;
};

// The instance whose record the map holds, or null (the host callback finds its caller this way).
CVstEffect* FindRegisteredEffect(const vst::AEffect* effect);

// One plug-in library of the chain: loaded (library and entry point), then instantiated.
class CVstPlugin {
public:
    CVstPlugin() = default;
    virtual ~CVstPlugin();
    CVstPlugin(const CVstPlugin&) = delete;
    CVstPlugin& operator=(const CVstPlugin&) = delete;

    // Loads the library at the path as given and takes its entry point ("VSTPluginMain", else "main");
    // without either the library is freed and the result is false.
    bool Load(const std::string& path);
    // Calls the entry point with the host callback and attaches the instance when its magic is right.
    bool Instantiate();
    // Detaches, then frees the library.
    bool Unload();

    CVstEffect& GetEffect() { return m_effect; }
    const std::string& GetPath() const { return m_path; }

private:
    std::string m_path;
    void* m_module = nullptr;
    vst::EntryProc m_entry = nullptr;
    CVstEffect m_effect;
};

// The host callback every plug-in receives.
intptr_t VstHostCallback(vst::AEffect* effect, int32_t opcode, int32_t index, intptr_t value, void* ptr,
                         float opt);

// What a plug-in's call to the host carries beside its opcode.
struct SHostCall {
    int32_t index = 0;
    intptr_t value = 0;
    void* ptr = nullptr;
    float opt = 0.0f;
};

// Hosts a chain of plug-ins (an instrument first, then effects) and renders it with its engine. Abstract:
// the sampled-sound player supplies the chain and overrides some answers. One host exists at a time; the
// constructor makes it the process-wide host and the destructor (which stops it first) clears that.
class CVstHost {
public:
    // Plug-ins reporting more channels than this are refused.
    static constexpr int32_t kMaxChannels = 64;

    CVstHost();
    virtual ~CVstHost();
    CVstHost(const CVstHost&) = delete;
    CVstHost& operator=(const CVstHost&) = delete;

    // The process-wide host, or null.
    static CVstHost* GetActive();

    // Loads the chain, instantiates and opens every plug-in and starts the engine; any failure stops the
    // host and answers false.
    virtual bool Start();
    // Stops the engine tick, releases the engine, closes and unloads every plug-in.
    virtual bool Stop();
    virtual bool LoadPlugins() = 0;

    bool OpenAll();
    bool CloseAll();
    bool UnloadAll();
    // effEditIdle to every open editor; true when there was one.
    bool IdleEditors();

    size_t GetPluginCount() const { return m_chain.size(); }
    // The plug-in at a 0-based chain position, or null.
    CVstPlugin* GetPlugin(size_t position) const;
    void AppendPlugin(std::unique_ptr<CVstPlugin> plugin);

    CPlayerEngine& GetEngine() { return *m_engine; }
    // The host's sample rate and block size (its answers to audioMasterGetSampleRate and
    // audioMasterGetBlockSize): what OpenAll sets in every plug-in and the engine renders with.
    double GetSampleRate() { return static_cast<double>(OnGetSampleRate()); }
    int32_t GetBlockSize() { return static_cast<int32_t>(OnGetBlockSize()); }
    // The plug-in whose call is being answered on this thread, or null.
    CVstEffect* GetCurrentCaller() const;

    // Answers one call of a plug-in (the caller may be null: a call from inside the entry point).
    intptr_t Dispatch(CVstEffect* caller, int32_t opcode, const SHostCall& call);

protected:
    // One handler per host opcode, in opcode order. Void answers are 1; handlers answering true or false
    // answer 1 or 0.
    virtual void OnAutomate(int32_t index, float value);
    virtual intptr_t OnVersion();
    virtual intptr_t OnCurrentId();
    virtual void OnIdle();
    virtual intptr_t OnPinConnected(const SHostCall& call);
    virtual void OnWantMidi();
    virtual intptr_t OnGetTime(const SHostCall& call);
    virtual void OnProcessEvents(const SHostCall& call);
    virtual void OnSetTime(const SHostCall& call);
    virtual intptr_t OnTempoAt(const SHostCall& call);
    virtual intptr_t OnGetNumAutomatableParameters();
    virtual intptr_t OnGetParameterQuantization();
    virtual intptr_t OnIOChanged();
    virtual void OnNeedIdle();
    virtual bool OnSizeWindow(int width, int height);
    virtual intptr_t OnGetSampleRate();
    virtual intptr_t OnGetBlockSize();
    virtual intptr_t OnGetInputLatency();
    virtual intptr_t OnGetOutputLatency();
    virtual intptr_t OnGetPreviousPlug();
    virtual intptr_t OnGetNextPlug();
    virtual intptr_t OnWillReplaceOrAccumulate();
    virtual intptr_t OnGetCurrentProcessLevel();
    virtual intptr_t OnGetAutomationState();
    virtual void OnOfflineStart(const SHostCall& call);
    virtual void OnOfflineRead(const SHostCall& call);
    virtual void OnOfflineWrite(const SHostCall& call);
    virtual intptr_t OnOfflineGetCurrentPass();
    virtual intptr_t OnOfflineGetCurrentMetaPass();
    virtual void OnSetOutputSampleRate(const SHostCall& call);
    virtual intptr_t OnGetOutputSpeakerArrangement();
    // Copies the text (cut to 64 characters) to ptr.
    virtual void OnGetVendorString(char* text);
    virtual void OnGetProductString(char* text);
    virtual intptr_t OnGetVendorVersion();
    virtual intptr_t OnVendorSpecific(const SHostCall& call);
    virtual void OnSetIcon(const SHostCall& call);
    // audioMasterCanDo: compares the text case-sensitively with the capabilities below, in order.
    virtual intptr_t OnCanDo(const char* capability);
    virtual bool CanDoSendVstEvents();
    virtual bool CanDoSendVstMidiEvent();
    virtual bool CanDoSendVstTimeInfo();
    virtual bool CanDoReceiveVstEvents();
    virtual bool CanDoReceiveVstMidiEvent();
    virtual bool CanDoReceiveVstTimeInfo();
    virtual bool CanDoReportConnectionChanges();
    virtual bool CanDoAcceptIOChanges();
    virtual bool CanDoSizeWindow();
    virtual bool CanDoAsyncProcessing();
    virtual bool CanDoOffline();
    virtual bool CanDoSupplyIdle();
    virtual bool CanDoSupportShell();
    virtual bool CanDoOpenFileSelector();
    virtual bool CanDoEditFile();
    virtual bool CanDoCloseFileSelector();
    virtual bool CanDoStartStopProcess();
    virtual bool CanDoShellCategory();
    virtual bool CanDoSendVstMidiEventFlagIsRealtime();
    virtual intptr_t OnGetLanguage();
    virtual intptr_t OnOpenWindow(const SHostCall& call);
    virtual void OnCloseWindow(const SHostCall& call);
    virtual intptr_t OnGetDirectory();
    virtual void OnUpdateDisplay();
    virtual void OnBeginEdit(const SHostCall& call);
    virtual void OnEndEdit(const SHostCall& call);
    virtual intptr_t OnOpenFileSelector(const SHostCall& call);
    virtual intptr_t OnCloseFileSelector(const SHostCall& call);
    virtual void OnEditFile(const SHostCall& call);
    virtual void OnGetChunkFile(const SHostCall& call);
    virtual intptr_t OnGetInputSpeakerArrangement();

private:
    std::vector<std::unique_ptr<CVstPlugin>> m_chain;
    std::unique_ptr<CPlayerEngine> m_engine;
};
