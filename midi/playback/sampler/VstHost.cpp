/*
 * Loads VST plug-in libraries with dlopen, takes one instance from each and answers the calls
 * those instances make back. Control runs two ways: the host drives a plug-in through
 * CVstEffect::Dispatch, while a plug-in enters through VstHostCallback, which takes the host from
 * g_activeHost, turns the AEffect pointer into its CVstEffect through the effect map and passes
 * both to CVstHost::Dispatch. That switch picks a virtual handler by opcode, and handlers learn
 * which plug-in is asking from the thread-local caller. Start goes through load, instantiate, open
 * and engine start; Stop takes down the engine first, then closes the instances, then frees the
 * libraries whose code they run.
 */
#include "midi/playback/sampler/VstHost.h"

#include <dlfcn.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <new>

namespace {

// The process-wide host, set by the host's constructor and cleared by its destructor.
std::atomic<CVstHost*> g_activeHost{nullptr};

// The plug-in whose call this thread is answering: callbacks from the render thread and the user-interface
// thread may overlap, and each must see its own caller.
thread_local CVstEffect* t_currentCaller = nullptr;

// The effect map: AEffect record → its instance. Made when the first plug-in registers and freed when the
// last one leaves.
std::mutex g_effectMapLock;
std::unique_ptr<std::map<const vst::AEffect*, CVstEffect*>> g_effectMap;

// An entry already held for the same record address is replaced, so the latest instance registered
// for it is the one callbacks reach.
void RegisterEffect(const vst::AEffect* effect, CVstEffect* instance) {
    std::lock_guard<std::mutex> lock(g_effectMapLock);
    if (!g_effectMap)
        g_effectMap = std::make_unique<std::map<const vst::AEffect*, CVstEffect*>>();
    (*g_effectMap)[effect] = instance;
}

void UnregisterEffect(const vst::AEffect* effect, const CVstEffect* instance) {
    std::lock_guard<std::mutex> lock(g_effectMapLock);
    if (!g_effectMap)
        return;
    auto found = g_effectMap->find(effect);
    // The entry goes only while it still names this instance. If another CVstEffect has since
    // registered the same record address, its entry stays.
    if (found != g_effectMap->end() && found->second == instance)
        g_effectMap->erase(found);
    if (g_effectMap->empty())
        g_effectMap.reset();
}

// A text a plug-in wrote into a host buffer of `size` bytes: cut at the buffer's last byte when the plug-in
// left no terminator, so nothing past the buffer is read.
std::string TextFromBuffer(char* buffer, size_t size) {
    // The size must be at least 1, since size - 1 would wrap round for 0; the callers pass sizeof
    // of fixed arrays. With a 12-byte label buffer, index 11 is overwritten and at most 11
    // characters come back.
    buffer[size - 1] = '\0';
    return std::string(buffer, strnlen(buffer, size));
}

constexpr size_t kNameBufferSize = 108;
constexpr size_t kLabelBufferSize = 12;
constexpr size_t kProductBufferSize = 68;

} // namespace

// ---------------------------------------------------------------------------------------------------------
// CVstBufferSet

bool CVstBufferSet::Allocate(int32_t numInputs, int32_t numOutputs) {
    // Starts from an empty set, so a repeated call replaces the old buffers and a refused count
    // leaves nothing behind.
    Free();
    if (numInputs < 0 || numOutputs < 0)
        return false;
    try {
        // Input entries start as null and get no samples of their own: the caller must point them
        // at real buffers before a processing call.
        m_inputs.assign(static_cast<size_t>(numInputs), nullptr);
        // No outputs is a success, not a failure: m_outputs stays empty and GetOutputs answers
        // null.
        if (numOutputs == 0)
            return true;
        m_outputs.assign(static_cast<size_t>(std::max(2, numOutputs)), nullptr);
        for (int32_t i = 0; i < numOutputs; ++i) {
            // The trailing parentheses zero the samples. With nothrow a failed block shows up as
            // null and is handled here, while the vectors report failure by throwing bad_alloc,
            // which the catch below handles; both ways end in Free.
            std::unique_ptr<float[]> buffer(new (std::nothrow) float[kOutputSamples]());
            if (!buffer) {
                Free();
                return false;
            }
            // The raw pointer is taken before ownership moves into m_owned. Moving a unique_ptr,
            // or growing the vector that holds it, leaves the samples where they are, so the entry
            // in m_outputs stays valid until Free.
            m_outputs[static_cast<size_t>(i)] = buffer.get();
            m_owned.push_back(std::move(buffer));
        }
        // Runs a step only for a plug-in with one output: m_outputs then has 2 entries, i starts
        // at 1, and entry 1 becomes a second pointer to the samples of entry 0. With 2 or more
        // outputs i already equals the size.
        for (size_t i = static_cast<size_t>(numOutputs); i < m_outputs.size(); ++i)
            m_outputs[i] = m_outputs[0];
    } catch (const std::bad_alloc&) {
        Free();
        return false;
    }
    return true;
}

// Takes no lock itself; Detach holds GetLock() around the call. The pointers in m_outputs refer to
// blocks in m_owned, so the two have to be cleared together.
void CVstBufferSet::Free() {
    m_inputs.clear();
    m_outputs.clear();
    m_owned.clear();
}

// ---------------------------------------------------------------------------------------------------------
// CVstEffect

CVstEffect::~CVstEffect() {
    Detach();
}

bool CVstEffect::Attach(vst::AEffect* effect) {
    // An object that already holds an instance refuses another; Detach has to come first.
    if (effect == nullptr || m_effect != nullptr)
        return false;
    // Counts above the host's channel limit (or negative ones) refuse the plug-in before anything is
    // allocated for it.
    if (effect->numInputs < 0 || effect->numOutputs < 0 || effect->numInputs > CVstHost::kMaxChannels ||
        effect->numOutputs > CVstHost::kMaxChannels)
        return false;
    // m_effect is set and registered before the buffers are allocated, because the failure path
    // relies on Detach, which does nothing while m_effect is null.
    m_effect = effect;
    RegisterEffect(effect, this);
    if (!m_buffers.Allocate(effect->numInputs, effect->numOutputs)) {
        Detach();
        return false;
    }
    if ((effect->flags & vst::kFlagHasEditor) != 0)
        m_editor = std::make_unique<CVstEffectEditor>(*this);
    // The object can be attached again after a Detach, and a bypass index learned from the former
    // instance would mean nothing for the new one.
    m_bypassIndex = -1;
    m_bypassed = false;
    return true;
}

// Lets go of the instance without sending effClose; CloseAll sends that before it calls here. A
// second call returns at once because m_effect is null by then.
void CVstEffect::Detach() {
    if (m_effect == nullptr)
        return;
    // Has to run while m_effect and m_editor are both set, or effEditClose would not be sent.
    // After FreeEditor there is no editor record, so this makes no call into the plug-in, which is
    // what lets CloseAll detach after effClose.
    EditorClose();
    m_editor.reset();
    {
        // Waits for whoever holds the lock, such as a processing call or the read-out of its
        // outputs, before the samples are freed.
        std::lock_guard<std::mutex> lock(m_buffers.GetLock());
        m_buffers.Free();
    }
    // The record's address serves purely as a map key here and is not dereferenced, so this works
    // even when the plug-in has already freed the record.
    UnregisterEffect(m_effect, this);
    m_effect = nullptr;
}

void CVstEffect::FreeEditor() {
    EditorClose();
    m_editor.reset();
}

// Read from the plug-in's own record on each call, as are the other counts and flags below. The
// buffers, by contrast, keep the sizes the record gave at Attach.
int32_t CVstEffect::GetNumInputs() const {
    return m_effect != nullptr ? m_effect->numInputs : 0;
}

int32_t CVstEffect::GetNumOutputs() const {
    return m_effect != nullptr ? m_effect->numOutputs : 0;
}

int32_t CVstEffect::GetNumParams() const {
    return m_effect != nullptr ? m_effect->numParams : 0;
}

bool CVstEffect::HasEditor() const {
    return m_effect != nullptr && (m_effect->flags & vst::kFlagHasEditor) != 0;
}

bool CVstEffect::CanReplace() const {
    return m_effect != nullptr && (m_effect->flags & vst::kFlagCanReplacing) != 0;
}

// Goes through the record's own function pointer, not the dispatcher. Index and value are passed
// on as given; true means that the call was made, not that the plug-in accepted the value.
bool CVstEffect::SetParameter(int32_t index, float value) {
    if (m_effect == nullptr || m_effect->setParameter == nullptr)
        return false;
    m_effect->setParameter(m_effect, index, value);
    return true;
}

// The 0.0f given without an instance looks the same as a parameter that stands at 0.
float CVstEffect::GetParameter(int32_t index) const {
    if (m_effect == nullptr || m_effect->getParameter == nullptr)
        return 0.0f;
    return m_effect->getParameter(m_effect, index);
}

std::string CVstEffect::GetParamName(int32_t index) {
    // Zeroed first, so the result is an empty text when the plug-in writes nothing or when
    // Dispatch has no instance to call. The other text getters depend on this too.
    char buffer[kNameBufferSize] = {};
    Dispatch(vst::effGetParamName, index, 0, buffer);
    return TextFromBuffer(buffer, sizeof buffer);
}

std::string CVstEffect::GetParamLabel(int32_t index) {
    char buffer[kLabelBufferSize] = {};
    Dispatch(vst::effGetParamLabel, index, 0, buffer);
    return TextFromBuffer(buffer, sizeof buffer);
}

std::string CVstEffect::GetParamDisplay(int32_t index) {
    char buffer[kLabelBufferSize] = {};
    Dispatch(vst::effGetParamDisplay, index, 0, buffer);
    return TextFromBuffer(buffer, sizeof buffer);
}

// The structure is filled by the plug-in alone. Without an instance it is left as the caller
// passed it, so read it only after a true answer.
bool CVstEffect::GetParamProperties(int32_t index, vst::VstParameterProperties& properties) {
    return Dispatch(vst::effGetParameterProperties, index, 0, &properties) == 1;
}

std::string CVstEffect::GetProductString() {
    char buffer[kProductBufferSize] = {};
    Dispatch(vst::effGetProductString, 0, 0, buffer);
    return TextFromBuffer(buffer, sizeof buffer);
}

std::string CVstEffect::GetVendorString() {
    char buffer[kProductBufferSize] = {};
    Dispatch(vst::effGetVendorString, 0, 0, buffer);
    return TextFromBuffer(buffer, sizeof buffer);
}

// True means the request was sent; the plug-in's answer is dropped. The m_bypassed flag is
// separate and does not change here.
bool CVstEffect::SetBypass(bool bypass) {
    if (m_effect == nullptr)
        return false;
    Dispatch(vst::effSetBypass, 0, bypass ? 1 : 0);
    return true;
}

bool CVstEffect::CanBypass() {
    // A writable array because Dispatch takes a plain void*, to which a string literal does not
    // convert.
    static char kBypass[] = "bypass";
    return Dispatch(vst::effCanDo, 0, 0, kBypass) == 1;
}

// As with SetBypass, true means the events were handed over and says nothing about what the
// plug-in did with them.
bool CVstEffect::ProcessEvents(vst::VstEvents* events) {
    if (m_effect == nullptr)
        return false;
    Dispatch(vst::effProcessEvents, 0, 0, events);
    return true;
}

std::optional<SVstRect> CVstEffect::EditorGetRect() {
    if (m_effect == nullptr)
        return std::nullopt;
    // The plug-in stores the address of a rectangle of its own here. Its fields are copied into an
    // SVstRect, so the caller holds no pointer into plug-in memory; a pointer still null means no
    // size was given.
    vst::ERect* rect = nullptr;
    Dispatch(vst::effEditGetRect, 0, 0, &rect);
    if (rect == nullptr)
        return std::nullopt;
    return SVstRect{rect->left, rect->top, rect->right, rect->bottom};
}

// Needs the editor record that Attach makes for plug-ins with kFlagHasEditor. The window is
// borrowed, not owned: it has to outlive the open editor, since OnSizeWindow goes on using the
// pointer until EditorClose clears it.
bool CVstEffect::EditorOpen(IVstEditorWindow* window) {
    if (m_effect == nullptr || !m_editor || window == nullptr)
        return false;
    Dispatch(vst::effEditOpen, 0, 0, window->GetNativeHandle());
    m_editor->SetWindow(window);
    return true;
}

bool CVstEffect::EditorClose() {
    if (m_effect == nullptr || !m_editor || !m_editor->IsOpen())
        return false;
    // The window is forgotten after the plug-in has closed its editor. From then on IsOpen is
    // false, so a repeated close sends nothing and EditorIdle skips this plug-in.
    Dispatch(vst::effEditClose);
    m_editor->SetWindow(nullptr);
    return true;
}

bool CVstEffect::EditorIdle() {
    if (m_effect == nullptr || !m_editor || !m_editor->IsOpen())
        return false;
    Dispatch(vst::effEditIdle);
    return true;
}

// The one place where this class calls the plug-in's dispatcher, so the null checks here cover
// each opcode sent. A 0 may be the plug-in's own answer or mean that there was nothing to call.
intptr_t CVstEffect::Dispatch(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) const {
    if (m_effect == nullptr || m_effect->dispatcher == nullptr)
        return 0;
    return m_effect->dispatcher(m_effect, opcode, index, value, ptr, opt);
}

CVstEffect* FindRegisteredEffect(const vst::AEffect* effect) {
    if (effect == nullptr)
        return nullptr;
    // Held for the look-up alone. The mutex is not recursive, so keeping it while a handler runs
    // would deadlock as soon as the plug-in called back again on the same thread.
    std::lock_guard<std::mutex> lock(g_effectMapLock);
    if (!g_effectMap)
        return nullptr;
    auto found = g_effectMap->find(effect);
    return found != g_effectMap->end() ? found->second : nullptr;
}

// ---------------------------------------------------------------------------------------------------------
// CVstPlugin

CVstPlugin::~CVstPlugin() {
    // m_module is a plain pointer that no member destructor would close, so the library has to be
    // freed here, while m_effect still exists to be detached first.
    Unload();
}

bool CVstPlugin::Load(const std::string& path) {
    // Frees the library and instance of an earlier Load, so an object can be reused for another
    // path.
    Unload();
    m_path = path;
    // RTLD_NOW resolves the library's functions at once, so a missing one fails the load instead
    // of ending the program in a later call. RTLD_LOCAL keeps its symbols out of the resolution of
    // libraries loaded afterwards.
    m_module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (m_module == nullptr)
        return false;
    void* entry = dlsym(m_module, vst::kEntryName);
    if (entry == nullptr)
        entry = dlsym(m_module, vst::kLegacyEntryName);
    if (entry == nullptr) {
        dlclose(m_module);
        m_module = nullptr;
        return false;
    }
    m_entry = reinterpret_cast<vst::EntryProc>(entry);
    return true;
}

// Needs a successful Load. The instance is created and attached but not opened: effOpen follows in
// CVstHost::OpenAll.
bool CVstPlugin::Instantiate() {
    if (m_entry == nullptr)
        return false;
    // Calls the plug-in makes from inside its entry point find no registered instance: they get no caller.
    vst::AEffect* effect = m_entry(VstHostCallback);
    if (effect == nullptr || effect->magic != vst::kEffectMagic)
        return false;
    return m_effect.Attach(effect);
}

bool CVstPlugin::Unload() {
    // Comes before dlclose because closing the editor runs plug-in code, which is gone once the
    // library is unmapped. With no library loaded the answer is true, so repeated calls count as
    // success.
    m_effect.Detach();
    m_entry = nullptr;
    if (m_module == nullptr)
        return true;
    // dlclose reports success as 0. The handle is forgotten in either case, so a failed close is
    // reported once and not tried again.
    const bool freed = dlclose(m_module) == 0;
    m_module = nullptr;
    return freed;
}

// ---------------------------------------------------------------------------------------------------------
// The host callback

intptr_t VstHostCallback(vst::AEffect* effect, int32_t opcode, int32_t index, intptr_t value, void* ptr,
                         float opt) {
    // The callback is a plain function with no host pointer among its arguments, which is why the
    // host is kept process-wide. Plug-ins calling while there is none get 0.
    CVstHost* host = CVstHost::GetActive();
    if (host == nullptr)
        return 0;
    return host->Dispatch(FindRegisteredEffect(effect), opcode, SHostCall{index, value, ptr, opt});
}

// ---------------------------------------------------------------------------------------------------------
// CVstHost

CVstHost::CVstHost() : m_engine(std::make_unique<CPlayerEngine>(this)) {
    // Set after the engine has been made, so a callback cannot reach this host while m_engine is
    // still empty.
    g_activeHost = this;
}

CVstHost::~CVstHost() {
    // Runs while this host is still the active one, so calls that plug-ins make while closing are
    // answered. The derived part is already destroyed at this point, so this class's own handlers
    // answer them.
    CVstHost::Stop();
    CVstHost* self = this;
    // Clears the pointer only if it still names this host; a host constructed later stays active.
    // On a mismatch the exchange writes the other pointer into its first argument, hence the local
    // copy of this.
    g_activeHost.compare_exchange_strong(self, nullptr);
    m_engine.reset();
}

CVstHost* CVstHost::GetActive() {
    return g_activeHost.load();
}

// The flag carries the first failure forward and skips the remaining steps. With a chain of three
// whose second plug-in fails to instantiate, the third is not tried; Stop then closes the first,
// passes over the two without an instance and frees all the libraries.
bool CVstHost::Start() {
    bool started = LoadPlugins();
    for (size_t i = 0; started && i < m_chain.size(); ++i)
        started = m_chain[i]->Instantiate();
    started = started && OpenAll();
    started = started && m_engine->Start(this);
    if (!started)
        Stop();
    return started;
}

bool CVstHost::Stop() {
    // Each result is stored before they are combined: joining the calls with && would skip the
    // later steps after one failure. The engine goes first because it uses the plug-ins, and
    // closing precedes unloading because it runs their code.
    const bool timerStopped = m_engine->StopTimer();
    const bool released = m_engine->Release();
    const bool closed = CloseAll();
    const bool unloaded = UnloadAll();
    return timerStopped && released && closed && unloaded;
}

bool CVstHost::OpenAll() {
    // Both values come from the virtual handlers, which answer 0 in this class, so a usable rate
    // and block size have to come from an override.
    const float sampleRate = static_cast<float>(GetSampleRate());
    const intptr_t blockSize = GetBlockSize();
    for (const auto& plugin : m_chain) {
        CVstEffect& effect = plugin->GetEffect();
        // One plug-in without an instance fails the whole chain, and those opened before it are
        // closed again.
        if (effect.GetAEffect() == nullptr) {
            CloseAll();
            return false;
        }
        effect.Dispatch(vst::effOpen);
        effect.Dispatch(vst::effSetSampleRate, 0, 0, nullptr, sampleRate);
        // The plug-in is switched on and off once with this size before it gets the real one.
        // effMainsChanged with 1 resumes and with 0 suspends, so the block size changes while
        // processing is suspended, and the real size is the one in force when the plug-in is left
        // running.
        effect.Dispatch(vst::effSetBlockSize, 0, 11025);
        effect.Dispatch(vst::effMainsChanged, 0, 1);
        effect.Dispatch(vst::effMainsChanged, 0, 0);
        effect.Dispatch(vst::effSetBlockSize, 0, blockSize);
        effect.Dispatch(vst::effMainsChanged, 0, 1);
    }
    return true;
}

bool CVstHost::CloseAll() {
    for (const auto& plugin : m_chain) {
        CVstEffect& effect = plugin->GetEffect();
        // Plug-ins that were never instantiated, or were closed by an earlier call, have no record
        // and are passed over.
        if (effect.GetAEffect() == nullptr)
            continue;
        // Processing is suspended and the editor closed while the instance still exists; after
        // effClose neither call would have a valid record to go to. The plug-ins stay in the chain
        // with their libraries loaded until UnloadAll.
        effect.Dispatch(vst::effMainsChanged, 0, 0);
        effect.FreeEditor();
        effect.Dispatch(vst::effClose);
        // effClose frees the plug-in's instance: it is detached at once so that no later call (a second
        // CloseAll when a failed start stops the host) reaches the freed record.
        effect.Detach();
    }
    return true;
}

bool CVstHost::UnloadAll() {
    bool unloaded = true;
    while (!m_chain.empty()) {
        // Taken out of the chain before it is unloaded, so GetPlugin cannot return a plug-in whose
        // library is being freed.
        std::unique_ptr<CVstPlugin> plugin = std::move(m_chain.front());
        m_chain.erase(m_chain.begin());
        // Unload stands on the left of && so that it runs even after an earlier failure. Its
        // destructor unloads once more at the end of the pass, which then finds nothing to do.
        unloaded = plugin->Unload() && unloaded;
    }
    return unloaded;
}

bool CVstHost::IdleEditors() {
    bool any = false;
    // EditorIdle stands on the left of || for a similar reason: the other way round, the first
    // open editor would keep the rest from getting their idle call.
    for (const auto& plugin : m_chain)
        any = plugin->GetEffect().EditorIdle() || any;
    return any;
}

// The pointer is borrowed from the chain and ends with UnloadAll.
CVstPlugin* CVstHost::GetPlugin(size_t position) const {
    return position < m_chain.size() ? m_chain[position].get() : nullptr;
}

void CVstHost::AppendPlugin(std::unique_ptr<CVstPlugin> plugin) {
    // A null is dropped here, which is why the loops over the chain use its entries without
    // checking them.
    if (plugin)
        m_chain.push_back(std::move(plugin));
}

CVstEffect* CVstHost::GetCurrentCaller() const {
    return t_currentCaller;
}

intptr_t CVstHost::Dispatch(CVstEffect* caller, int32_t opcode, const SHostCall& call) {
    // The caller is kept for this one call; a nested call (the plug-in calling back while a handler calls
    // into it) gets its own and the outer one comes back afterwards.
    CVstEffect* const outer = t_currentCaller;
    t_currentCaller = caller;
    // Stays 1 for handlers that return nothing and for opcodes that reach the default branch.
    intptr_t answer = 1;
    try {
        switch (opcode) {
        case vst::audioMasterAutomate:
            OnAutomate(call.index, call.opt);
            break;
        case vst::audioMasterVersion:
            answer = OnVersion();
            break;
        case vst::audioMasterCurrentId:
            answer = OnCurrentId();
            break;
        case vst::audioMasterIdle:
            OnIdle();
            break;
        case vst::audioMasterPinConnected:
            answer = OnPinConnected(call);
            break;
        case vst::audioMasterWantMidi:
            OnWantMidi();
            break;
        case vst::audioMasterGetTime:
            answer = OnGetTime(call);
            break;
        case vst::audioMasterProcessEvents:
            OnProcessEvents(call);
            break;
        case vst::audioMasterSetTime:
            OnSetTime(call);
            break;
        case vst::audioMasterTempoAt:
            answer = OnTempoAt(call);
            break;
        case vst::audioMasterGetNumAutomatableParameters:
            answer = OnGetNumAutomatableParameters();
            break;
        case vst::audioMasterGetParameterQuantization:
            answer = OnGetParameterQuantization();
            break;
        case vst::audioMasterIOChanged:
            answer = OnIOChanged();
            break;
        case vst::audioMasterNeedIdle:
            OnNeedIdle();
            break;
        case vst::audioMasterSizeWindow:
            // The request carries the width in index and the height in value.
            answer = OnSizeWindow(call.index, static_cast<int>(call.value)) ? 1 : 0;
            break;
        case vst::audioMasterGetSampleRate:
            answer = OnGetSampleRate();
            break;
        case vst::audioMasterGetBlockSize:
            answer = OnGetBlockSize();
            break;
        case vst::audioMasterGetInputLatency:
            answer = OnGetInputLatency();
            break;
        case vst::audioMasterGetOutputLatency:
            answer = OnGetOutputLatency();
            break;
        case vst::audioMasterGetPreviousPlug:
            answer = OnGetPreviousPlug();
            break;
        case vst::audioMasterGetNextPlug:
            answer = OnGetNextPlug();
            break;
        case vst::audioMasterWillReplaceOrAccumulate:
            answer = OnWillReplaceOrAccumulate();
            break;
        case vst::audioMasterGetCurrentProcessLevel:
            answer = OnGetCurrentProcessLevel();
            break;
        case vst::audioMasterGetAutomationState:
            answer = OnGetAutomationState();
            break;
        case vst::audioMasterOfflineStart:
            OnOfflineStart(call);
            break;
        case vst::audioMasterOfflineRead:
            OnOfflineRead(call);
            break;
        case vst::audioMasterOfflineWrite:
            OnOfflineWrite(call);
            break;
        case vst::audioMasterOfflineGetCurrentPass:
            answer = OnOfflineGetCurrentPass();
            break;
        case vst::audioMasterOfflineGetCurrentMetaPass:
            answer = OnOfflineGetCurrentMetaPass();
            break;
        case vst::audioMasterSetOutputSampleRate:
            OnSetOutputSampleRate(call);
            break;
        case vst::audioMasterGetOutputSpeakerArrangement:
            answer = OnGetOutputSpeakerArrangement();
            break;
        case vst::audioMasterGetVendorString:
            // Without a buffer the handler is skipped, but the plug-in still gets 1.
            if (call.ptr != nullptr)
                OnGetVendorString(static_cast<char*>(call.ptr));
            break;
        case vst::audioMasterGetProductString:
            if (call.ptr != nullptr)
                OnGetProductString(static_cast<char*>(call.ptr));
            break;
        case vst::audioMasterGetVendorVersion:
            answer = OnGetVendorVersion();
            break;
        case vst::audioMasterVendorSpecific:
            answer = OnVendorSpecific(call);
            break;
        case vst::audioMasterSetIcon:
            OnSetIcon(call);
            break;
        case vst::audioMasterCanDo:
            // Unlike the two text requests above, a missing text answers 0 here, meaning not
            // supported.
            answer = call.ptr != nullptr ? OnCanDo(static_cast<const char*>(call.ptr)) : 0;
            break;
        case vst::audioMasterGetLanguage:
            answer = OnGetLanguage();
            break;
        case vst::audioMasterOpenWindow:
            answer = OnOpenWindow(call);
            break;
        case vst::audioMasterCloseWindow:
            OnCloseWindow(call);
            break;
        case vst::audioMasterGetDirectory:
            answer = OnGetDirectory();
            break;
        case vst::audioMasterUpdateDisplay:
            OnUpdateDisplay();
            break;
        case vst::audioMasterBeginEdit:
            OnBeginEdit(call);
            break;
        case vst::audioMasterEndEdit:
            OnEndEdit(call);
            break;
        case vst::audioMasterOpenFileSelector:
            answer = OnOpenFileSelector(call);
            break;
        case vst::audioMasterCloseFileSelector:
            answer = OnCloseFileSelector(call);
            break;
        case vst::audioMasterEditFile:
            OnEditFile(call);
            break;
        case vst::audioMasterGetChunkFile:
            OnGetChunkFile(call);
            break;
        case vst::audioMasterGetInputSpeakerArrangement:
            answer = OnGetInputSpeakerArrangement();
            break;
        default:
            // Opcode 5 and anything outside 0-49: nothing to do.
            break;
        }
    } catch (...) {
        // A callback never lets an exception into the plug-in.
        answer = 0;
    }
    // Reached after an exception as well, since the catch above lets nothing through; otherwise
    // the thread would keep a caller whose call has ended.
    t_currentCaller = outer;
    return answer;
}

// The host's own answers; the sampled-sound player overrides some of them.

void CVstHost::OnAutomate(int32_t index, float value) {
    // Bypass detection: the parameter named "bypass" (in any case) is found on its first automation; from
    // then on automating it switches the plug-in's bypass, through the plug-in when it can bypass itself,
    // else through the flag the render engine reads.
    CVstEffect* caller = GetCurrentCaller();
    if (caller == nullptr)
        return;
    // Names are asked for until one matches. If parameter 3 is called "Bypass", its first
    // automation turns the name into "bypass" and stores 3; a later automation of parameter 5
    // skips the name and returns at the index comparison below. Attach resets the index to -1.
    if (caller->GetBypassIndex() == -1) {
        std::string name = caller->GetParamName(index);
        // The lambda takes unsigned char because tolower is undefined for negative values, which a
        // plain char can hold for non-ASCII letters.
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (name != "bypass")
            return;
        caller->SetBypassIndex(index);
    }
    if (index != caller->GetBypassIndex())
        return;
    // Exactly 1.0 turns bypass on; any other value, 0.99 included, turns it off.
    if (caller->CanBypass())
        caller->SetBypass(value == 1.0f);
    else
        caller->SetBypassed(value == 1.0f);
}

// The short handlers from here on are defaults for a derived class to override. A 0 tells the
// plug-in that the host has nothing to offer, while an empty void handler still leads to the
// answer 1 from Dispatch.
intptr_t CVstHost::OnVersion() {
    return 0;
}
intptr_t CVstHost::OnCurrentId() {
    return 0;
}
void CVstHost::OnIdle() {}
intptr_t CVstHost::OnPinConnected(const SHostCall&) {
    return 0;
}
void CVstHost::OnWantMidi() {}
// In the VST interface this answer is the address of a time record, so 0 means that no time
// information is available.
intptr_t CVstHost::OnGetTime(const SHostCall&) {
    return 0;
}
void CVstHost::OnProcessEvents(const SHostCall&) {}
void CVstHost::OnSetTime(const SHostCall&) {}
intptr_t CVstHost::OnTempoAt(const SHostCall&) {
    return 0;
}
intptr_t CVstHost::OnGetNumAutomatableParameters() {
    return 0;
}
intptr_t CVstHost::OnGetParameterQuantization() {
    return 0;
}
intptr_t CVstHost::OnIOChanged() {
    return 0;
}
void CVstHost::OnNeedIdle() {}

// The request names no window, so it is found through the caller's editor. A call from inside the
// entry point, a plug-in without an editor or a closed editor ends in false, which Dispatch turns
// into 0.
bool CVstHost::OnSizeWindow(int width, int height) {
    // The window hands the resize to the user-interface thread when the plug-in asks from another thread.
    CVstEffect* caller = GetCurrentCaller();
    if (caller == nullptr || caller->GetEditor() == nullptr)
        return false;
    IVstEditorWindow* window = caller->GetEditor()->GetWindow();
    if (window == nullptr)
        return false;
    window->SetClientSize(width, height);
    return true;
}

// Also read by the host itself: GetSampleRate and GetBlockSize return what this handler and the
// next one answer, so an override changes both what plug-ins are told and what OpenAll sets in
// them.
intptr_t CVstHost::OnGetSampleRate() {
    return 0;
}
intptr_t CVstHost::OnGetBlockSize() {
    return 0;
}
intptr_t CVstHost::OnGetInputLatency() {
    return 0;
}
intptr_t CVstHost::OnGetOutputLatency() {
    return 0;
}
intptr_t CVstHost::OnGetPreviousPlug() {
    return 0;
}
intptr_t CVstHost::OnGetNextPlug() {
    return 0;
}
intptr_t CVstHost::OnWillReplaceOrAccumulate() {
    return 0;
}
intptr_t CVstHost::OnGetCurrentProcessLevel() {
    return 0;
}
intptr_t CVstHost::OnGetAutomationState() {
    return 0;
}
void CVstHost::OnOfflineStart(const SHostCall&) {}
void CVstHost::OnOfflineRead(const SHostCall&) {}
void CVstHost::OnOfflineWrite(const SHostCall&) {}
intptr_t CVstHost::OnOfflineGetCurrentPass() {
    return 0;
}
intptr_t CVstHost::OnOfflineGetCurrentMetaPass() {
    return 0;
}
void CVstHost::OnSetOutputSampleRate(const SHostCall&) {}
intptr_t CVstHost::OnGetOutputSpeakerArrangement() {
    return 0;
}
// Nothing is written here, so the plug-in's buffer keeps its contents; the same holds for the
// product text below.
void CVstHost::OnGetVendorString(char*) {}
void CVstHost::OnGetProductString(char*) {}
intptr_t CVstHost::OnGetVendorVersion() {
    return 0;
}
intptr_t CVstHost::OnVendorSpecific(const SHostCall&) {
    return 0;
}
void CVstHost::OnSetIcon(const SHostCall&) {}

intptr_t CVstHost::OnCanDo(const char* capability) {
    // Compared case-sensitively, in this order; strcmp stops at the first difference, so a text without a
    // terminator is never read further than the longest capability.
    struct SCapability {
        const char* name;
        // A pointer to a virtual member function is resolved on the object when it is called. The
        // shared static table therefore still reaches an override in a derived class, although its
        // entries name CVstHost.
        bool (CVstHost::*answer)();
    };
    static const SCapability kCapabilities[] = {
        {"sendVstEvents", &CVstHost::CanDoSendVstEvents},
        {"sendVstMidiEvent", &CVstHost::CanDoSendVstMidiEvent},
        {"sendVstTimeInfo", &CVstHost::CanDoSendVstTimeInfo},
        {"receiveVstEvents", &CVstHost::CanDoReceiveVstEvents},
        {"receiveVstMidiEvent", &CVstHost::CanDoReceiveVstMidiEvent},
        {"receiveVstTimeInfo", &CVstHost::CanDoReceiveVstTimeInfo},
        {"reportConnectionChanges", &CVstHost::CanDoReportConnectionChanges},
        {"acceptIOChanges", &CVstHost::CanDoAcceptIOChanges},
        {"sizeWindow", &CVstHost::CanDoSizeWindow},
        {"asyncProcessing", &CVstHost::CanDoAsyncProcessing},
        {"offline", &CVstHost::CanDoOffline},
        {"supplyIdle", &CVstHost::CanDoSupplyIdle},
        {"supportShell", &CVstHost::CanDoSupportShell},
        {"openFileSelector", &CVstHost::CanDoOpenFileSelector},
        {"editFile", &CVstHost::CanDoEditFile},
        {"closeFileSelector", &CVstHost::CanDoCloseFileSelector},
        {"startStopProcess", &CVstHost::CanDoStartStopProcess},
        {"shellCategory", &CVstHost::CanDoShellCategory},
        {"sendVstMidiEventFlagIsRealtime", &CVstHost::CanDoSendVstMidiEventFlagIsRealtime},
    };
    // Dispatch already filters out null; this covers an override or other code that calls the
    // handler directly.
    if (capability == nullptr)
        return 0;
    for (const SCapability& each : kCapabilities) {
        // The whole text has to match, so "sendVstMidiEvent" is not confused with the longer
        // "sendVstMidiEventFlagIsRealtime", and "SizeWindow" matches nothing.
        if (std::strcmp(capability, each.name) == 0)
            return (this->*each.answer)() ? 1 : 0;
    }
    // An unknown capability gets the same 0 as one the host knows and declines.
    return 0;
}

// These functions supply the answers for the table in OnCanDo. By default sending time information
// and sizing the window are granted and the rest declined; a derived class that takes up a
// capability overrides both its function here and the handler that does the work.
bool CVstHost::CanDoSendVstEvents() {
    return false;
}
bool CVstHost::CanDoSendVstMidiEvent() {
    return false;
}
bool CVstHost::CanDoSendVstTimeInfo() {
    return true;
}
bool CVstHost::CanDoReceiveVstEvents() {
    return false;
}
bool CVstHost::CanDoReceiveVstMidiEvent() {
    return false;
}
bool CVstHost::CanDoReceiveVstTimeInfo() {
    return false;
}
bool CVstHost::CanDoReportConnectionChanges() {
    return false;
}
bool CVstHost::CanDoAcceptIOChanges() {
    return false;
}
// Backed by OnSizeWindow, which resizes the window of the calling plug-in's open editor.
bool CVstHost::CanDoSizeWindow() {
    return true;
}
bool CVstHost::CanDoAsyncProcessing() {
    return false;
}
bool CVstHost::CanDoOffline() {
    return false;
}
bool CVstHost::CanDoSupplyIdle() {
    return false;
}
bool CVstHost::CanDoSupportShell() {
    return false;
}
bool CVstHost::CanDoOpenFileSelector() {
    return false;
}
bool CVstHost::CanDoEditFile() {
    return false;
}
bool CVstHost::CanDoCloseFileSelector() {
    return false;
}
bool CVstHost::CanDoStartStopProcess() {
    return false;
}
bool CVstHost::CanDoShellCategory() {
    return false;
}
bool CVstHost::CanDoSendVstMidiEventFlagIsRealtime() {
    return false;
}
// In the VST language codes 1 stands for English.
intptr_t CVstHost::OnGetLanguage() {
    return 1;
}
intptr_t CVstHost::OnOpenWindow(const SHostCall&) {
    return 0;
}
void CVstHost::OnCloseWindow(const SHostCall&) {}
// The answer would be the address of a directory text, so 0 means that none is given.
intptr_t CVstHost::OnGetDirectory() {
    return 0;
}
void CVstHost::OnUpdateDisplay() {}
void CVstHost::OnBeginEdit(const SHostCall&) {}
void CVstHost::OnEndEdit(const SHostCall&) {}
// Tells the plug-in that no file selector was opened, in line with CanDoOpenFileSelector declining
// the capability.
intptr_t CVstHost::OnOpenFileSelector(const SHostCall&) {
    return 0;
}
intptr_t CVstHost::OnCloseFileSelector(const SHostCall&) {
    return 0;
}
void CVstHost::OnEditFile(const SHostCall&) {}
void CVstHost::OnGetChunkFile(const SHostCall&) {}
intptr_t CVstHost::OnGetInputSpeakerArrangement() {
    return 0;
}
