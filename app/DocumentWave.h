#pragma once

#include <string>

class CQuillora4Doc;

// A score document's playback saved as a WAVE file.

// Without any question: recorded from the sampled-sound player as the document plays when that player is the
// open output, else written as a temporary MIDI file and converted offline. True when the file was completed.
bool RenderPlaybackToWave(CQuillora4Doc& document, const std::string& wavePath);
// The offline path alone: the temporary MIDI file (deleted in every case) and the conversion, which reports
// its own failures.
bool ConvertPlaybackToWave(CQuillora4Doc& document, const std::string& wavePath);
// The player's path alone: a writer attached to the player's wave device, the document played and the writer
// run under a progress dialog until playback ends or the user cancels (which stops playback).
bool RecordPlaybackToWave(CQuillora4Doc& document, const std::string& wavePath);
// The name the WAVE save dialog proposes: the document's path, or for a new score its title-based name, with
// the extension ".wav".
std::string ProposeWaveName(const CQuillora4Doc& document);
