#pragma once

class QWidget;

// Select Scanner: the scanner advice first (while setting 214 asks for it; any answer but "Select Scanner"
// ends the command), then grey scanning (setting 216 = 8) and the device list. The result of
// SelectScanSource, or -1 when the advice was cancelled.
int SelectScannerCommand(QWidget* mainWindow);
