#pragma once

#include "ui/midi/MidiSignatureDialog.h"

class CMidiSystem;

// The system dialog (template 313): tempo, time signature and key of one MIDI system, opened from the MIDI
// view's ruler; the opener applies the results.
class CMidiSystemDialog : public CMidiSignatureDialog {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 313;

    CMidiSystemDialog(const CMidiSystem* system, QWidget* parent = nullptr);
    void InitDialog() override;
};
