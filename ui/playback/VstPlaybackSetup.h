#pragma once

class QWidget;

// Runs "VST Playback Setup...": the set-up dialog is filled from the program settings, run modally with the
// parent as owner, and its check box is stored back into setting 1825 afterwards.
void RunVstPlaybackSetupDialog(QWidget* parent);

// Installs the player's window factory (editor host windows and parameter windows on the main window), so the
// sampled-sound player can open plug-in editors and parameter windows. Called once at start-up.
void InstallVstWindowFactory();
