#pragma once

#include <QDialog>
#include <cstdint>

class CMidiNumberField;

// The velocity/duration dialog (template 20613, command 22465 of the track overview): two percentages by
// which the opener scales the velocities (edit 20903 with scroll bar 21020) and the durations (edit 21017
// with scroll bar 21018) of its part. Both start at 100 and stay within 1-200.
class CMidiVelocityDurationDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 20613;

    explicit CMidiVelocityDurationDialog(QWidget* parent = nullptr);
    ~CMidiVelocityDurationDialog() override;

    // Set before the dialog runs; a value outside 1-200 is brought inside.
    void SetVelocityPercent(uint32_t percent);
    void SetDurationPercent(uint32_t percent);
    // The percentages chosen (after OK, or as the controls stand).
    uint32_t GetVelocityPercent() const;
    uint32_t GetDurationPercent() const;
    // Either percentage differs from 100: the opener has something to scale.
    bool ChangesAnything() const { return GetVelocityPercent() != 100 || GetDurationPercent() != 100; }

    // Sets up the controls (DoModal does it; tests call it to drive the controls).
    void InitDialog();
    // Runs the dialog modally (or through the scripted answerer); true on OK.
    bool DoModal();
    // Takes a value typed but not yet left.
    void accept() override;

private:
    CMidiNumberField* m_velocity = nullptr;
    CMidiNumberField* m_duration = nullptr;
};
