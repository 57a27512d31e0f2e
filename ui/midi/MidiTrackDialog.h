#pragma once

#include <QDialog>
#include <cstdint>
#include <string>

class CMidiNumberField;
class CMidiTrack;
class COperationTransaction;
class QLineEdit;
class QPushButton;

// The track dialog (template 20594), opened on a track row of the track overview: renames the track, appends
// a new track to its part, or opens a view of it. The buttons that open the piano roll (20486) and the event
// list (20487) stay disabled while those views do not exist; the number field (20935 with spin 20942) is
// shown disabled.
class CMidiTrackDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 20594;
    static constexpr uint32_t kChangeNameLabel = 44133;

    explicit CMidiTrackDialog(QWidget* parent = nullptr);
    ~CMidiTrackDialog() override;

    void SetTrack(CMidiTrack* track) { m_track = track; }
    CMidiTrack* GetTrack() const { return m_track; }
    // Null takes the sequence's transaction.
    void SetTransaction(COperationTransaction* transaction) { m_transaction = transaction; }
    const std::string& GetName() const { return m_name; }
    int32_t GetNumber() const;

    // Sets up the controls for the track (DoModal does it; tests call it to drive the controls).
    void InitDialog();
    bool DoModal();
    // Renames the track when the typed name differs, as one undo step "Change staff name", and updates the
    // document's views.
    void accept() override;

private:
    // Button 20484: a new track with the typed name at the end of the track's part, then OK.
    void OnNewTrack();

    CMidiTrack* m_track = nullptr;
    COperationTransaction* m_transaction = nullptr;
    std::string m_name;
    QLineEdit* m_nameEdit = nullptr;
    CMidiNumberField* m_number = nullptr;
    QPushButton* m_buttons[5] = {};
};
