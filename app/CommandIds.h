#pragma once

#include <cstdint>
#include <string>

// Numeric command ids of menu items and tool-box buttons.
namespace Command {
constexpr uint32_t FileNew = 57600, FileOpen = 57601, FileSave = 57603, FilePrint = 57607;
constexpr uint32_t EditCut = 57635, EditCopy = 57634, EditPaste = 57637, EditUndo = 57643, EditRedo = 57644;
constexpr uint32_t UndoList = 34110, RedoList = 34111;
constexpr uint32_t Acquire = 32867, Recognize = 32863, Zoom = 375, Hand = 33207;
constexpr uint32_t ResetToolsAndPalettes = 32928, ResetWindow = 32877, WindowTile = 57651;
constexpr uint32_t PreviousPage = 32807, NextPage = 32808, PlaybackConsole = 32872, VstEditor = 32809;
constexpr uint32_t SaveMusicXmlOpenFinale = 32925;
constexpr uint32_t AppExit = 57665;
constexpr uint32_t ShowTaskWindow = 32899, QuickReferencePrompt = 32885, OpenQuickReference = 396;
// The score window's View menu.
constexpr uint32_t ViewTiffAndZud = 33218, ViewTiffOnly = 33220, ViewZudOnly = 33219;
constexpr uint32_t SplitHorizontal = 852, SplitVertical = 853, CloseOverlay = 865;
} // namespace Command

// The name shown for a command in menus and tool tips; empty for an unknown id.
std::string GetCommandName(uint32_t id);
