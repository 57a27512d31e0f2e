#pragma once

#include <QDialog>
#include <cstdint>

class CDocumentContext;
class CMidiTrack;
class QComboBox;
class QListWidget;

// The "MIDI Views" dialog (template 20777): the kind of view to open (control 20889; the index is the view
// kind: 0 piano roll, 1 event list, 2 track overview) and what it shows (list 20890): for the overview one
// entry per part, for the other kinds one entry per track. Every entry carries a track: the part's first
// track or the track itself. After OK the opener opens a view of the chosen kind for the chosen track.
class CMidiNewView : public QDialog {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 20777;
    static constexpr int kKindCombo = 20889;
    static constexpr int kEntryList = 20890;

    CMidiNewView(CDocumentContext* document, QWidget* parent = nullptr);
    ~CMidiNewView() override;

    // The opener's preset before the dialog runs, and the choice after OK.
    void SetKind(int32_t kind) { m_kind = kind; }
    int32_t GetKind() const { return m_kind; }
    CMidiTrack* GetTrack() const { return m_track; }

    // Sets up the controls (DoModal does it; tests call it to drive the controls).
    void InitDialog();
    bool DoModal();
    void accept() override;

    // The kind in the combo changed: the chosen track becomes the kind's default track and the list is
    // filled again.
    void OnKindChanged();

private:
    void FillList(int32_t kind);
    CMidiTrack* SelectedTrack() const;

    CDocumentContext* m_document;
    int32_t m_kind = 0;
    CMidiTrack* m_track = nullptr;
    int m_selected = -1;
    QComboBox* m_kinds = nullptr;
    QListWidget* m_list = nullptr;
};
