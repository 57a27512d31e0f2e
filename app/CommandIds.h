#pragma once

#include <cstdint>
#include <string>

// Numeric command ids of menu items and tool-box buttons.
namespace Command {
constexpr uint32_t FileNew = 57600, FileOpen = 57601, FileClose = 57602, FileSave = 57603, FileSaveAs = 57604;
constexpr uint32_t PrintSetup = 57606, FilePrint = 57607, RecentFile1 = 57616;
// New MIDI documents: empty, or with its track armed for MIDI input.
constexpr uint32_t NewMidi = 32923, MidiInput = 32913;
// The task window's open rows.
constexpr uint32_t OpenFile = 32914, TaskOpenImage = 63528, TaskOpenLast = 63529, TaskOpenMidi = 63530;
// Display units of the MIDI views.
constexpr uint32_t VelocityAs127 = 22414, VelocityAsPercent = 22415, TimeAsTicks = 22416;
constexpr uint32_t TimeAsMeasureBeatTick = 22417;
// Help.
constexpr uint32_t About = 57664, WebSite = 356, DownloadManual = 334, UsingQuillora = 335;
constexpr uint32_t OnlineQuickReference = 397, PlayerGuide = 64213, ManualOnline = 331, CheckForUpdates = 336;
constexpr uint32_t CdWriter = 34103, InstallCutePdf = 33221, InstallPdf995 = 33222, InstallPdfCreator = 33223;
// Palettes and tool boxes.
constexpr uint32_t ShowAllPalettes = 32897, HideAllPalettes = 32898, FirstPalette = 16384, Recycle = 99;
constexpr uint32_t NavigatorBox = 32912, ImageBox = 32799, MainBox = 59392, ZudBox = 32838;
constexpr uint32_t MiniConsoleBox = 32935, PrintPreviewBox = 34108;
constexpr uint32_t EditCut = 57635, EditCopy = 57634, EditPaste = 57637, EditUndo = 57643, EditRedo = 57644;
constexpr uint32_t UndoList = 34110, RedoList = 34111;
constexpr uint32_t Acquire = 32867, Recognize = 32863, Zoom = 375, Hand = 33207;
// Scanning: the device list, and which dialog Acquire scans with (the program's own or the device's).
constexpr uint32_t SelectScanner = 32868, ScanWithOwnDialog = 32949, ScanWithDeviceDialog = 32950;
constexpr uint32_t ResetToolsAndPalettes = 32928, ResetWindow = 32877, WindowTile = 57651;
constexpr uint32_t PreviousPage = 32807, NextPage = 32808, PlaybackConsole = 32872, VstEditor = 32809;
constexpr uint32_t SaveMusicXmlOpenFinale = 32925;
// The score window's printing and export commands.
constexpr uint32_t PrintPreview = 34109, MainView = 33199, PageSetup = 32818, SaveAsPdf = 34106,
                   SaveAsWave = 34112;
constexpr uint32_t AppExit = 57665;
constexpr uint32_t ProgramPreferences = 35023, DocumentPreferences = 35024;
constexpr uint32_t ShowTaskWindow = 32899, QuickReferencePrompt = 32885, OpenQuickReference = 396;
constexpr uint32_t InstrumentSettings = 22468, VstPlaybackSetup = 22443;
// The score window's View menu.
constexpr uint32_t ViewTiffAndZud = 33218, ViewTiffOnly = 33220, ViewZudOnly = 33219;
constexpr uint32_t SplitHorizontal = 852, SplitVertical = 853, CloseOverlay = 865;
constexpr uint32_t AssociateImages = 32814;
// The score document's transport and recording commands.
constexpr uint32_t PlayPause = 32869, PlayPauseKey = 32922, Stop = 32870, Rewind = 32871,
                   SetPlayRange = 32881;
constexpr uint32_t Record = 22442, RecordNewTrack = 33176, RecordDrumKit = 32883, StepTimeRecording = 22459;
constexpr uint32_t ExternalTimer = 22450, SynchroStart = 22451, Metronome = 22453, MetronomeSettings = 22474;
// The score document's MIDI views.
constexpr uint32_t MidiViews = 22411, MidiOverview = 33133, PianoRollView = 33131, EventListView = 33132;
// The application's MIDI commands and the Mini Console's buttons.
constexpr uint32_t MidiDevices = 22433, MidiEcho = 22452, MidiPanic = 22444;
constexpr uint32_t ConsoleToBeginning = 1171, ConsoleStop = 1172, ConsolePlayPause = 1173,
                   ConsoleRecord = 1174;
// The jukebox: its dialog, or its floating window when that is open.
constexpr uint32_t Jukebox = 22445;
} // namespace Command

// The name shown for a command in menus and tool tips; empty for an unknown id.
std::string GetCommandName(uint32_t id);
