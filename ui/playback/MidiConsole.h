#pragma once

#include <QDialog>
#include <cstdint>

#include "midi/playback/PlaybackConsole.h"

class CMidi;
class CMidiConsoleViewProxy;
class CTrPlDlg;

// The playback console (template 20609): the caption-less "PLAYBACK CONSOLE" window for the MIDI sequence of
// one document, with general volume per port, transposition, tempo, play position and the transport
// buttons, and below them the track strips. At most one exists; it registers itself as the engine's console
// link while it lives, so UpdatePlaybackConsole and the transport's position reports reach it.
class CMidiConsole : public QDialog, public CPlaybackConsoleLink {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 20609;

    // Becomes the one console and shows the sequence (SetMidi).
    CMidiConsole(CMidi* midi, QWidget* parent = nullptr);
    ~CMidiConsole() override;

    // The open console, or null.
    static CMidiConsole* GetConsole();

    // Points the console at another sequence (null: none); its document's view proxy moves with it.
    void SetMidi(CMidi* midi);
    CMidi* GetMidi() const { return m_midi; }
    // Reads every field from the sequence and lays the strips out again.
    void Refresh();

    // The Close button; others close the console through it too.
    void OnButtonClose();
    // Clears the shown sequence's channel lock and unchecks the Lock button (the strips call it).
    static void ReleaseLock();
    // The strips window scrolled horizontally by dx pixels: every other control of the console follows.
    void OnStripsScrolled(int dx);
    // The strips' face was dragged: the console window moves by the offset.
    void MoveWindowBy(int dx, int dy);

    // When set (the default), closing the console offers the document's MIDI-to-notation conversion.
    void SetCloseDocument(bool on) { m_closeDocument = on; }
    bool GetCloseDocument() const { return m_closeDocument; }
    // When set (the default), the console follows the active document.
    void SetFollowActive(bool on) { m_follow = on; }
    bool GetFollowActive() const { return m_follow; }

    // CPlaybackConsoleLink.
    void OnConsoleUpdate(CDocumentContext* document, int32_t code, CMidiHint* hint) override;
    void OnTransportPosition(CMidi* midi) override;

private:
    CMidi* m_midi = nullptr;
    bool m_closeDocument = true;
    bool m_follow = true;
    CMidiConsoleViewProxy* m_proxy = nullptr;
    CTrPlDlg* m_strips = nullptr;
};
