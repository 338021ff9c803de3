#include "base/atomic_file.h"

#include "base/fd_io.h"
#include "base/file_write.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace zorvi {
namespace {

Error os_error(int err) {
    return Error(os_error_text(err));
}

// A name that no other writer in this or another process picks at the same moment; the
// exclusive create below settles any remaining clash.
std::string temp_prefix(const std::filesystem::path& target) {
    return "." + target.filename().string() + ".tmp-";
}

std::filesystem::path temp_name(const std::filesystem::path& target, unsigned attempt) {
    static std::atomic<unsigned> counter{0};
    auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    std::string name = temp_prefix(target) + std::to_string(::getpid()) + "-" +
                       std::to_string(counter.fetch_add(1)) + "-" +
                       std::to_string(static_cast<unsigned long long>(stamp) % 1000000007ULL) +
                       "-" + std::to_string(attempt);
    return target.parent_path() / name;
}

// The file that the bytes are meant for: the end of a chain of symbolic links, so that a linked
// settings file stays linked.
std::filesystem::path write_target(const std::filesystem::path& path) {
    std::error_code ec;
    if (!std::filesystem::is_symlink(path, ec)) {
        return path;
    }
    auto resolved = std::filesystem::canonical(path, ec);
    return ec ? path : resolved;
}

// A process killed between writing its temporary file and the rename leaves that file behind.
// Ours are named after the target and their writer's process; one whose writer is gone is
// stale, while a live writer's (another instance saving right now) is left alone.
void remove_stale_temps(const std::filesystem::path& target) {
    const std::string prefix = temp_prefix(target);
    const std::filesystem::path folder =
        target.parent_path().empty() ? std::filesystem::path(".") : target.parent_path();
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.rfind(prefix, 0) != 0) {
            continue;
        }
        const size_t digits = name.find_first_not_of("0123456789", prefix.size());
        if (digits == prefix.size() || digits == std::string::npos || name[digits] != '-' ||
            digits - prefix.size() > 9) {
            continue;
        }
        const auto pid = static_cast<pid_t>(std::stol(name.substr(prefix.size(), digits)));
        std::error_code type_ec;
        if (pid <= 0 || !it->is_regular_file(type_ec) || it->is_symlink(type_ec)) {
            continue;
        }
        if (::kill(pid, 0) != 0 && errno == ESRCH) {
            ::unlink(it->path().c_str());
        }
    }
}

void sync_folder(const std::filesystem::path& folder) {
    int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        // Only makes the rename durable; the file is already complete either way.
        (void)::fsync(fd);
        ::close(fd);
    }
}

} // namespace

std::string os_error_text(int err) {
    return std::error_code(err, std::system_category()).message() + " (os error " +
           std::to_string(err) + ")";
}

namespace {

// Writes the bytes to a new file beside `target`, created exclusively, and renames it over
// `target`. `mode` is the new file's mode before the umask; `keep_mode` keeps that of an old
// regular file at `target`.
Result<void> write_and_rename(const std::filesystem::path& target, std::string_view bytes,
                              mode_t mode, bool keep_mode) {
    std::filesystem::path temp;
    int fd = -1;
    for (unsigned attempt = 0; fd < 0; ++attempt) {
        temp = temp_name(target, attempt);
        fd = open_new_file(temp, mode);
        if (fd < 0 && (errno != EEXIST || attempt >= 16)) {
            return os_error(errno);
        }
    }

    auto fail = [&](int err) -> Result<void> {
        if (fd >= 0) {
            ::close(fd);
        }
        ::unlink(temp.c_str());
        return os_error(err);
    };

    // Keep the permissions someone gave the old file.
    struct stat old {};
    if (keep_mode && ::stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
        (void)::fchmod(fd, old.st_mode & 07777);
    }
    if (int err = write_all(fd, bytes); err != 0) {
        return fail(err);
    }
    if (::fsync(fd) != 0) {
        return fail(errno);
    }
    int closed = ::close(fd);
    fd = -1;
    if (closed != 0) {
        return fail(errno);
    }
    if (::rename(temp.c_str(), target.c_str()) != 0) {
        return fail(errno);
    }
    sync_folder(target.parent_path());
    return ok_result();
}

} // namespace

Result<void> replace_file(const std::filesystem::path& path, std::string_view bytes) {
    const auto target = write_target(path);
    remove_stale_temps(target);
    return write_and_rename(target, bytes, 0666, true);
}

Result<void> replace_private_file(const std::filesystem::path& path, std::string_view bytes) {
    return write_and_rename(path, bytes, 0600, false);
}

} // namespace zorvi
