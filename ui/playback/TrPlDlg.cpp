#include "ui/playback/TrPlDlg.h"

CTrPlDlg::CTrPlDlg(CMidi* /*midi*/, QWidget* parent) : QWidget(parent) {}

CTrPlDlg::~CTrPlDlg() = default;

int CTrPlDlg::GetNaturalHeight() const {
    return 0;
}

void CTrPlDlg::SetTextColor(const QColor& /*colour*/) {}

void CTrPlDlg::SetChannelCursor(const QCursor& /*cursor*/) {}

void CTrPlDlg::SetPlayingWhileRecording(bool /*on*/) {}

void CTrPlDlg::RefreshStripFields(const CMidiInstrument* /*instrument*/, int /*first*/, int /*last*/) {}

void CTrPlDlg::RefreshTrackStripFields(const CMidiTrack* /*track*/, const CMidiInstrument* /*instrument*/,
                                       int /*first*/, int /*last*/) {}
