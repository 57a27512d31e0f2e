#pragma once

#include <string>

#include "ui/midi/MidiSignatureDialog.h"

class CMidiPart;
class QComboBox;

// The file dialog (template 20595): tempo, time signature and key of a part's first system, the sequence's
// ticks per quarter (list 20948, which may also be typed into) and the score's instrument-name set (list
// 20981, index = name set). The "Global settings" command of the MIDI views opens it and applies the results.
class CMidiFileDialog : public CMidiSignatureDialog {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 20595;

    CMidiFileDialog(CMidiPart* part, QWidget* parent = nullptr);
    void InitDialog() override;
    void accept() override;

    // The leading integer of the ticks-per-quarter text; 0 when it has none.
    int32_t GetTicksPerQuarter() const;
    const std::string& GetTicksPerQuarterText() const { return m_ticksPerQuarter; }
    int32_t GetNameSet() const { return m_nameSet; }

private:
    std::string m_ticksPerQuarter;
    int32_t m_nameSet = 0;
    QComboBox* m_ticksList = nullptr;
    QComboBox* m_nameSetList = nullptr;
};
