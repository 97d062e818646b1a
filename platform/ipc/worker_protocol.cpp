/*
 * Turns worker reports and the worker's standard input into text and UTF-16LE bytes, and back
 * again. A report is joined from decimal fields with stars, framed as a pipe message, then decoded
 * and split by a parser that refuses malformed numbers and leaves the caller's outputs untouched
 * on failure. A loss detail has its own small format and travels as the last field of a final
 * report. The worker's input is two lines on one descriptor, settings first and password second,
 * so they must be read in that order. No function keeps state between calls.
 */
#include "platform/ipc/worker_protocol.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/ipc/message_pipe.h"
#include "platform/ipc/private_folder.h"
#include "platform/text.h"

namespace platform::ipc {

namespace {

// Decimal digits with an optional leading "-" when `sign` allows it; the value must fit.
bool ReadField(std::u16string_view text, bool sign, uint64_t limit, bool& negative, uint64_t& value) {
  negative = false;
  value = 0;
  if (sign && !text.empty() && text.front() == u'-') {
    negative = true;
    text.remove_prefix(1);
  }
  // Tested after the sign is removed, so a lone "-" is refused as well as an empty field.
  if (text.empty()) return false;
  for (char16_t c : text) {
    if (c < u'0' || c > u'9') return false;
    unsigned digit = c - u'0';
    // Tests before multiplying, so the value cannot wrap even when the limit is UINT64_MAX. With
    // limit 255 and value 25, digit 5 passes (250 / 10 = 25) and digit 6 is refused (249 / 10 =
    // 24).
    if (value > (limit - digit) / 10) return false;
    value = value * 10 + digit;
  }
  return true;
}

bool ReadInt32(std::u16string_view text, int32_t& out) {
  bool negative;
  uint64_t value;
  // The limit is the magnitude of the lowest int32_t, one more than the highest, so a positive
  // 2147483648 still has to be refused below.
  if (!ReadField(text, true, 2147483648ull, negative, value)) return false;
  if (!negative && value > 2147483647ull) return false;
  // Negated in 64 bits, because 2147483648 has no positive int32_t form.
  out = negative ? static_cast<int32_t>(-static_cast<int64_t>(value)) : static_cast<int32_t>(value);
  return true;
}

}  // namespace

std::u16string FormatWorkerReport(int32_t code, int32_t gridIndex, uint64_t records, int32_t percent) {
  return text::Format("%d*%d*%llu*%d", code, gridIndex, static_cast<unsigned long long>(records), percent);
}

std::u16string FormatFinalReport(int32_t code, int32_t gridIndex, uint64_t records, int32_t percent,
                                 uint64_t refused, std::u16string_view reason) {
  // The refused count is written even when it is 0, which keeps the reason in the sixth field.
  std::u16string report = FormatWorkerReport(code, gridIndex, records, percent) +
                          text::Format("*%llu", static_cast<unsigned long long>(refused));
  if (!reason.empty()) {
    report += u"*";
    // The numbers are never cut, only the reason: "3*7*0*0*0*" takes 10 units and leaves 501 of
    // the 511.
    size_t room = report.size() < kLongestReport ? kLongestReport - report.size() : 0;
    report += reason.substr(0, room);
  }
  return report;
}

std::u16string FormatLostDetail(const std::vector<int>& kinds, std::u16string_view reason) {
  std::u16string detail;
  for (int kind : kinds) detail += (detail.empty() ? u"" : u",") + text::Format("%d", kind);
  return detail + u"*" + std::u16string(reason);
}

bool ParseLostDetail(std::u16string_view detail, std::vector<int>& kinds, std::u16string& reason) {
  size_t star = detail.find(u'*');
  if (star == std::u16string_view::npos || star == 0) return false;
  std::vector<int> read;
  std::u16string_view list = detail.substr(0, star);
  while (true) {
    size_t comma = list.find(u',');
    bool negative;
    uint64_t value;
    // An empty item fails here, so "3,,7" and "3," are refused. On the last item `comma` is npos
    // and substr takes all that remains.
    if (!ReadField(list.substr(0, comma), false, 255, negative, value)) return false;
    read.push_back(static_cast<int>(value));
    if (comma == std::u16string_view::npos) break;
    list.remove_prefix(comma + 1);
  }
  kinds = std::move(read);
  reason = std::u16string(detail.substr(star + 1));
  return true;
}

bool ParseWorkerReport(std::u16string_view text, WorkerReportFields& fields) {
  std::u16string_view parts[6];
  int count = 0;
  // Splits at the first five stars at most. "3*7*120*2*0*a*b" gives five fields and leaves "a*b"
  // whole as the sixth.
  for (; count < 5; ++count) {
    size_t star = text.find(u'*');
    if (star == std::u16string_view::npos) break;
    parts[count] = text.substr(0, star);
    text.remove_prefix(star + 1);
  }
  // `count` is the number of stars found, and four fields need three of them.
  if (count < 3) return false;
  parts[count++] = text;  // the last field; a reason keeps its own stars
  WorkerReportFields read;
  bool negative;
  if (!ReadInt32(parts[0], read.code) || !ReadInt32(parts[1], read.gridIndex) ||
      !ReadField(parts[2], false, UINT64_MAX, negative, read.records) || !ReadInt32(parts[3], read.percent))
    return false;
  if (count >= 5 && !ReadField(parts[4], false, UINT64_MAX, negative, read.refused)) return false;
  if (count == 6) read.detail = std::u16string(parts[5]);
  fields = read;
  return true;
}

std::vector<uint8_t> EncodePipeMessage(std::u16string_view text) {
  std::vector<uint8_t> bytes;
  bytes.reserve(2 * text.size() + 1);
  for (char16_t c : text) {
    bytes.push_back(static_cast<uint8_t>(c & 0xFF));
    bytes.push_back(static_cast<uint8_t>(c >> 8));
  }
  // One zero byte only: the reader's buffer is zeroed, so the text ends there all the same.
  bytes.push_back(0);
  return bytes;
}

std::u16string DecodePipeMessage(const std::vector<uint8_t>& message) {
  return text::FromUtf16LeUntilZero(message.data(), message.size());
}

std::u16string ProgressPipeName(int32_t gridIndex) {
  return text::Format("%s_$_Mailbox_$_%d", "\\\\.\\pipe\\ProgressBarPipe", gridIndex);
}

std::vector<uint8_t> EncodePasswordLine(std::u16string_view password) {
  std::vector<uint8_t> bytes = EncodePipeMessage(password);
  // The closing zero byte becomes the low byte of a line feed and the next push adds its high
  // byte: "ab" ends up as 61 00 62 00 0A 00.
  bytes.back() = 0x0A;
  bytes.push_back(0);
  return bytes;
}

namespace {

// One line of UTF-16LE code units, read two bytes at a time so that nothing after its line
// feed is taken from the descriptor. Units past `limit` are read and dropped when
// `wholeLine`, else reading stops there.
std::u16string ReadLine(int fd, size_t limit, bool wholeLine) {
  std::u16string line;
  uint8_t pair[2];
  size_t have = 0;
  // Without `wholeLine` a full line ends the loop before another read, so the units after it stay
  // in the descriptor.
  while (wholeLine || line.size() < limit) {
    ssize_t n = read(fd, pair + have, 2 - have);
    if (n < 0 && errno == EINTR) continue;
    // End of input and a read error both end the line with what was gathered; half a unit in
    // `pair` is dropped.
    if (n <= 0) break;
    have += static_cast<size_t>(n);
    // A pipe may deliver a single byte, so the next read fills the other half of the pair.
    if (have < 2) continue;
    have = 0;
    char16_t unit = static_cast<char16_t>(pair[0] | (pair[1] << 8));
    if (unit == u'\n') {
      if (!line.empty() && line.back() == u'\r') line.pop_back();
      return line;
    }
    if (line.size() < limit) line.push_back(unit);
  }
  return line;
}

}  // namespace

std::u16string ReadPasswordLine(int fd) { return ReadLine(fd, kLongestPassword, false); }

std::u16string ReadSettingsLine(int fd) { return ReadLine(fd, kLongestSettings, true); }

std::vector<uint8_t> EncodeWorkerInput(std::u16string_view document, std::u16string_view password) {
  std::vector<uint8_t> bytes = EncodePasswordLine(document);
  std::vector<uint8_t> secret = EncodePasswordLine(password);
  bytes.insert(bytes.end(), secret.begin(), secret.end());
  std::fill(secret.begin(), secret.end(), 0);
  return bytes;
}

std::string ReportSocketPath(const std::string& reportFolder, int32_t gridIndex) {
  if (reportFolder.empty()) return PipeSocketPath(ProgressPipeName(gridIndex));
  // An empty path tells the caller that no socket may be used in this folder.
  if (!IsPrivateFolder(reportFolder)) return {};
  // A short name: a socket's whole path must fit in its address.
  return SocketPathIn(reportFolder, text::Format("row-%d", gridIndex));
}

}  // namespace platform::ipc
