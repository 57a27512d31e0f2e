#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <unistd.h>

// A SANE configuration of the tests' own: a temporary folder with a dll.conf naming the backends given (none
// for a machine without scanners) and a test.conf for the "test" backend, named by SANE_CONFIG_DIR for as long
// as the object lives. The system's /etc/sane.d is never read or touched.
class CSaneTestConfig {
public:
    explicit CSaneTestConfig(const std::string& backends = "test\npnm\n",
                             const std::string& testConf = "number_of_devices 2\n") {
        m_folder = std::filesystem::temp_directory_path() /
                   ("quillora-sane-" + std::to_string(::getpid()) + "-" + std::to_string(s_counter++));
        std::filesystem::create_directories(m_folder);
        std::ofstream(m_folder / "dll.conf") << backends;
        std::ofstream(m_folder / "test.conf") << testConf;
        if (const char* old = std::getenv("SANE_CONFIG_DIR")) {
            m_hadOld = true;
            m_old = old;
        }
        ::setenv("SANE_CONFIG_DIR", m_folder.c_str(), 1);
    }
    ~CSaneTestConfig() {
        if (m_hadOld)
            ::setenv("SANE_CONFIG_DIR", m_old.c_str(), 1);
        else
            ::unsetenv("SANE_CONFIG_DIR");
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }
    CSaneTestConfig(const CSaneTestConfig&) = delete;
    CSaneTestConfig& operator=(const CSaneTestConfig&) = delete;

    const std::filesystem::path& Folder() const { return m_folder; }

private:
    static inline int s_counter = 0;
    std::filesystem::path m_folder;
    std::string m_old;
    bool m_hadOld = false;
};
