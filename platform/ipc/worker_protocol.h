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

struct WorkerReportFields {
  int32_t code = 0;
  int32_t gridIndex = 0;
  uint64_t records = 0;
  int32_t percent = 0;
};
// Reads the four fields of a report; false unless the text is exactly four decimal
// numbers (the first, second and last may carry a "-") joined by "*".
bool ParseWorkerReport(std::u16string_view text, WorkerReportFields& fields);

// A report as one pipe message: its UTF-16LE code units and one zero byte.
std::vector<uint8_t> EncodePipeMessage(std::u16string_view text);
// The text of a message up to its first zero character (an odd last byte is dropped).
std::u16string DecodePipeMessage(const std::vector<uint8_t>& message);
// The longest text a message may carry: the server reads 1,024 bytes at most.
constexpr size_t kLongestReport = 511;

// "\\.\pipe\ProgressBarPipe_$_Mailbox_$_" and the row.
std::u16string ProgressPipeName(int32_t gridIndex);

// The password line: UTF-16LE code units without byte-order mark and one line feed.
std::vector<uint8_t> EncodePasswordLine(std::u16string_view password);
// Reads the password line from descriptor `fd`: code units up to the first line feed or
// the end of the input, a carriage return right before the line feed dropped. Reading
// stops after kLongestPassword units (the rest of the line is not part of it); an odd
// last byte is dropped.
std::u16string ReadPasswordLine(int fd);
constexpr size_t kLongestPassword = 4096;

}  // namespace platform::ipc
