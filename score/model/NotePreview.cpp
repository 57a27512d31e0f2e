#include "score/model/NotePreview.h"

#include <atomic>

namespace {

// Installed by the user-interface thread, read by whichever thread edits a score.
std::atomic<INotePreview*> g_notePreview{nullptr};

} // namespace

void SetNotePreview(INotePreview* preview) {
    g_notePreview.store(preview);
}

INotePreview* GetNotePreview() {
    return g_notePreview.load();
}

void PlayNotePreview(int32_t key, int32_t duration, CMidiInstrument* instrument, bool hold) {
    if (INotePreview* preview = GetNotePreview())
        preview->PlayNotePreview(key, duration, instrument, hold);
}

void EndPreview() {
    if (INotePreview* preview = GetNotePreview())
        preview->EndPreview();
}
