#pragma once
// One flow log file on disk: its name, its text, and how it is written so that a reader, a crash
// or a power cut never finds a part of a line in it.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class TFlowLogLines;

// "yyyy-mm-dd hh_mm" for the given date-time: the minute that log file names begin with.
std::string LogFileMinute(double dateTime);

// "<folder>/yyyy-mm-dd hh_mm log <suffix>.txt" for the given date-time.
std::string FlowLogFileName(const std::string& folder, double dateTime, const std::string& suffix);

// The lines, each followed by CR LF, as a flow log file holds them.
std::string FlowLogText(const std::vector<std::string>& lines);
std::string FlowLogText(const TFlowLogLines& lines);
// The same for the lines from index from on.
std::string FlowLogText(const std::vector<std::string>& lines, std::size_t from);
std::string FlowLogText(const TFlowLogLines& lines, std::size_t from);

// A table to save, whatever keeps its lines: how many it has and the text of those from a given
// one on. It refers to the lines, which must outlive it. The text of the lines before HeldFrom is
// no longer in memory (TFlowLogLines::ForgetBefore): it takes BytesBefore bytes at the start of
// the automatic flow log's files, and TextFrom gives the text from HeldFrom at the earliest.
struct TFlowLogTable {
    std::size_t Lines = 0;
    std::function<std::string(std::size_t from)> TextFrom;
    std::size_t HeldFrom = 0;
    std::uint64_t BytesBefore = 0;
};
TFlowLogTable TableOf(const std::vector<std::string>& lines);
TFlowLogTable TableOf(const TFlowLogLines& lines);

// What became of a save. Bytes counts what reached the file system, also for a save that failed.
// LinesOnDisk, after an automatic save, counts the table's first lines that every later save can
// take from the automatic flow log's files, so that the table need not keep them in memory.
struct TFlowLogOutcome {
    bool Saved = false;
    std::string Error;
    std::uint64_t Bytes = 0;
    std::size_t LinesOnDisk = 0;
};

// Writes lines, each followed by CR LF, to path as a whole or not at all: the text goes to a
// temporary file of its own in the same folder (created exclusively, never through a link), is
// synced, replaces path, and the folder is synced; so a failed save never leaves a truncated log,
// an earlier file of the same name stays intact, and two savers never share a temporary file. On
// failure returns false and sets error to a text naming the file and the reason.
bool WriteFlowLogFile(const std::string& path, const std::vector<std::string>& lines,
                      std::string& error);

// The same for a text already made of the lines (FlowLogText). bytesWritten, when given, grows by
// the bytes written.
bool WriteFlowLogText(const std::string& path, const std::string& text, std::string& error,
                      std::uint64_t* bytesWritten = nullptr);

// The same for a text that write puts into the new file's descriptor: it adds what it wrote to
// written, and on failure returns false with why set, or why empty to report errno.
using TFlowLogBody = std::function<bool(int fd, std::uint64_t& written, std::string& why)>;
bool WriteFlowLogBody(const std::string& path, const TFlowLogBody& write, std::string& error,
                      std::uint64_t* bytesWritten = nullptr);

// The steps these writes are made of, for writers that keep files open between saves.
//
// Opens a new file beside path for writing that no other save uses, the way mkstemp does
// (created exclusively, never through a link): "<path>.<pid>-<n>-<random>.partial", or with
// hidden set the same name with a dot before the file's name, for a file that lives as long as
// the run. Returns the descriptor, open for reading too (-1 with errno on failure), and sets
// temporary to its path.
int CreateFlowLogTemporary(const std::string& path, bool hidden, std::string& temporary);
// Writes all of data; written grows by what was written, even when a later part fails.
bool WriteAllTo(int fd, const std::string& data, std::uint64_t& written);
bool WriteAllTo(int fd, const char* data, std::size_t size, std::uint64_t& written);
// Syncs the folder that holds path, so that a rename in it outlives a power cut.
bool SyncFolderOf(const std::string& path);
// Copies the bytes [from, to) of the file open on source to the end of what was written to fd;
// written grows by what was copied, even when a later part fails.
bool CopyFileRange(int source, std::uint64_t from, std::uint64_t to, int fd,
                   std::uint64_t& written);
