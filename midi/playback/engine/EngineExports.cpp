#include "midi/playback/engine/EngineExports.h"

// The built-in engine's export table. The engine is not built yet: today it answers no entry point, so
// loading it fails without InitializeDll.
TimerExport FindTimerEngineExport(std::string_view name) {
    (void)name;
    return nullptr;
}
