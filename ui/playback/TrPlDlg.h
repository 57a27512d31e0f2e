#pragma once

#include <QColor>
#include <QCursor>
#include <QWidget>
#include <cstdint>

class CMidi;
class CMidiInstrument;
class CMidiTrack;

// The track strips (template 181): the child window of the playback console with one row for every pair of
// a track and an instrument the track uses. Row s holds the controls 21200 + 16 * s + kind, kind 0 the track
// number up to 15 the transposition. Every row edits its instrument live.
class CTrPlDlg : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 181;
    static constexpr int kFirstId = 21200;
    static constexpr int kIdsPerRow = 16;

    // Builds the rows of the sequence at once (null: none) as a child of the console.
    CTrPlDlg(CMidi* midi, QWidget* parent);
    ~CTrPlDlg() override;

    // The height that shows every row: the next row's top.
    int GetNaturalHeight() const;
    // Set by the console: the colour of the value texts and the cursor over the channel boxes.
    void SetTextColor(const QColor& colour);
    void SetChannelCursor(const QCursor& cursor);
    // The console says whether the sequence plays while recording; when that ends every transposition list
    // is enabled again.
    void SetPlayingWhileRecording(bool on);

    // Refreshes the fields of the kinds first..last of every row whose instrument is on the same device and
    // channel as the instrument (every row when null), in every strips window.
    static void RefreshStripFields(const CMidiInstrument* instrument, int first, int last);
    // The same for the rows of one track.
    static void RefreshTrackStripFields(const CMidiTrack* track, const CMidiInstrument* instrument, int first,
                                        int last);
};
