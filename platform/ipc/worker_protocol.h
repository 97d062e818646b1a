// The texts that pass between the desktop program and a worker: the report texts on the
// pipe and their framing, the pipe's name, the state letters of both pipe ends, and the
// password line on the worker's standard input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Report codes, the first field of a WorkerReport.
constexpr int32_t REPORT_COMPLETED = 1;
constexpr int32_t REPORT_ABORTED = 2;
constexpr int32_t REPORT_PROGRESS = 4;
// A worker that could not save its table (no connection, no saved scan, CREATE TABLE
// refused): its final report says so, with the reason, instead of claiming completion.
constexpr int32_t REPORT_FAILED = 3;
// A worker whose reading lost part of its table (damaged pages, pages past a file's end, a
// file that changed under it, ...): the table was created and holds the rows the reading
// gave. Its detail is FormatLostDetail's: the kinds of the losses, then the reason.
constexpr int32_t REPORT_LOST = 5;
// How the reason of a REPORT_LOST starts when the database file changed while the worker
// read the table's rows: the table was created and holds only the rows read before.
constexpr std::u16string_view kFileChangedReason = u"the database file changed while it was read";
// The reason of a table whose pages lie beyond the end of a database file cut short.
constexpr std::u16string_view kFileCutShortReason = u"the database file is cut short";
// The percent field of the two phase reports.
constexpr int32_t PHASE_CREATE_TABLE = 1;
constexpr int32_t PHASE_ROWS = 2;

// What each end of a pipe is doing; other threads change it to command the end's thread.
enum PipeState : int32_t {
  PIPE_ERROR = 'd',
  PIPE_CLOSE = 'g',
  PIPE_CONNECT = 'h',
  PIPE_STOPPED = 'n',
  PIPE_IDLE = 'x',
  PIPE_WRITE = 'y',
  PIPE_WRITTEN = 'z',
};

namespace platform::ipc {

// "code*row*records*percent", every field in decimal, no blanks.
std::u16string FormatWorkerReport(int32_t code, int32_t gridIndex, uint64_t records, int32_t percent);
// A final report with the rows the server refused and, for REPORT_FAILED, the reason:
// "code*row*records*percent*refused" and "*reason" when there is one. The reason is cut
// so that the whole report stays within kLongestReport.
std::u16string FormatFinalReport(int32_t code, int32_t gridIndex, uint64_t records, int32_t percent,
                                 uint64_t refused, std::u16string_view reason);

// The detail of a REPORT_LOST: the kinds of the losses as decimal numbers joined by ",",
// then "*" and the reason (which names the losses in words and may hold "*").
std::u16string FormatLostDetail(const std::vector<int>& kinds, std::u16string_view reason);
// Reads such a detail; false unless it starts with at least one number and a "*".
bool ParseLostDetail(std::u16string_view detail, std::vector<int>& kinds, std::u16string& reason);

struct WorkerReportFields {
  int32_t code = 0;
  int32_t gridIndex = 0;
  uint64_t records = 0;
  int32_t percent = 0;
  uint64_t refused = 0;    // final reports only
  std::u16string detail;   // the reason of a REPORT_FAILED, the suffix a live database gave a
                           // REPORT_COMPLETED table; may hold "*"
};
// Reads the fields of a report; false unless the text starts with four decimal numbers
// (the first, second and last may carry a "-") joined by "*", optionally followed by
// "*refused" and "*reason".
bool ParseWorkerReport(std::u16string_view text, WorkerReportFields& fields);

// A report as one pipe message: its UTF-16LE code units and one zero byte.
std::vector<uint8_t> EncodePipeMessage(std::u16string_view text);
// The text of a message up to its first zero character (an odd last byte is dropped).
std::u16string DecodePipeMessage(const std::vector<uint8_t>& message);
// The longest text a message may carry: the server reads 1,024 bytes at most.
constexpr size_t kLongestReport = 511;

// "\\.\pipe\ProgressBarPipe_$_Mailbox_$_" and the row.
std::u16string ProgressPipeName(int32_t gridIndex);

// The socket of row `gridIndex`'s report pipe: "row-<n>" in the save's own folder
// `reportFolder` (UTF-8); without a folder, the pipe's socket in this user's pipe folder.
// Empty when the folder is not this user's alone or the path is too long for a socket.
std::string ReportSocketPath(const std::string& reportFolder, int32_t gridIndex);

// What the desktop writes on a worker's standard input: the settings document as one line
// (UTF-16LE code units and a line feed; the document holds no line end of its own), then
// the password line.
std::vector<uint8_t> EncodeWorkerInput(std::u16string_view document, std::u16string_view password);
// Reads the settings line from descriptor `fd`, as ReadPasswordLine reads its line but up
// to kLongestSettings units; the rest of a longer line is read and dropped, so that the
// password line after it is still found.
std::u16string ReadSettingsLine(int fd);
constexpr size_t kLongestSettings = 1 << 16;

// The password line: UTF-16LE code units without byte-order mark and one line feed.
std::vector<uint8_t> EncodePasswordLine(std::u16string_view password);
// Reads the password line from descriptor `fd`: code units up to the first line feed or
// the end of the input, a carriage return right before the line feed dropped. Reading
// stops after kLongestPassword units (the rest of the line is not part of it); an odd
// last byte is dropped.
std::u16string ReadPasswordLine(int fd);
constexpr size_t kLongestPassword = 4096;

}  // namespace platform::ipc
