/*
 * Replaces a file by writing a temporary one beside it and renaming that over it. The constructor
 * creates the empty temporary file, the caller fills it through its path, and Commit flushes and
 * renames it. Without a successful commit the destructor deletes it. WriteFileSafely runs these
 * steps for bytes in memory.
 */
#include "platform/SafeSave.h"

#include <atomic>
#include <cerrno>
#include <string>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Atomic, so that saves on several threads get different numbers; the process id in the name
// separates processes.
std::atomic<unsigned> g_tempCounter{0};

// A write may take only part of the data, so this goes on from where the last one stopped. An
// interrupted write is tried again.
bool WriteAll(int fd, const uint8_t* data, size_t size) {
    while (size > 0) {
        ssize_t written = ::write(fd, data, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        size -= size_t(written);
    }
    return true;
}

} // namespace

CSafeSave::CSafeSave(const std::filesystem::path& target) : m_target(target) {
    std::error_code ec;
    if (std::filesystem::is_symlink(target, ec)) {
        m_target = std::filesystem::weakly_canonical(target, ec);
        if (ec)
            return;
    }
    std::filesystem::path folder = m_target.parent_path();
    if (folder.empty())
        folder = ".";
    // The temporary file sits in the target's folder, so the rename never crosses file systems. It is
    // created exclusively, so two saves never share one.
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = ".";
        name += m_target.filename().string();
        name += ".tmp-";
        name += std::to_string(::getpid());
        name += '-';
        name += std::to_string(g_tempCounter++);
        std::filesystem::path temp = folder / name;
        int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            ::close(fd);
            m_temp = temp;
            m_ready = true;
            return;
        }
        // Only a name already taken is worth another try; a missing folder or denied access would
        // fail each time.
        if (errno != EEXIST)
            return;
    }
}

CSafeSave::~CSafeSave() {
    if (m_ready && !m_committed)
        ::unlink(m_temp.c_str());
}

// Succeeds at most once. The writer must have finished with the temporary file by then.
bool CSafeSave::Commit() {
    if (!m_ready || m_committed)
        return false;
    bool ok = false;
    int fd = ::open(m_temp.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        // A replaced file keeps its permissions.
        struct stat old {};
        if (::stat(m_target.c_str(), &old) == 0 && S_ISREG(old.st_mode))
            ::fchmod(fd, old.st_mode & 07777);
        // The data must reach the disk before the rename, or a crash could leave the target's name
        // on incomplete contents.
        ok = ::fsync(fd) == 0;
        if (::close(fd) != 0)
            ok = false;
    }
    if (ok && ::rename(m_temp.c_str(), m_target.c_str()) != 0)
        ok = false;
    if (!ok)
        return false; // the destructor removes the temporary file
    m_committed = true;
    return true;
}

bool WriteFileSafely(const std::filesystem::path& path, const uint8_t* data, size_t size) {
    CSafeSave save(path);
    if (!save.IsReady())
        return false;
    int fd = ::open(save.TempPath().c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool ok = WriteAll(fd, data, size);
    // Some file systems report a failed write only on close, so its result counts too.
    if (::close(fd) != 0)
        ok = false;
    return ok && save.Commit();
}
