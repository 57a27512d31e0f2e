#pragma once

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

// Gives a test its own home: HOME, XDG_CONFIG_HOME, XDG_DATA_HOME and XDG_RUNTIME_DIR point into a fresh
// temporary folder, and the previous values come back when the object goes. No test touches the real user's
// files.
//
// Qt keeps the settings folder it found first for the whole process and writes some of its own settings
// (the colour dialog's custom colours) when the process ends, after every test home has gone: the folders
// are removed once more at exit, so that such a write leaves nothing behind.
class CTestHome {
public:
    CTestHome() {
        std::string pattern = (std::filesystem::temp_directory_path() / "quillora-test-XXXXXX").string();
        m_root = ::mkdtemp(pattern.data());
        RememberForExit(m_root);
        for (const char* name : kNames) {
            const char* value = std::getenv(name);
            m_saved.push_back(value ? std::optional<std::string>(value) : std::nullopt);
        }
        std::filesystem::create_directories(m_root / "home");
        std::filesystem::create_directories(m_root / "runtime");
        std::filesystem::permissions(m_root / "runtime", std::filesystem::perms::owner_all);
        ::setenv("HOME", (m_root / "home").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (m_root / "config").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (m_root / "data").c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", (m_root / "runtime").c_str(), 1);
    }
    ~CTestHome() {
        for (size_t i = 0; i < std::size(kNames); ++i) {
            if (m_saved[i])
                ::setenv(kNames[i], m_saved[i]->c_str(), 1);
            else
                ::unsetenv(kNames[i]);
        }
        std::error_code ec;
        std::filesystem::remove_all(m_root, ec);
    }
    CTestHome(const CTestHome&) = delete;
    CTestHome& operator=(const CTestHome&) = delete;

    const std::filesystem::path& Root() const { return m_root; }
    std::filesystem::path Home() const { return m_root / "home"; }

private:
    // Never destroyed: the exit handler reads it after the static objects have gone.
    static std::vector<std::filesystem::path>& RootsToRemoveAtExit() {
        static auto* roots = new std::vector<std::filesystem::path>;
        return *roots;
    }
    static void RemoveRootsAtExit() {
        std::error_code ec;
        for (const std::filesystem::path& path : RootsToRemoveAtExit())
            std::filesystem::remove_all(path, ec);
    }
    static void RememberForExit(const std::filesystem::path& root) {
        static const bool registered = std::atexit(&RemoveRootsAtExit) == 0;
        (void)registered;
        RootsToRemoveAtExit().push_back(root);
    }

    static constexpr const char* kNames[] = {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR"};
    std::filesystem::path m_root;
    std::vector<std::optional<std::string>> m_saved;
};
