#include "base/atomic_file.h"

#include "base/fd_io.h"
#include "base/file_write.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace zorvi {
namespace {

Error os_error(int err) {
    return Error(os_error_text(err));
}

constexpr std::string_view k_temp_mark = ".tmp-";

// "." + the target's name + ".tmp-" + the writer's process id + three numbers that keep the
// writers of one process apart; the exclusive create settles any remaining clash.
std::filesystem::path temp_name(const std::filesystem::path& target, unsigned attempt) {
    static std::atomic<unsigned> counter{0};
    auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    std::string name = "." + target.filename().string() + std::string(k_temp_mark) +
                       std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1)) +
                       "-" +
                       std::to_string(static_cast<unsigned long long>(stamp) % 1000000007ULL) +
                       "-" + std::to_string(attempt);
    return target.parent_path() / name;
}

bool is_digits(std::string_view text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

struct TempOwner {
    std::string target;
    pid_t pid;
};

// The target and the writer's process of a name that temp_name made, if it is one.
std::optional<TempOwner> temp_owner(std::string_view name) {
    const size_t mark = name.rfind(k_temp_mark);
    if (name.empty() || name[0] != '.' || mark == std::string_view::npos || mark < 2) {
        return std::nullopt;
    }
    std::string_view rest = name.substr(mark + k_temp_mark.size());
    std::string_view fields[4];
    for (auto& field : fields) {
        const size_t dash = rest.find('-');
        field = rest.substr(0, dash);
        rest = dash == std::string_view::npos ? std::string_view() : rest.substr(dash + 1);
        if (!is_digits(field)) {
            return std::nullopt;
        }
    }
    if (!rest.empty() || fields[0].size() > 9) {
        return std::nullopt;
    }
    const auto pid = static_cast<pid_t>(std::stol(std::string(fields[0])));
    if (pid <= 0) {
        return std::nullopt;
    }
    return TempOwner{std::string(name.substr(1, mark - 1)), pid};
}

void sync_folder(const std::filesystem::path& folder) {
    int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        // Only makes the rename durable; the file is already complete either way.
        (void)::fsync(fd);
        ::close(fd);
    }
}

// Writes the bytes to a new file beside `target` and renames it over `target`. `keep_mode` keeps
// the mode of an old regular file at `target`.
Result<void> write_and_rename(const std::filesystem::path& target, std::string_view bytes,
                              mode_t mode, bool keep_mode) {
    std::optional<mode_t> old_mode;
    struct stat old {};
    if (keep_mode && ::stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
        old_mode = old.st_mode & 07777;
    }
    // Created with the old mode already, so that the new bytes are never more widely readable
    // than the old ones were; the umask may take bits away, which are put back after.
    auto temp = write_temporary_beside(target, bytes, old_mode.value_or(mode));
    if (!temp) {
        return temp.error();
    }
    if (old_mode && ::chmod(temp->c_str(), *old_mode) != 0) {
        const int err = errno;
        ::unlink(temp->c_str());
        return os_error(err);
    }
    if (::rename(temp->c_str(), target.c_str()) != 0) {
        const int err = errno;
        ::unlink(temp->c_str());
        return os_error(err);
    }
    sync_folder(target.parent_path());
    return ok_result();
}

} // namespace

std::string os_error_text(int err) {
    return std::error_code(err, std::system_category()).message() + " (os error " +
           std::to_string(err) + ")";
}

Result<std::filesystem::path> write_temporary_beside(const std::filesystem::path& target,
                                                     std::string_view bytes, mode_t mode) {
    std::filesystem::path temp;
    int fd = -1;
    for (unsigned attempt = 0; fd < 0; ++attempt) {
        temp = temp_name(target, attempt);
        fd = open_new_file(temp, mode);
        if (fd < 0 && (errno != EEXIST || attempt >= 16)) {
            return os_error(errno);
        }
    }
    auto fail = [&](int err) -> Result<std::filesystem::path> {
        if (fd >= 0) {
            ::close(fd);
        }
        ::unlink(temp.c_str());
        return os_error(err);
    };
    if (int err = write_all(fd, bytes); err != 0) {
        return fail(err);
    }
    if (::fsync(fd) != 0) {
        return fail(errno);
    }
    const int closed = ::close(fd);
    fd = -1;
    if (closed != 0) {
        return fail(errno);
    }
    return temp;
}

std::error_code rename_no_replace(const std::filesystem::path& from,
                                  const std::filesystem::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return {};
    }
    if (errno != EINVAL && errno != ENOSYS) {
        return {errno, std::generic_category()};
    }
    // A file system without that kind of rename: a new hard link fails the same way on a name
    // that is taken, and then the temporary name goes.
    if (::link(from.c_str(), to.c_str()) != 0) {
        return {errno, std::generic_category()};
    }
    ::unlink(from.c_str());
    return {};
}

std::filesystem::path write_target(const std::filesystem::path& path) {
    std::error_code ec;
    if (!std::filesystem::is_symlink(path, ec)) {
        return path;
    }
    auto resolved = std::filesystem::canonical(path, ec);
    return ec ? path : resolved;
}

void remove_stale_temporaries(const std::filesystem::path& folder,
                              const std::function<bool(std::string_view target)>& is_target) {
    const std::filesystem::path where = folder.empty() ? std::filesystem::path(".") : folder;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(where, ec), end; !ec && it != end;
         it.increment(ec)) {
        auto owner = temp_owner(it->path().filename().string());
        if (!owner || !is_target(owner->target)) {
            continue;
        }
        struct stat info {};
        if (::lstat(it->path().c_str(), &info) != 0 || !S_ISREG(info.st_mode) ||
            info.st_uid != ::getuid()) {
            continue;
        }
        if (::kill(owner->pid, 0) != 0 && errno == ESRCH) {
            ::unlink(it->path().c_str());
        }
    }
}

Result<void> replace_file(const std::filesystem::path& path, std::string_view bytes) {
    const auto target = write_target(path);
    struct stat info {};
    if (::lstat(target.c_str(), &info) == 0 && !S_ISREG(info.st_mode) && !S_ISLNK(info.st_mode)) {
        if (S_ISDIR(info.st_mode)) {
            return os_error(EISDIR);
        }
        return Error(target.string() + ": not a regular file");
    }
    const std::string name = target.filename().string();
    remove_stale_temporaries(target.parent_path(),
                             [&name](std::string_view t) { return t == name; });
    return write_and_rename(target, bytes, 0666, true);
}

Result<void> replace_private_file(const std::filesystem::path& path, std::string_view bytes) {
    return write_and_rename(path, bytes, 0600, false);
}

} // namespace zorvi
