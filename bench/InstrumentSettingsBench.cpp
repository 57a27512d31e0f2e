// Opening the instrument settings dialog through the MIDI device manager's entry point, and the custom
// instrument names dialog: each is made, filled, shown and painted offscreen, and closed as cancelled. A
// scripted answerer stands in for the user: when the dialog asks, it is shown, the pending events (layout,
// expose, paint) are processed, and Cancel is answered.

#include <string>
#include <vector>

#include <QApplication>
#include <QDialog>
#include <benchmark/benchmark.h>

#include "bench/DialogBench.h"
#include "midi/playback/MidiDeviceManager.h"
#include "platform/UiRequests.h"
#include "score/instruments/InstrumentSets.h"
#include "ui/instruments/InstrumentSettingsDialog.h"
#include "ui/instruments/InstrumentSettingsDialogCustom.h"

namespace {

// The default device and eight ports, all active, each with a few banks of maps.
void SetUpDevices() {
    std::vector<CMidiOutDevice> devices;
    uint32_t mask = 0;
    for (int32_t id = -1; id < 8; ++id) {
        devices.emplace_back(id, "Port " + std::to_string(id + 1));
        devices.back().GetInstrumentMaps().resize(16);
        mask |= DeviceMaskBit(id);
    }
    GetMidiDeviceManager()->SetOutputDevices(std::move(devices), mask);
}

void BM_OpenInstrumentSettingsDialog(benchmark::State& state) {
    SetUpDevices();
    RunOpenBench(state, [](CShowAndCancel&) { GetMidiDeviceManager()->EditInstrumentSettings(nullptr); });
    DeleteMidiDeviceManager();
}
BENCHMARK(BM_OpenInstrumentSettingsDialog)->Unit(benchmark::kMillisecond);

void BM_OpenCustomInstrumentNamesDialog(benchmark::State& state) {
    ResetCustomNames();
    RunOpenBench(state, [](CShowAndCancel&) {
        CInstrumentSettingsDialogCustom dialog;
        dialog.DoModal();
    });
}
BENCHMARK(BM_OpenCustomInstrumentNamesDialog)->Unit(benchmark::kMillisecond);

} // namespace
