// CQuillora4Doc: the score's playback saved as a WAVE file, recorded from the sampled-sound player as it
// plays, or converted offline from a temporary MIDI file.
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

bool CQuillora4Doc::RenderPlaybackToWave(const std::string& wavePath) {
    // Recording from the player needs a progress window whose worker runs beside the user-interface thread,
    // which delivers the end of playback; in quiet mode the worker would run on that thread itself, so the
    // offline path serves instead.
    if (GetNativeSoundsPlayer() != nullptr && !CProgressDlg::IsQuietMode())
        return RecordPlaybackToWave(wavePath);
    return ConvertPlaybackToWave(wavePath);
}

bool CQuillora4Doc::ConvertPlaybackToWave(const std::string& wavePath) {
    const std::string midiPath = MakeTemporaryMidiPath();
    if (midiPath.empty())
        return false;
    if (!ExportMidiQuiet(midiPath)) {
        std::error_code ec;
        fs::remove(midiPath, ec);
        return false;
    }
    // The conversion deletes the MIDI file whatever its result.
    return CMidi2WaveConverter(midiPath, wavePath).Convert() == 0;
}

bool CQuillora4Doc::RecordPlaybackToWave(const std::string& wavePath) {
    CNativeSoundsPlayer* player = GetNativeSoundsPlayer();
    if (player == nullptr || !m_midi)
        return false;
    CVstOutWaveDevice& device = player->GetEngine().GetWaveDevice();
    // The device feeds the writer from here on; the playback controller's stop clean-up detaches and deletes
    // it when playback ends.
    auto* writer = new CWaveFileWriter(wavePath);
    device.SetFileWriter(writer);
    if (!m_midi->IsPlaying())
        OnPlayPause();
    if (!m_midi->IsPlaying()) {
        // Nothing plays, so nothing would end the recording: the writer goes now, before it ever ran.
        device.SetFileWriter(nullptr);
        delete writer;
        return false;
    }
    CProgressDlg progress(
        [writer](CProgressDlg& dialog, void*) {
            writer->Run(&dialog);
            return dialog.IsCancelled() ? 0 : 1;
        },
        nullptr);
    const bool completed = progress.RunWorker() == 1;
    if (!completed && m_midi->IsPlaying())
        OnStop();
    std::error_code ec;
    return completed && fs::is_regular_file(wavePath, ec);
}
