#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "image/scanning/ScanLayer.h"

// The scan host: everything the scanning layer shows or asks of the user goes through it, so the layer itself
// never touches a window. The program installs the Qt host (ui/image/ScanHostQt.h); tests install a scripted
// one. Without a host nothing is shown, nothing is chosen, and a page transfer runs on the calling thread.
//
// Threads: every call comes on the thread that called the layer (the user-interface thread in the program),
// except that RunTransfer hands the job to a worker of its own; the worker only reports progress through the
// callback it is given and never touches a widget.

// One device as the scanner library lists it.
struct SScanDeviceInfo {
    std::string name; // what the device is opened by, "test:0" say
    std::string vendor;
    std::string model;
    std::string type; // "flatbed scanner", "virtual device", ...
};

enum class EScanOptionType { Bool, Int, Fixed, String, Button, Group };
enum class EScanConstraint { None, Range, NumberList, StringList };

// One option of an open device, as the device describes it, with its current value.
struct SScanOption {
    int index = 0; // the device's option number
    EScanOptionType type = EScanOptionType::Int;
    std::string name; // well-known name ("resolution", "mode", "tl-x") or the device's own
    std::string title;
    std::string description;
    std::string unit; // "dpi", "mm", "%", "pel", "bit", "us" or empty
    bool active = true;
    bool settable = true;
    bool advanced = false;
    int valueCount =
        1; // numbers held (a gamma table holds many); the options dialog shows single values only

    EScanConstraint constraint = EScanConstraint::None;
    double minimum = 0.0, maximum = 0.0, quant = 0.0; // Range; quant 0 means any value
    std::vector<double> numbers;                      // NumberList
    std::vector<std::string> strings;                 // StringList

    double number = 0.0; // Bool (0 or 1), Int and Fixed
    std::string text;    // String
};

// The options of the device being opened for a scan, as the options dialog reads and changes them. Setting a
// value may change other options (a scan mode enables or disables a bit depth), so the dialog reads them all
// again whenever a set answers kScanOptionsReload.
class IScanOptionAccess {
public:
    static constexpr int kScanOptionsReload = 2;

    virtual ~IScanOptionAccess() = default;
    // Every option in the device's order; group entries (type Group) start the groups.
    virtual std::vector<SScanOption> ReadOptions() = 0;
    // Sets a Bool, Int or Fixed option (number) or a String option (text); the device may adjust the value.
    // -1 when refused, else 0 or kScanOptionsReload.
    virtual int SetNumber(int index, double number) = 0;
    virtual int SetText(int index, const std::string& text) = 0;
    // Presses a Button option; as SetNumber.
    virtual int Press(int index) = 0;
};

// One page transfer. Run reads the page; the host calls it on a worker thread and may call Cancel from its
// own thread at any time while Run is under way (the page then ends as cancelled). progress receives the
// share read so far, 0 to 1, from the worker.
class IScanTransferJob {
public:
    virtual ~IScanTransferJob() = default;
    virtual void Run(const std::function<void(double)>& progress) = 0;
    virtual void Cancel() = 0;
};

class IScanHost {
public:
    virtual ~IScanHost() = default;
    // Shows the device list with the current device marked (-1: none); the index chosen, or -1.
    virtual int ChooseDevice(ScanWindow window, const std::vector<SScanDeviceInfo>& devices, int current) = 0;
    // Shows the device's own options; true when the user asks to scan, false on Cancel.
    virtual bool EditDeviceOptions(ScanWindow window, const SScanDeviceInfo& device,
                                   IScanOptionAccess& options) = 0;
    // A message box: text, caption and the platform's style bits (platform/MessageBox.h); the button
    // answered.
    virtual int ShowMessage(ScanWindow window, const std::string& text, const std::string& caption,
                            uint32_t style) = 0;
    // Runs the job on a worker thread while the user sees its progress and may cancel it; returns when the
    // job has ended. The window stays responsive meanwhile.
    virtual void RunTransfer(ScanWindow window, IScanTransferJob& job) = 0;
};

// Installs the host (null: none); returns the one installed before.
IScanHost* SetScanHost(IScanHost* host);
IScanHost* GetScanHost();
