#pragma once

#include <QDialog>
#include <cstdint>
#include <string>

class CMidiTrack;
class CDocumentContext;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;

// The new-track dialog (template 347): the track a recording command records into and, in two-track mode,
// a second track and the key at which input splits between them; a new track can be made on the spot. The
// recording commands open it: "Record Virtual Drum Kit" in single-track mode, "Record" in two-track mode.
// Each entry of the two track lists shows "part: track name" and carries its track.
class CMidiNewTrackDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 347;
    static constexpr uint32_t kNewTrackName = 44187;

    // The document gives the sequence and the transaction new tracks are made in.
    CMidiNewTrackDialog(CDocumentContext* document, QWidget* parent = nullptr);
    ~CMidiNewTrackDialog() override;

    // The opener's settings before the dialog runs.
    void SetTwoTrackMode(bool twoTracks) { m_twoTrackMode = twoTracks; }
    void SetFirstTrack(CMidiTrack* track) { m_firstTrack = track; }
    void SetSecondTrack(CMidiTrack* track) { m_secondTrack = track; }
    void SetKey(int32_t key) { m_key = key; }

    // After OK: the second track is meaningful only with the two-tracks option on.
    CMidiTrack* GetFirstTrack() const { return m_firstTrack; }
    CMidiTrack* GetSecondTrack() const { return m_secondTrack; }
    int32_t GetKey() const { return m_key; }
    bool IsTwoTracks() const { return m_twoTracks; }
    const std::string& GetName() const { return m_name; }

    // Sets up the controls (DoModal does it; tests call it to drive the controls).
    void InitDialog();
    bool DoModal();
    void accept() override;

private:
    // Default tracks, both lists rebuilt and selected, the second list and the key list enabled by the
    // option.
    void Refresh();
    void OnFirstSelected();
    void OnSecondSelected();
    void OnTwoTracks();
    // Button 3: a new track after the reference track, which becomes the first track.
    void OnNewTrack();
    // The track of a list's selected entry, or null.
    static CMidiTrack* SelectedTrack(const QListWidget& list);
    void SelectRow(QListWidget& list, int row);

    CDocumentContext* m_document;
    bool m_twoTrackMode = false;
    bool m_twoTracks = false;
    CMidiTrack* m_firstTrack = nullptr;
    CMidiTrack* m_secondTrack = nullptr;
    int32_t m_key = 60;
    std::string m_name;
    bool m_filling = false;

    QListWidget* m_firstList = nullptr;
    QListWidget* m_secondList = nullptr;
    QComboBox* m_keyList = nullptr;
    QCheckBox* m_twoTracksBox = nullptr;
    QLineEdit* m_nameEdit = nullptr;
    QLabel* m_statics[4] = {};
};
