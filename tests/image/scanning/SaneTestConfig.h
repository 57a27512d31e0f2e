#pragma once

#include <climits>
#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <unistd.h>

// A SANE configuration of the tests' own: a dll.conf naming the backends given (none for a machine without
// scanners) and a test.conf for the "test" backend, in force for as long as the object lives. The system's
// /etc/sane.d is never read or touched.
//
// The scanner library reads SANE_CONFIG_DIR once per process and keeps that folder, so the whole program
// shares one folder: made on first use, named by SANE_CONFIG_DIR from then on, removed when the program ends.
// Each object writes its files into it and puts back what was there before when it goes, so objects may
// follow one another or nest. Files a test writes into Folder() itself are undone with the object's own.
class CSaneTestConfig {
public:
    explicit CSaneTestConfig(const std::string& backends = "test\npnm\n",
                             const std::string& testConf = "number_of_devices 2\n")
        : m_folder(SharedFolder().path) {
        KeepTestBackendLoaded();
        m_oldBackends = ReadFile(m_folder / "dll.conf");
        m_oldTestConf = ReadFile(m_folder / "test.conf");
        WriteFile(m_folder / "dll.conf", backends);
        WriteFile(m_folder / "test.conf", testConf);
    }
    ~CSaneTestConfig() {
        WriteFile(m_folder / "dll.conf", m_oldBackends);
        WriteFile(m_folder / "test.conf", m_oldTestConf);
    }
    CSaneTestConfig(const CSaneTestConfig&) = delete;
    CSaneTestConfig& operator=(const CSaneTestConfig&) = delete;

    const std::filesystem::path& Folder() const { return m_folder; }

private:
    // The program's one configuration folder, holding the default backends until an object says otherwise.
    struct SSharedFolder {
        SSharedFolder()
            : path(std::filesystem::temp_directory_path() / ("quillora-sane-" + std::to_string(::getpid()))) {
            std::filesystem::create_directories(path);
            WriteFile(path / "dll.conf", "test\npnm\n");
            WriteFile(path / "test.conf", "number_of_devices 2\n");
            ::setenv("SANE_CONFIG_DIR", path.c_str(), 1);
        }
        ~SSharedFolder() {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
        std::filesystem::path path;
    };
    static const SSharedFolder& SharedFolder() {
        static const SSharedFolder folder;
        return folder;
    }

    // Keeps SANE's test backend loaded until the program ends. The library unloads its backends at every
    // sane_exit, and a leak inside an unloaded backend cannot be told apart from one of ours; loaded, the
    // backend's own leak is named and suppressed (below). The backends sit in the "sane" folder beside the
    // library itself, which the program has loaded already.
    static void KeepTestBackendLoaded() {
        static void* const kept = [] {
            void* library = ::dlopen("libsane.so.1", RTLD_LAZY | RTLD_NOLOAD);
            if (!library)
                library = ::dlopen("libsane.so.1", RTLD_LAZY);
            if (!library)
                return static_cast<void*>(nullptr);
            char origin[PATH_MAX] = {};
            void* backend = nullptr;
            if (::dlinfo(library, RTLD_DI_ORIGIN, origin) == 0) {
                const std::string path = std::string(origin) + "/sane/libsane-test.so.1";
                backend = ::dlopen(path.c_str(), RTLD_NOW | RTLD_NODELETE);
            }
            ::dlclose(library);
            return backend;
        }();
        (void)kept;
    }

    static std::string ReadFile(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    static void WriteFile(const std::filesystem::path& path, const std::string& text) {
        std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    }

    std::filesystem::path m_folder;
    std::string m_oldBackends;
    std::string m_oldTestConf;
};

// SANE's test backend loses its 64 KiB transfer buffer when a page ends while its reader thread is still
// running (a cancelled page, or sane_cancel right after the last bytes): the thread is stopped without
// freeing it. LeakSanitizer asks the program for this function at exit; it is inline and kept ("used") so
// that every test program including this header has exactly one, with no setting of its own.
extern "C" __attribute__((used)) inline const char* __lsan_default_suppressions() {
    return "leak:libsane-test.so\n";
}
