#pragma once

#include <string>
#include <vector>

#include "image/scanning/ScanHost.h"

// The scanner library (SANE) behind the scanning layer: one initialised library for the lifetime of a
// CSaneLibrary, and one open device for the lifetime of a CSaneDevice. Only the layer uses these; the library
// is never kept initialised between the layer's calls.
//
// Statuses are the library's status codes (SANE_Status as int, 0 good); SaneStatusText gives their texts.

std::string SaneStatusText(int status);

class CSaneLibrary {
public:
    CSaneLibrary();
    ~CSaneLibrary();
    CSaneLibrary(const CSaneLibrary&) = delete;
    CSaneLibrary& operator=(const CSaneLibrary&) = delete;

    bool IsOpen() const { return m_open; }
    int Status() const { return m_status; }
    // The devices the library finds (local and network); a status.
    int ListDevices(std::vector<SScanDeviceInfo>& devices) const;

private:
    bool m_open = false;
    int m_status = 0;
};

class CSaneDevice : public IScanOptionAccess {
public:
    CSaneDevice() = default;
    ~CSaneDevice() override;
    CSaneDevice(const CSaneDevice&) = delete;
    CSaneDevice& operator=(const CSaneDevice&) = delete;

    // Opens the named device; a status.
    int Open(const std::string& name);
    bool IsOpen() const { return m_handle != nullptr; }
    // The library's handle (SANE_Handle) for the transfer.
    void* Handle() const { return m_handle; }

    // The option with the well-known name, or -1 when the device has none.
    int FindOption(const std::string& name) const;
    // The option's descriptor and value; false for an index the device does not have.
    bool ReadOption(int index, SScanOption& option) const;
    // The option by name when the device has it, is active and settable and holds a single value.
    bool FindSettableOption(const std::string& name, SScanOption& option) const;

    // IScanOptionAccess.
    std::vector<SScanOption> ReadOptions() override;
    int SetNumber(int index, double number) override;
    int SetText(int index, const std::string& text) override;
    int Press(int index) override;

private:
    int OptionCount() const;

    void* m_handle = nullptr;
};
