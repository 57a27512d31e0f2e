#pragma once

#include <QDialog>
#include <cstdint>

class CMidi;
class CColorListBox;
class CMidiTimeField;
class CMidiTrack;
class QCheckBox;
class QListWidget;

// The selection dialog (template 20611, "Select" of the MIDI views): marks a time range (from edit 21006
// with spin 21008, to edit 21007 with spin 21009, or the whole range 21011) on chosen tracks (list 21010,
// all tracks 21012) and channels (list 21014, all channels 21013; the four voices for a sequence linked to
// a score) and applies the marking itself on OK. Button 20483 takes everything.
//
// The spins move a time by the snap grid and snap it, as the MIDI view that opens the dialog snaps: by
// default the grid is the sequence's snap grid; SetSnapGrid(0) stands for an opener that is no MIDI view
// (the step is then a quarter note and nothing snaps).
class CMidiSelectionDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 20611;

    CMidiSelectionDialog(CMidi* midi, QWidget* parent = nullptr);
    ~CMidiSelectionDialog() override;

    CMidi* GetMidi() const { return m_midi; }
    // The track whose entry gets the caret, and the only one taken when a range is typed with none chosen.
    void SetPreferredTrack(CMidiTrack* track) { m_preferredTrack = track; }
    CMidiTrack* GetPreferredTrack() const { return m_preferredTrack; }
    // The range in ticks, -1 for a time not given.
    int32_t GetFromTick() const;
    int32_t GetToTick() const;
    // 0 and the sequence's length.
    int32_t GetMinimumTick() const { return m_minimum; }
    int32_t GetMaximumTick() const { return m_maximum; }
    // After OK: -1 for all channels, else bit i for channel (or voice) entry i.
    int32_t GetChannelMask() const { return m_channelMask; }
    bool IsAllTracks() const;
    bool IsWholeRange() const;
    bool IsAllChannels() const;
    void SetSnapGrid(int32_t grid) { m_snapGrid = grid; }
    int32_t GetSnapGrid() const { return m_snapGrid; }

    // Sets up the controls from the sequence (DoModal does it; tests call it to drive the controls).
    void InitDialog();
    // Runs the dialog modally (or through the scripted answerer); true on OK.
    bool DoModal();
    // Unmarks the whole sequence, marks the range on the chosen tracks and channels, and tells the views.
    void accept() override;

private:
    enum EField { From, To };
    void OnLeft(EField field);
    void OnStepped(EField field, int delta);
    void OnWholeRange();
    void OnTrackSelectionChanged();
    void OnAllTracks();
    void OnAllChannels();
    void OnChannelSelectionChanged();
    // Writes both times and brings the whole-range box and the track selection in line with them.
    void ShowTimes(int32_t from, int32_t to);
    int32_t Clamped(int32_t tick) const;
    int CountSelectedTracks() const;
    void SelectTracks(bool all);

    CMidi* m_midi;
    CMidiTrack* m_preferredTrack = nullptr;
    int32_t m_minimum = 0;
    int32_t m_maximum = 0;
    int32_t m_channelMask = -1;
    int32_t m_snapGrid = 0;
    bool m_busy = false;
    CMidiTimeField* m_times[2] = {};
    QCheckBox* m_allTracks = nullptr;
    QCheckBox* m_wholeRange = nullptr;
    QCheckBox* m_allChannels = nullptr;
    QListWidget* m_trackList = nullptr;
    CColorListBox* m_channelList = nullptr;
};
