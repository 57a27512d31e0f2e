// The score's playback saved as a WAVE file, recorded from the sampled-sound player as it plays, or
// converted offline from a temporary MIDI file.
#include "app/DocumentWave.h"

#include <filesystem>
#include <string>
#include <system_error>

#include <unistd.h>

#include "app/Quillora4Doc.h"
#include "midi/model/Midi.h"
#include "midi/playback/sampler/NativeSoundsPlayer.h"
#include "midi/playback/sampler/PlayerEngine.h"
#include "midi/playback/sampler/WaveFileWriter.h"
#include "platform/ProgressDlg.h"

namespace fs = std::filesystem;

namespace {

// A new, empty file in the temporary folder for the MIDI file, or empty text when none can be made.
std::string MakeTemporaryMidiPath() {
    std::error_code ec;
    const fs::path folder = fs::temp_directory_path(ec);
    if (ec)
        return {};
    std::string pattern = (folder / "quillora-wave-XXXXXX.mid").string();
    const int descriptor = ::mkstemps(pattern.data(), 4);
    if (descriptor < 0)
        return {};
    ::close(descriptor);
    return pattern;
}

} // namespace

bool RenderPlaybackToWave(CQuillora4Doc& document, const std::string& wavePath) {
    // Recording from the player needs a progress window whose worker runs beside the user-interface thread,
    // which delivers the end of playback; in quiet mode the worker would run on that thread itself, so the
    // offline path serves instead.
    if (GetNativeSoundsPlayer() != nullptr && !CProgressDlg::IsQuietMode())
        return RecordPlaybackToWave(document, wavePath);
    return ConvertPlaybackToWave(document, wavePath);
}

bool ConvertPlaybackToWave(CQuillora4Doc& document, const std::string& wavePath) {
    const std::string midiPath = MakeTemporaryMidiPath();
    if (midiPath.empty())
        return false;
    if (!document.ExportMidiQuiet(midiPath)) {
        std::error_code ec;
        fs::remove(midiPath, ec);
        return false;
    }
    // The conversion deletes the MIDI file whatever its result.
    return CMidi2WaveConverter(midiPath, wavePath).Convert() == 0;
}

bool RecordPlaybackToWave(CQuillora4Doc& document, const std::string& wavePath) {
    CNativeSoundsPlayer* player = GetNativeSoundsPlayer();
    CMidi* midi = document.GetMidi();
    if (player == nullptr || midi == nullptr)
        return false;
    CVstOutWaveDevice& device = player->GetEngine().GetWaveDevice();
    // The device feeds the writer from here on; the playback controller's stop clean-up detaches and deletes
    // it when playback ends.
    auto* writer = new CWaveFileWriter(wavePath);
    device.SetFileWriter(writer);
    if (!midi->IsPlaying())
        document.OnPlayPause();
    if (!midi->IsPlaying()) {
        // Nothing plays, so nothing would end the recording: the writer goes now, before it ever ran.
        device.SetFileWriter(nullptr);
        delete writer;
        return false;
    }
    // Playback can end (and the stop clean-up delete the writer) as soon as the progress window's loop runs,
    // possibly before its worker has entered Run: the writer waits for the promised Run.
    writer->ExpectRun();
    CProgressDlg progress(
        [writer](CProgressDlg& dialog, void*) {
            writer->Run(&dialog);
            return dialog.IsCancelled() ? 0 : 1;
        },
        nullptr);
    const bool completed = progress.RunWorker() == 1;
    if (!completed && midi->IsPlaying())
        document.OnStop();
    std::error_code ec;
    return completed && fs::is_regular_file(wavePath, ec);
}

std::string ProposeWaveName(const CQuillora4Doc& document) {
    // The path (or, for a new score, the title-based name) without its extension.
    return document.GetDefaultSaveName(document.GetPathName(), "wav") + ".wav";
}
