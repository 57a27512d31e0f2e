#pragma once

#include <QDialog>
#include <cstdint>

class CMidi;
class CMidiSpinButtons;
class QCheckBox;
class QLineEdit;
class QPushButton;

// The play-range dialog (template 168 "Set Playback Range"): the modeless window in which the user sets the
// measures that playback covers ("&From" edit 1152 with spin 1168, "&to" edit 1153 with spin 1169, 1-based)
// and whether it loops ("&Loop" 1040). "Play" (1) applies and plays, "Close" (1026) applies and closes,
// "Cancel" (1027) gives the sequence back the whole piece and closes; "|<" (1024) and ">|" (1025) put the
// first and the last measure into the fields. Closing the window from its frame (or Escape) applies nothing.
//
// At most one exists: the document command creates it, or re-targets the open one with SetMidi; activating
// another document's window re-targets it, and destroying the document it shows closes it. A closed dialog
// is no longer the instance at once and deletes itself when control returns to the event loop.
class CMidiPlayRangeDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 168;

    CMidiPlayRangeDialog(CMidi* midi, QWidget* parent = nullptr);
    ~CMidiPlayRangeDialog() override;

    // The open dialog, or null.
    static CMidiPlayRangeDialog* GetInstance();

    // Refills the dialog from the sequence's play range; null closes the dialog.
    void SetMidi(CMidi* midi);
    CMidi* GetMidi() const { return m_midi; }
    // The fields as last shown or read (1-based measures).
    int32_t GetFromMeasure() const { return m_from; }
    int32_t GetToMeasure() const { return m_to; }
    bool IsLoop() const { return m_loop; }
    // The sequence's measure count when it was set.
    int32_t GetMeasureCount() const { return m_count; }

    // Reads and checks the fields (a failure is reported and changes nothing), then gives the sequence the
    // range and rewinds its document. True when applied.
    bool Apply();
    // The buttons.
    void OnPlay();
    void OnClose();
    void OnCancel();

    // Escape closes the window without applying, as its frame's close button does.
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;
    // The space bar in either measure field plays.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Ends the dialog: it stops being the instance, lets go of its sequence, hides and deletes itself later.
    void Destroy();
    // The fields into the controls.
    void ShowFields();
    // The controls into the fields, with the checks of the framework's exchange: from within 1..count, to
    // within from..count.
    bool ReadFields();
    // One measure more or less in a field, within 1..count.
    void Step(QLineEdit* edit, int delta);
    // The document of the sequence stops and goes back to the start.
    void Rewind();

    CMidi* m_midi = nullptr;
    int32_t m_from = 1;
    int32_t m_to = 1;
    bool m_loop = false;
    int32_t m_count = 0;
    bool m_destroyed = false;
    QLineEdit* m_fromEdit = nullptr;
    QLineEdit* m_toEdit = nullptr;
    QCheckBox* m_loopBox = nullptr;
    QPushButton* m_play = nullptr;
};
