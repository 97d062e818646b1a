#include "platform/ipc/worker_protocol.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/text.h"

using namespace platform::ipc;

TEST(WorkerReport, FourDecimalFieldsJoinedByStars) {
  EXPECT_EQ(FormatWorkerReport(REPORT_PROGRESS, 12, 0, PHASE_CREATE_TABLE), u"4*12*0*1");
  EXPECT_EQ(FormatWorkerReport(REPORT_COMPLETED, 0, 0, 100), u"1*0*0*100");
  // More rows than a 32-bit count holds are written whole.
  EXPECT_EQ(FormatWorkerReport(REPORT_ABORTED, 3, 5000000000ull, 35), u"2*3*5000000000*35");

  WorkerReportFields f;
  ASSERT_TRUE(ParseWorkerReport(u"2*3*18446744073709551615*35", f));
  EXPECT_EQ(f.code, 2);
  EXPECT_EQ(f.gridIndex, 3);
  EXPECT_EQ(f.records, UINT64_MAX);
  EXPECT_EQ(f.percent, 35);
  for (const char16_t* bad : {u"", u"4*1*2", u"4*1*2*3*x", u"4*1*2*3*", u"4**2*3", u"4*1*-2*3", u"4*1*2*x", u"4 *1*2*3",
                              u"4*1*18446744073709551616*3", u"2147483648*1*2*3"})
    EXPECT_FALSE(ParseWorkerReport(bad, f)) << text::Utf16ToUtf8(bad);
}

TEST(WorkerReport, FinalReportsCarryTheRefusedRowsAndTheReasonOfAFailure) {
  EXPECT_EQ(FormatFinalReport(REPORT_COMPLETED, 2, 23, 100, 1, u""), u"1*2*23*100*1");
  std::u16string failed = FormatFinalReport(REPORT_FAILED, 2, 0, 1, 0, u"CREATE TABLE refused: a*b");
  EXPECT_EQ(failed, u"3*2*0*1*0*CREATE TABLE refused: a*b");
  WorkerReportFields f;
  ASSERT_TRUE(ParseWorkerReport(failed, f));
  EXPECT_EQ(f.code, REPORT_FAILED);
  EXPECT_EQ(f.refused, 0u);
  EXPECT_EQ(f.detail, u"CREATE TABLE refused: a*b");
  // A long reason is cut so that the report still fits one message.
  std::u16string longReport = FormatFinalReport(REPORT_FAILED, 2, 0, 1, 0, std::u16string(2000, u'x'));
  EXPECT_EQ(longReport.size(), kLongestReport);
  ASSERT_TRUE(ParseWorkerReport(longReport, f));
}

// A table saved without what the reading lost: the kinds of the losses are a field of their
// own, so that the desktop never reads them out of the reason's words.
TEST(WorkerReport, ALostTableCarriesTheKindsOfItsLossesBeforeTheReason) {
  std::u16string lost =
      FormatFinalReport(REPORT_LOST, 1, 40, 100, 0, FormatLostDetail({37, 39}, u"the database file is cut short (a*b)"));
  EXPECT_EQ(lost, u"5*1*40*100*0*37,39*the database file is cut short (a*b)");
  WorkerReportFields f;
  ASSERT_TRUE(ParseWorkerReport(lost, f));
  EXPECT_EQ(f.code, REPORT_LOST);
  std::vector<int> kinds;
  std::u16string reason;
  ASSERT_TRUE(ParseLostDetail(f.detail, kinds, reason));
  EXPECT_EQ(kinds, (std::vector<int>{37, 39}));
  EXPECT_EQ(reason, u"the database file is cut short (a*b)");
  // No kind, a kind that is no number or too large, no star: not a lost table's detail.
  for (const char16_t* bad : {u"*reason", u"x*reason", u"37,*reason", u"256*reason", u"37 reason", u""}) {
    SCOPED_TRACE(text::Utf16ToUtf8(bad));
    EXPECT_FALSE(ParseLostDetail(bad, kinds, reason));
  }
}

TEST(WorkerReport, AMessageIsTheTextAndOneZeroByte) {
  std::u16string report = u"4*5*1234*50";  // eleven characters
  std::vector<uint8_t> message = EncodePipeMessage(report);
  EXPECT_EQ(message.size(), 23u);
  EXPECT_EQ(message[0], '4');
  EXPECT_EQ(message[1], 0);
  EXPECT_EQ(message.back(), 0);
  EXPECT_EQ(DecodePipeMessage(message), report);
  // The reader takes the text up to the first zero character.
  message = EncodePipeMessage(u"1*2*3*4");
  message.insert(message.end(), {0, '9', 0});
  EXPECT_EQ(DecodePipeMessage(message), u"1*2*3*4");
  EXPECT_EQ(DecodePipeMessage({}), u"");
}

TEST(WorkerReport, PipeNameOfARow) {
  EXPECT_EQ(ProgressPipeName(12), u"\\\\.\\pipe\\ProgressBarPipe_$_Mailbox_$_12");
  EXPECT_EQ(ProgressPipeName(0), u"\\\\.\\pipe\\ProgressBarPipe_$_Mailbox_$_0");
}

namespace {

std::u16string ReadLineFrom(const std::vector<uint8_t>& bytes, bool closeWriter = true) {
  int fds[2];
  EXPECT_EQ(pipe(fds), 0);
  EXPECT_EQ(write(fds[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  if (closeWriter) close(fds[1]);
  std::u16string line = ReadPasswordLine(fds[0]);
  close(fds[0]);
  if (!closeWriter) close(fds[1]);
  return line;
}

std::vector<uint8_t> Utf16Le(std::u16string_view s) {
  std::vector<uint8_t> bytes = EncodePipeMessage(s);
  bytes.pop_back();
  return bytes;
}

}  // namespace

TEST(PasswordLine, OneUtf16LineFromStandardInput) {
  EXPECT_EQ(EncodePasswordLine(u"ab"), (std::vector<uint8_t>{'a', 0, 'b', 0, '\n', 0}));
  EXPECT_EQ(ReadLineFrom(EncodePasswordLine(u"p;w\"d}=^&€")), u"p;w\"d}=^&€");
  EXPECT_EQ(ReadLineFrom(EncodePasswordLine(u"")), u"");
  // A carriage return before the line feed is dropped; one elsewhere stays.
  EXPECT_EQ(ReadLineFrom(Utf16Le(u"a\rb\r\n")), u"a\rb");
  // The end of the input ends the line; an odd last byte is not a character.
  EXPECT_EQ(ReadLineFrom(Utf16Le(u"noline")), u"noline");
  std::vector<uint8_t> odd = Utf16Le(u"xy");
  odd.push_back('z');
  EXPECT_EQ(ReadLineFrom(odd), u"xy");
  EXPECT_EQ(ReadLineFrom({}), u"");
  // Only the first line counts, and the reader does not wait for more input after it.
  EXPECT_EQ(ReadLineFrom(Utf16Le(u"first\nsecond\n"), false), u"first");
  // A line without end is cut at the longest password.
  std::u16string endless(kLongestPassword + 10, u'x');
  EXPECT_EQ(ReadLineFrom(Utf16Le(endless)).size(), kLongestPassword);
}
