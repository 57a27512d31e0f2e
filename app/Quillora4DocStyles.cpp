// The score document's playback styles: swing and the randomiser follow the document settings, and the
// Swing and Randomizer commands toggle them.

#include "app/Quillora4Doc.h"
#include "midi/model/Midi.h"
#include "midi/model/MidiNoteGroup.h"
#include "midi/model/MidiRandomStyle.h"
#include "midi/model/MidiStylesGroup.h"
#include "midi/model/StyleSwing.h"

namespace {

constexpr uint32_t kCommandSwing = 32794;
constexpr uint32_t kCommandRandomizer = 32800;
constexpr int32_t kSettingSwing = 8322;
constexpr int32_t kSettingRandomizer = 8323;
constexpr int32_t kSettingRandomTime = 8324;
constexpr int32_t kSettingRandomVelocity = 8326;

// A range setting as the randomiser takes it: its dialog keeps it within 1..50; a stored value below 0 counts
// as 0.
uint32_t RangeOf(int32_t value) {
    return value < 0 ? 0u : uint32_t(value);
}

} // namespace

void CQuillora4Doc::AddPlayStyleCommands() {
    // Each handler copies its own id and setting through the init captures, because the pair bound
    // by the loop is gone by the time a command runs.
    for (const auto& [id, setting] :
         {std::pair{kCommandSwing, kSettingSwing}, std::pair{kCommandRandomizer, kSettingRandomizer}}) {
        CCmdTarget::AddCommand(
            id, [this, id = id] { id == kCommandSwing ? OnSwing() : OnRandomizer(); },
            [this, setting = setting](CCmdUI& ui) {
                if (m_midi && GetScore())
                    ui.Enable();
                else
                    ui.Disable("Needs a score document with its MIDI sequence");
                // The check mark needs the sequence as well as the setting, so a document without
                // MIDI shows the item unchecked even while the stored preference is on.
                ui.SetCheck(m_midi && GetPreferenceBool(setting) ? 1 : 0);
            });
    }
}

void CQuillora4Doc::OnSwing() {
    if (!m_midi)
        return;
    // The preference is flipped first because UpdateMidiPlayStyles takes no argument and reads the
    // new state back from the settings.
    SetPreferenceBool(kSettingSwing, !GetPreferenceBool(kSettingSwing));
    UpdateMidiPlayStyles();
    UpdateAllViews(nullptr, 0, nullptr);
}

void CQuillora4Doc::OnRandomizer() {
    if (!m_midi)
        return;
    SetPreferenceBool(kSettingRandomizer, !GetPreferenceBool(kSettingRandomizer));
    UpdateMidiPlayStyles();
    UpdateAllViews(nullptr, 0, nullptr);
}

// Brings the styles of the sequence into line with the settings. Each style is looked up before it
// is added or removed, so a repeated call with unchanged settings adds no second swing or
// randomiser.
void CQuillora4Doc::UpdateMidiPlayStyles() {
    CMidi* midi = m_midi.get();
    if (!midi)
        return;
    CMidiStylesGroup& styles = midi->GetStylesGroup();
    const bool swing = GetPreferenceBool(kSettingSwing);
    if (swing && !styles.FindStyle(CMidiNoteGroup::KindSwing))
        midi->AddStyle(new CStyleSwing(midi->NewObjectId()));
    else if (!swing && styles.FindStyle(CMidiNoteGroup::KindSwing))
        midi->RemoveStyle(CMidiNoteGroup::KindSwing);

    const bool random = GetPreferenceBool(kSettingRandomizer);
    const uint32_t time = RangeOf(GetPreferenceInt(kSettingRandomTime));
    const uint32_t velocity = RangeOf(GetPreferenceInt(kSettingRandomVelocity));
    // The group hands back a general style, and the cast gives access to SetRanges; null here
    // leads to the adding branch when the randomiser is on.
    auto* existing = dynamic_cast<CMidiRandomStyle*>(styles.FindStyle(CMidiNoteGroup::KindRandom));
    // A randomiser already in the group stays and only takes the new ranges. The group itself does
    // not change on this path, so the refresh is asked for explicitly.
    if (random && existing) {
        existing->SetRanges(time, velocity);
        midi->RefreshStyles();
    } else if (random) {
        midi->AddStyle(new CMidiRandomStyle(time, velocity, midi->NewObjectId()));
    } else if (existing) {
        midi->RemoveStyle(CMidiNoteGroup::KindRandom);
    }
}
