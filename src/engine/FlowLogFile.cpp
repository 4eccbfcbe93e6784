/*
 * Builds flow log file names and text, and writes files so that a named file never holds part of a
 * write: the text goes to a new temporary file beside the target, which is synced, renamed over
 * the target, and then the folder is synced. The table's text is each line followed by CRLF, and
 * TextOf builds it at its final size in one allocation. TableOf wraps lines as a TFlowLogTable
 * whose text callback reads those lines by reference, so they must outlive the table.
 * WriteFlowLogBody accepts any body writer, and CopyFileRange lets a writer copy a stretch of an
 * existing file instead of rebuilding it in memory. The low-level helpers leave the cause of a
 * failure in errno, which becomes the error text.
 */
#include "engine/FlowLogFile.h"

#include "engine/FlowLogLines.h"
#include "platform/Clock.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <unistd.h>

namespace {

// Pads to at least two digits: 7 gives "07". A 16-byte buffer holds any int.
std::string TwoDigits(int value) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%02d", value);
    return buffer;
}

// Visits every line once to size the text and once to fill it, so the text is allocated once
// even for a table of megabytes.
template <typename ForEachLine> std::string TextOf(const ForEachLine& forEachLine) {
    std::size_t size = 0;
    forEachLine([&](const std::string& line) { size += line.size() + 2; });
    std::string text;
    text.reserve(size);
    forEachLine([&](const std::string& line) {
        text += line;
        text += "\r\n";
    });
    return text;
}

} // namespace

// Gives the year, then month, day, hour and minute as two digits each, in the form Y-MM-DD HH_MM.
// Seconds are dropped, so two saves in the same minute with the same suffix get the same name.
std::string LogFileMinute(double dateTime) {
    const TDateTimeParts t = DecodeDateTime(dateTime);
    return std::to_string(t.Year) + "-" + TwoDigits(t.Month) + "-" + TwoDigits(t.Day) + " " +
           TwoDigits(t.Hour) + "_" + TwoDigits(t.Minute);
}

// Adds a slash only when the folder lacks a trailing one. An empty folder gives a bare name,
// relative to the working directory.
std::string FlowLogFileName(const std::string& folder, double dateTime, const std::string& suffix) {
    std::string name = LogFileMinute(dateTime) + " log " + suffix + ".txt";
    if (folder.empty())
        return name;
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

std::string FlowLogText(const std::vector<std::string>& lines) {
    return FlowLogText(lines, 0);
}

std::string FlowLogText(const TFlowLogLines& lines) {
    return FlowLogText(lines, 0);
}

// A from at or past the end gives empty text.
std::string FlowLogText(const std::vector<std::string>& lines, std::size_t from) {
    return TextOf([&](const auto& visit) {
        for (std::size_t i = from; i < lines.size(); ++i)
            visit(lines[i]);
    });
}

std::string FlowLogText(const TFlowLogLines& lines, std::size_t from) {
    return TextOf([&](const auto& visit) { lines.ForEachFrom(from, visit); });
}

TFlowLogTable TableOf(const std::vector<std::string>& lines) {
    return {lines.size(), [&lines](std::size_t from) { return FlowLogText(lines, from); }};
}

// Also passes where the held lines start and how many bytes of text precede them, so rows already
// let go can be found in files.
TFlowLogTable TableOf(const TFlowLogLines& lines) {
    return {lines.size(), [&lines](std::size_t from) { return FlowLogText(lines, from); },
            lines.HeldFrom(), lines.BytesBefore()};
}

bool WriteAllTo(int fd, const std::string& data, std::uint64_t& written) {
    return WriteAllTo(fd, data.data(), data.size(), written);
}

// write may take only part of the data, so it loops. A signal interruption is retried. written
// grows as bytes land, so after a failure it tells how much got out, and errno keeps the cause.
bool WriteAllTo(int fd, const char* data, std::size_t size, std::uint64_t& written) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += static_cast<std::size_t>(n);
        written += static_cast<std::uint64_t>(n);
    }
    return true;
}

// The name is the target's own name, with a leading dot when hidden, plus
// ".pid-sequence-random.partial". O_EXCL never reuses or truncates an existing file, and a clash
// tries a new tag up to 100 times before returning -1 with errno EEXIST. O_NOFOLLOW refuses a
// symlink at the name.
int CreateFlowLogTemporary(const std::string& path, bool hidden, std::string& temporary) {
    static std::atomic<unsigned> sequence{0};
    static thread_local std::minstd_rand random(std::random_device{}());
    const std::size_t slash = path.rfind('/');
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const std::string base =
        hidden ? path.substr(0, nameStart) + "." + path.substr(nameStart) : path;
    for (int attempt = 0; attempt < 100; ++attempt) {
        char tag[64];
        std::snprintf(tag, sizeof tag, ".%ld-%u-%08x.partial", static_cast<long>(::getpid()),
                      sequence.fetch_add(1), static_cast<unsigned>(random()));
        temporary = base + tag;
        // The mode an ordinary file gets here, unlike mkstemp's.
        const int fd =
            ::open(temporary.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

// The folder of "a.txt" is "." and that of "/a.txt" is "/".
bool SyncFolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    const std::string folder =
        slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // Some file systems cannot sync a folder at all; they have nothing to lose either.
    const bool synced = ::fsync(fd) == 0 || errno == EINVAL;
    // errno is kept across close, so the caller reports the fsync result and not close's.
    const int syncErrno = errno;
    ::close(fd);
    errno = syncErrno;
    return synced;
}

bool WriteFlowLogFile(const std::string& path, const std::vector<std::string>& lines,
                      std::string& error) {
    return WriteFlowLogText(path, FlowLogText(lines), error);
}

bool WriteFlowLogText(const std::string& path, const std::string& text, std::string& error,
                      std::uint64_t* bytesWritten) {
    return WriteFlowLogBody(
        path,
        [&text](int fd, std::uint64_t& written, std::string&) {
            return WriteAllTo(fd, text, written);
        },
        error, bytesWritten);
}

bool WriteFlowLogBody(const std::string& path, const TFlowLogBody& write, std::string& error,
                      std::uint64_t* bytesWritten) {
    std::string temporary;
    const int fd = CreateFlowLogTemporary(path, false, temporary);
    if (fd < 0) {
        error = "Cannot create file " + path + ": " + std::strerror(errno);
        return false;
    }
    std::uint64_t written = 0;
    std::string why;
    const bool complete = write(fd, written, why) && ::fsync(fd) == 0;
    // Saved before close, which may change errno.
    const int writeErrno = errno;
    const bool closed = ::close(fd) == 0;
    if (bytesWritten != nullptr)
        *bytesWritten += written;
    if (!complete || !closed) {
        // A reason from the body writer wins. Otherwise errno comes from the write or fsync, or
        // from close when those succeeded.
        if (why.empty())
            why = std::strerror(complete ? errno : writeErrno);
        error = "Cannot write file " + path + ": " + why;
        ::unlink(temporary.c_str());
        return false;
    }
    // rename replaces an existing file at path in one step. On failure the temporary file is
    // removed and the target stays as it was.
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        error = "Cannot write file " + path + ": " + std::strerror(errno);
        ::unlink(temporary.c_str());
        return false;
    }
    // The rename lives in the folder: until the folder is on disk, a power cut may bring back
    // the earlier file or none.
    if (!SyncFolderOf(path)) {
        // The new file already has its name here, but its rename may not be on disk, so the save
        // counts as failed and nothing is unlinked.
        error = "Cannot write file " + path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

// Appends the source bytes from `from` up to `to` at fd's current position. copy_file_range
// advances offset itself.
bool CopyFileRange(int source, std::uint64_t from, std::uint64_t to, int fd,
                   std::uint64_t& written) {
    auto offset = static_cast<off_t>(from);
    // In the kernel where the file system can (no copy through this process's memory); by reads
    // and writes where it cannot.
    bool inKernel = true;
    while (static_cast<std::uint64_t>(offset) < to) {
        const auto left = static_cast<std::size_t>(to - static_cast<std::uint64_t>(offset));
        if (inKernel) {
            const ssize_t n = ::copy_file_range(source, &offset, fd, nullptr, left, 0);
            if (n > 0) {
                written += static_cast<std::uint64_t>(n);
                continue;
            }
            // Zero means the source ended before `to`.
            if (n == 0) {
                errno = EIO; // the source ended before its known size
                return false;
            }
            if (errno == EINTR)
                continue;
            // These errors mean the kernel cannot copy between these two files, so the rest of the
            // copy goes through pread and write.
            if (errno != ENOSYS && errno != EXDEV && errno != EINVAL && errno != EOPNOTSUPP)
                return false;
            inKernel = false;
        }
        char buffer[1 << 16];
        // pread takes an explicit offset, so the source's own file position is never moved.
        const ssize_t n = ::pread(source, buffer, std::min(left, sizeof buffer), offset);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = EIO;
            return false;
        }
        if (!WriteAllTo(fd, buffer, static_cast<std::size_t>(n), written))
            return false;
        offset += n;
    }
    return true;
}
