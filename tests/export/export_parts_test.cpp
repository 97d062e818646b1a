#include "engine/rows/export_parts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>

#include <sys/stat.h>
#include <unistd.h>

#include "engine/recovery_tool.h"
#include "platform/durable_file.h"
#include "platform/own_file.h"
#include "platform/text.h"
#include "support/fixtures.h"
#include "support/recording_events.h"

namespace fs = std::filesystem;
using testing_support::ReadFile;
using testing_support::ScratchFolder;
using testing_support::WriteFile;

namespace {

struct ExportDatabase {
  explicit ExportDatabase(const std::string& fixture, uint8_t format) : copy(folder.CopyFixture(fixture)) {
    app.m_pRecoveryTool = &tool;
    tool.m_nOpenRetryPauseMs = 0;
    std::u16string path = text::Utf8ToUtf16(copy.string());
    SelectDatabaseFile(app, path);
    read = tool.ReadServerVersion(path) && tool.OpenDatabaseFile() && tool.ReadDatabaseStructures();
    if (read) tool.ComputeColumnLayout();
    fs::create_directory(folder.Path() / "out");
    app.m_strExportFolder = text::Utf8ToUtf16((folder.Path() / "out").string() + "/");
    app.m_nSaveFormat = format;
  }
  StructTableInfo& Table(const std::u16string& displayName) {
    for (StructTableInfo& table : tool.m_pTables)
      if (table.m_strDisplayName == displayName) return table;
    throw std::runtime_error("no such table");
  }
  // What the save task does for one table.
  void Export(StructTableInfo& table) {
    CExportParts parts(tool, table);
    tool.m_pCurrentTable = &table;
    tool.m_pRowOutput = &parts;
    app.m_nRecordCount = 0;
    if (parts.OpenFirstPart()) {
      tool.RecoverTableRowsByIam2005(table, ROW_MODE_SAVE, 0);
      parts.CloseLastPart();
    }
    tool.m_pRowOutput = nullptr;
  }
  std::string Out(const std::string& name) { return ReadFile(folder.Path() / "out" / name); }

  ScratchFolder folder;
  fs::path copy;
  AppState app;
  RecordingEvents events;
  CSqlRecoveryTool tool{app, &events};
  bool read = false;
};

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0, end;
  while ((end = text.find("\r\n", start)) != std::string::npos) {
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

TEST(ExportParts, CsvOfARealTable) {
  ExportDatabase db("v655-pubs.mdf", SAVE_FORMAT_CSV);
  ASSERT_TRUE(db.read);
  db.Export(db.Table(u"dbo.authors"));
  EXPECT_EQ(db.app.m_nRecordCount, 23);
  std::string csv = db.Out("dbo.authors_0.csv");
  ASSERT_EQ(csv.substr(0, 3), "\xEF\xBB\xBF");
  std::vector<std::string> lines = Lines(csv.substr(3));
  ASSERT_EQ(lines.size(), 24u);
  EXPECT_EQ(lines[0], "\"au_id\",\"au_lname\",\"au_fname\",\"phone\",\"address\",\"city\",\"state\",\"zip\",\"contract\",");
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "\"172-32-1176\",\"White\",\"Johnson\",\"408 496-7223\",\"10932 Bigge Rd.\",\"Menlo Park\",\"CA\","
                      "\"94025\",\"TRUE\","),
            lines.end())
      << csv;
}

TEST(ExportParts, HtmlOfARealTableKeepsEveryCharacter) {
  ExportDatabase db("v655-pubs.mdf", SAVE_FORMAT_HTML);
  ASSERT_TRUE(db.read);
  db.Export(db.Table(u"dbo.publishers"));
  std::string html = db.Out("dbo.publishers_0.html");
  ASSERT_GE(html.size(), 2u);
  EXPECT_EQ(html.substr(0, 2), "\xFF\xFE");
  std::u16string text = text::FromUtf16Le(reinterpret_cast<const uint8_t*>(html.data()) + 2, html.size() - 2);
  EXPECT_EQ(text.find(u'\n'), std::u16string::npos);
  EXPECT_EQ(text.find(u'\r'), std::u16string::npos);
  EXPECT_EQ(text.rfind(u"</table></body></html>"), text.size() - 22);
  EXPECT_NE(text.find(u"<th>pub_id</th><th>pub_name</th>"), std::u16string::npos);
  // The script stores a code page 850 byte in a 1252 column: it comes out as Windows reads it.
  EXPECT_NE(text.find(u"<td>M\u0081nchen</td>"), std::u16string::npos) << text::Utf16ToUtf8(text);
}

// A table of two columns for the rules that need no database.
struct SyntheticTable {
  explicit SyntheticTable(const std::u16string& name, uint8_t format) : tool(app) {
    fs::create_directory(folder.Path() / "out");
    app.m_strExportFolder = text::Utf8ToUtf16((folder.Path() / "out").string() + "/");
    app.m_nSaveFormat = format;
    for (StructTableInfo* t : {&table, &other}) {
      t->m_strDisplayName = name;
      for (uint16_t id : {1, 2}) {
        StructColumnInfo& c = t->InsertColumn(id);
        c.m_nColumnId = id;
        c.m_strName = id == 1 ? u"a<b>" : u"b";
      }
    }
  }
  void Export(int rows, const std::vector<std::u16string>& values) {
    CExportParts parts(tool, table);
    ASSERT_EQ(parts.OpenFirstPart(), 1);
    for (int r = 0; r < rows; ++r) parts.WriteExportRow(values);
    EXPECT_EQ(parts.CloseLastPart(), 1);
  }
  std::vector<std::string> Files() {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder.Path() / "out")) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  ScratchFolder folder;
  AppState app;
  CSqlRecoveryTool tool;
  StructTableInfo table;
  StructTableInfo other;  // a second table of the same columns
};

TEST(ExportParts, PartsHoldFiveThousandRowsEach) {
  SyntheticTable csv(u"dbo.T", SAVE_FORMAT_CSV);
  csv.Export(12001, {u"x", u"y"});
  ASSERT_EQ(csv.Files(), (std::vector<std::string>{"dbo.T_0.csv", "dbo.T_1.csv", "dbo.T_2.csv"}));
  size_t expected[] = {5000, 5000, 2001};
  for (int part = 0; part < 3; ++part) {
    std::vector<std::string> lines = Lines(ReadFile(csv.folder.Path() / "out" / ("dbo.T_" + std::to_string(part) + ".csv")).substr(3));
    EXPECT_EQ(lines.size(), expected[part] + 1) << part;
    EXPECT_EQ(lines[0], "\"a<b>\",\"b\",");
  }
  SyntheticTable exact(u"dbo.T", SAVE_FORMAT_HTML);
  exact.Export(5000, {u"x", u"y"});
  EXPECT_EQ(exact.Files(), (std::vector<std::string>{"dbo.T_0.html"}));
  SyntheticTable empty(u"dbo.T", SAVE_FORMAT_CSV);
  empty.Export(0, {});
  EXPECT_EQ(ReadFile(empty.folder.Path() / "out" / "dbo.T_0.csv"), "\xEF\xBB\xBF" "\"a<b>\",\"b\",\r\n");
}

TEST(ExportParts, ValuesKeepQuotesAndMarkupShowsAsText) {
  SyntheticTable csv(u"dbo.T", SAVE_FORMAT_CSV);
  csv.Export(1, {u"say \"hi\"?", u""});
  EXPECT_EQ(Lines(ReadFile(csv.folder.Path() / "out" / "dbo.T_0.csv").substr(3))[1], "\"say \"\"hi\"\"?\",\"\",");
  SyntheticTable html(u"dbo.<T>", SAVE_FORMAT_HTML);
  html.Export(1, {u"<b>bold</b> & co", u"\u4e2d"});
  std::string bytes = ReadFile(html.folder.Path() / "out" / "dbo.<T>_0.html");
  std::u16string text = text::FromUtf16Le(reinterpret_cast<const uint8_t*>(bytes.data()) + 2, bytes.size() - 2);
  EXPECT_NE(text.find(u"<title>dbo.&lt;T&gt;</title>"), std::u16string::npos);
  EXPECT_NE(text.find(u"<th>a&lt;b&gt;</th>"), std::u16string::npos);
  EXPECT_NE(text.find(u"<tr><td>&lt;b&gt;bold&lt;/b&gt; &amp; co</td><td>\u4e2d</td></tr>"), std::u16string::npos);
}

// CSV fields are copied four characters a step while they are plain ASCII: a double quote
// or a character beyond ASCII at any place of a field of any length must still come out
// as it is, the quote doubled.
TEST(ExportParts, CsvFieldsKeepEveryCharacterWhereverItStands) {
  SyntheticTable csv(u"dbo.T", SAVE_FORMAT_CSV);
  StructColumnInfo column;
  column.m_nTypeId = sqltype::kNVarChar;
  RecordPlan plan;
  plan.columns.push_back({&column});
  CExportParts parts(csv.tool, csv.table);
  for (char16_t odd : {u'"', u'\u00e9', u'\u4e2d', u'\u0080'}) {
    for (size_t length = 0; length <= 13; ++length) {
      for (size_t at = 0; at <= length; ++at) {  // at the length: plain throughout
        std::u16string field(length, u'7');
        if (at < length) field[at] = odd;
        std::vector<ColumnValue> values(1);
        values[0].text = field;
        std::string row;
        parts.EncodeRow(plan, values, row);
        std::u16string quoted;
        for (char16_t c : field) quoted += c == u'"' ? std::u16string(u"\"\"") : std::u16string(1, c);
        EXPECT_EQ(row, "\"" + text::Utf16ToUtf8(quoted) + "\",\r\n") << length << " " << at;
      }
    }
  }
  // A number's text is copied without a look at its characters, at every length.
  column.m_nTypeId = sqltype::kMoney;
  std::u16string number;
  for (char16_t digit : std::u16string(u"-12345.678901234")) {
    number += digit;
    std::vector<ColumnValue> values(1);
    values[0].text = number;
    std::string row;
    parts.EncodeRow(plan, values, row);
    EXPECT_EQ(row, "\"" + text::Utf16ToUtf8(number) + "\",\r\n");
  }
}

TEST(ExportParts, ATableNameCannotLeadTheFileElsewhere) {
  SyntheticTable csv(u"../../escape/x", SAVE_FORMAT_CSV);
  csv.Export(1, {u"1", u"2"});
  EXPECT_EQ(csv.Files(), (std::vector<std::string>{".._.._escape_x_0.csv"}));
  EXPECT_FALSE(fs::exists(csv.folder.Path().parent_path() / "escape"));
}

// A column name is a field like a value: a comma, a quote or a line break in it must not
// move the header's columns.
TEST(ExportParts, CsvHeaderQuotesTheNamesAsValues) {
  SyntheticTable csv(u"dbo.T", SAVE_FORMAT_CSV);
  csv.table.m_pColumns.Head()->m_strName = u"a,\"b\"";
  csv.table.m_pColumns.Tail()->m_strName = u"line\r\nbreak";
  csv.Export(1, {u"1", u"2"});
  EXPECT_EQ(ReadFile(csv.folder.Path() / "out" / "dbo.T_0.csv"),
            "\xEF\xBB\xBF\"a,\"\"b\"\"\",\"line\r\nbreak\",\r\n\"1\",\"2\",\r\n");
}

// Names that come out as one file name, or as names a file system that ignores letter case
// takes as one: each table keeps its own files. Line breaks are written out as statements
// write them, so a name holding one and the name written so come out alike too.
TEST(ExportParts, EveryTableOfASaveGetsFilesOfItsOwn) {
  struct Case {
    const char16_t* first;
    const char16_t* second;
    const char* firstFile;
    const char* secondFile;
  } cases[] = {
      {u"ab/cde", u"ab_cde", "ab_cde_0.csv", "ab_cde (2)_0.csv"},
      // The schema "a.b" with the table "c", and the schema "a" with the table "b.c".
      {u"a.b.c", u"a.b.c", "a.b.c_0.csv", "a.b.c (2)_0.csv"},
      {u"dbo.T", u"dbo.t", "dbo.T_0.csv", "dbo.t (2)_0.csv"},
      {u"dbo.s]'--_*\r\n!! touch x", u"dbo.s]'--_*_x000D__x000A_!! touch x", "dbo.s]'--_*_x000D__x000A_!! touch x_0.csv",
       "dbo.s]'--_*_x000D__x000A_!! touch x (2)_0.csv"},
      {u"a\u0085b\u2028c\u2029d\re", u"a\nb", "a_x0085_b_x2028_c_x2029_d_x000D_e_0.csv", "a_x000A_b_0.csv"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.firstFile);
    SyntheticTable csv(c.first, SAVE_FORMAT_CSV);
    csv.other.m_strDisplayName = c.second;
    ExportFileNames names;
    for (const StructTableInfo* table : {&csv.table, &csv.other}) {
      CExportParts parts(csv.tool, *table, &names);
      ASSERT_EQ(parts.OpenFirstPart(), 1);
      parts.WriteExportRow({table->m_strDisplayName, u"x"});
      EXPECT_EQ(parts.CloseLastPart(), 1);
    }
    std::vector<std::string> expected = {c.firstFile, c.secondFile};
    std::sort(expected.begin(), expected.end());
    ASSERT_EQ(csv.Files(), expected);
    EXPECT_NE(ReadFile(csv.folder.Path() / "out" / c.firstFile).find(text::Utf16ToUtf8(c.first)), std::string::npos);
    EXPECT_NE(ReadFile(csv.folder.Path() / "out" / c.secondFile).find(text::Utf16ToUtf8(c.second)),
              std::string::npos);
  }
}

// A name longer than a file name may be is cut to the file system's limit, the part number
// and extension kept, never inside a character; two names alike in their first 240 bytes
// still get files of their own.
TEST(ExportParts, ALongNameIsCutToTheFileSystemsLimit) {
  struct Case {
    std::u16string name;
    std::u16string other;
  } cases[] = {{std::u16string(300, u'x'), std::u16string(300, u'x') + u"y"},
               {std::u16string(200, u'\u00e9'), std::u16string(200, u'\u00e9') + u"e"},
               {std::u16string(90, u'\u4e2d'), std::u16string(91, u'\u4e2d')}};
  for (const Case& c : cases) {
    SyntheticTable csv(c.name, SAVE_FORMAT_CSV);
    csv.other.m_strDisplayName = c.other;
    ExportFileNames names;
    for (const StructTableInfo* table : {&csv.table, &csv.other}) {
      CExportParts parts(csv.tool, *table, &names);
      ASSERT_EQ(parts.OpenFirstPart(), 1);
      parts.WriteExportRow({u"1", u"2"});
      EXPECT_EQ(parts.CloseLastPart(), 1);
    }
    std::vector<std::string> files = csv.Files();
    ASSERT_EQ(files.size(), 2u);
    for (const std::string& file : files) {
      EXPECT_LE(file.size(), 255u);
      EXPECT_EQ(file.substr(file.size() - 6), "_0.csv");
      // Whole characters only: the name reads back as UTF-8 without a replacement.
      EXPECT_EQ(text::Utf8ToUtf16(file).find(u'\uFFFD'), std::u16string::npos);
      EXPECT_EQ(text::Utf16ToUtf8(text::Utf8ToUtf16(file)), file);
      EXPECT_EQ(ReadFile(csv.folder.Path() / "out" / file).substr(3), "\"a<b>\",\"b\",\r\n\"1\",\"2\",\r\n");
    }
    EXPECT_EQ(files[0].substr(0, 20), text::Utf16ToUtf8(c.name).substr(0, 20));
  }
}

// Parts carry their own names only once the table is written whole: a save killed or
// stopped on the way leaves nothing that passes for a complete set.
TEST(ExportParts, PartsAreNamedOnlyWhenTheTableIsComplete) {
  for (uint8_t format : {SAVE_FORMAT_CSV, SAVE_FORMAT_HTML, SAVE_FORMAT_XLS}) {
    SCOPED_TRACE(int(format));
    std::string extension = format == SAVE_FORMAT_CSV ? ".csv" : format == SAVE_FORMAT_HTML ? ".html" : ".xls";
    SyntheticTable out(u"dbo.T", format);
    {
      CExportParts parts(out.tool, out.table);
      ASSERT_EQ(parts.OpenFirstPart(), 1);
      for (int r = 0; r < 12001; ++r) parts.WriteExportRow({u"x", u"y"});
      // Under way: the parts written so far and the open one, none under a part's name.
      for (const std::string& file : out.Files()) EXPECT_EQ(file.substr(file.size() - 5), ".part") << file;
      EXPECT_EQ(out.Files().size(), format == SAVE_FORMAT_XLS ? 2u : 3u);
      EXPECT_EQ(parts.CloseLastPart(), 1);
    }
    EXPECT_EQ(out.Files(), (std::vector<std::string>{"dbo.T_0" + extension, "dbo.T_1" + extension,
                                                     "dbo.T_2" + extension}));
    // Stopped inside a table: its parts go.
    SyntheticTable stopped(u"dbo.T", format);
    {
      CExportParts parts(stopped.tool, stopped.table);
      ASSERT_EQ(parts.OpenFirstPart(), 1);
      for (int r = 0; r < 7000; ++r) parts.WriteExportRow({u"x", u"y"});
      parts.DiscardParts();
    }
    EXPECT_TRUE(stopped.Files().empty());
  }
}

// A part reaches its name only once its bytes are on the disk: when the disk refuses them
// (full while the table is written, or at the last flush), nothing is renamed, the parts
// an earlier export left under those names keep their bytes, and no temporary part stays.
TEST(ExportParts, AFullDiskRenamesNothingAndKeepsTheEarlierParts) {
  for (uint8_t format : {SAVE_FORMAT_CSV, SAVE_FORMAT_HTML, SAVE_FORMAT_XLS}) {
    SCOPED_TRACE(static_cast<int>(format));
    SyntheticTable out(u"dbo.T", format);
    out.Export(3, {u"earlier", u"export"});
    ASSERT_EQ(out.Files().size(), 1u);
    const fs::path earlier = out.folder.Path() / "out" / out.Files()[0];
    const std::string bytes = ReadFile(earlier);
    for (unsigned long long limit : {0ull, 0ull + bytes.size() / 2, 0ull + bytes.size() + 100}) {
      SCOPED_TRACE(limit);
      int closed = -1;
      {
        testing_support::FileSizeLimit full(limit);
        CExportParts parts(out.tool, out.table);
        parts.OpenFirstPart();
        for (int r = 0; r < 200; ++r) parts.WriteExportRow({u"a longer value than the earlier one", u"x"});
        closed = parts.CloseLastPart();
      }
      EXPECT_EQ(closed, 0);
      EXPECT_EQ(out.Files(), std::vector<std::string>{earlier.filename().string()});
      EXPECT_EQ(ReadFile(earlier), bytes);
    }
  }
}

// The syncs of an export, seen and steered by a test: each part's check that its bytes
// were written notes the part and what the export folder holds at that moment, as do the
// file system's sync and the folder's. A part whose name ends as `failPart` says fails its
// check, and the file system's or the folder's sync fails when `failFileSystem` or
// `failFolder` is set. A rename of a part whose name ends as `failRename` says fails (EIO),
// after it was done when `renameDone`; a removal fails with `removeError` when that is set,
// for every file or only for parts whose number is even when `removeEvenOnly`.
struct SyncWatch {
  struct Sync {
    std::string what;  // the part's name, "file system" or "folder"
    std::vector<std::string> folderHeld;
  };
  static inline std::mutex lock;
  static inline fs::path folder;
  static inline std::string failPart;
  static inline bool failFileSystem = false;
  static inline bool failFolder = false;
  static inline std::string failRename;
  static inline bool renameDone = false;
  static inline int removeError = 0;
  static inline bool removeEvenOnly = false;
  static inline std::vector<Sync> syncs;

  explicit SyncWatch(const fs::path& exportFolder) : before(platform::SyncCallsInUse()) {
    folder = exportFolder;
    failPart.clear();
    failFileSystem = failFolder = false;
    failRename.clear();
    renameDone = false;
    removeError = 0;
    removeEvenOnly = false;
    syncs.clear();
    platform::SyncCallsInUse() = {Written, FileSystem, Folder, Rename, Remove};
  }
  ~SyncWatch() { platform::SyncCallsInUse() = before; }

  static int Note(const std::string& what, bool fail) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    std::lock_guard<std::mutex> guard(lock);
    syncs.push_back({what, names});
    if (!fail) return 0;
    errno = EIO;
    return -1;
  }
  static int Written(int fd) {
    std::string part = fs::read_symlink("/proc/self/fd/" + std::to_string(fd)).filename().string();
    bool fail = !failPart.empty() && part.size() >= failPart.size() &&
                part.compare(part.size() - failPart.size(), failPart.size(), failPart) == 0;
    return Note(part, fail);
  }
  static int FileSystem(int) { return Note("file system", failFileSystem); }
  static int Folder(int) { return Note("folder", failFolder); }
  static bool EndsAs(const std::string& path, const std::string& end) {
    return !end.empty() && path.size() >= end.size() && path.compare(path.size() - end.size(), end.size(), end) == 0;
  }
  static int Rename(const char* from, const char* to) {
    if (!EndsAs(from, failRename)) return std::rename(from, to);
    if (renameDone) std::rename(from, to);
    errno = EIO;
    return -1;
  }
  static int Remove(const char* path) {
    // The part's number: the digits after the last "_". A file that is not there is not
    // there, as for the system's own call.
    std::string name = fs::path(path).filename().string();
    int part = std::atoi(name.c_str() + name.rfind('_') + 1);
    struct stat status {};
    if (removeError == 0 || (removeEvenOnly && part % 2 != 0) || ::lstat(path, &status) != 0) return ::unlink(path);
    errno = removeError;
    return -1;
  }

  platform::SyncCalls before;
};

std::string Extension(uint8_t format) {
  return format == SAVE_FORMAT_CSV ? ".csv" : format == SAVE_FORMAT_HTML ? ".html" : ".xls";
}

// Every part of a table is on the disk before any part is named: each part's bytes are
// written (and checked) under its temporary name, then the file system is synced once,
// while no part carries its own name; the folder is synced once, after every part was
// named.
TEST(ExportParts, EveryPartIsSyncedBeforeAnyIsNamed) {
  for (uint8_t format : {SAVE_FORMAT_CSV, SAVE_FORMAT_HTML, SAVE_FORMAT_XLS}) {
    SCOPED_TRACE(static_cast<int>(format));
    const std::string ext = Extension(format);
    SyntheticTable out(u"dbo.T", format);
    SyncWatch watch(out.folder.Path() / "out");
    out.Export(12001, {u"x", u"y"});
    const std::vector<std::string> named{"dbo.T_0" + ext, "dbo.T_1" + ext, "dbo.T_2" + ext};
    ASSERT_EQ(out.Files(), named);
    const std::vector<std::string> temporary{named[0] + ".part", named[1] + ".part", named[2] + ".part"};
    std::vector<std::string> order;
    for (const SyncWatch::Sync& sync : SyncWatch::syncs) order.push_back(sync.what);
    EXPECT_EQ(order, (std::vector<std::string>{temporary[0], temporary[1], temporary[2], "file system", "folder"}));
    ASSERT_EQ(SyncWatch::syncs.size(), 5u);
    EXPECT_EQ(SyncWatch::syncs[3].folderHeld, temporary);
    EXPECT_EQ(SyncWatch::syncs[4].folderHeld, named);
  }
}

// A part whose bytes the disk refused fails its table, wherever the part stands, and so
// does a file system that cannot be synced: no part is named, none is left, the earlier
// parts under those names keep their bytes, and the log says which part or folder.
TEST(ExportParts, APartWhoseSyncFailsNamesNoPart) {
  for (uint8_t format : {SAVE_FORMAT_CSV, SAVE_FORMAT_HTML, SAVE_FORMAT_XLS}) {
    for (int failing : {0, 1, 2, -1}) {  // -1: the file system's sync
      SCOPED_TRACE(std::to_string(format) + " part " + std::to_string(failing));
      const std::string ext = Extension(format);
      SyntheticTable out(u"dbo.T", format);
      out.Export(1, {u"earlier", u"export"});
      const std::string earlier = ReadFile(out.folder.Path() / "out" / ("dbo.T_0" + ext));
      RecordingEvents events;
      out.tool.m_hWndNotify = &events;
      SyncWatch watch(out.folder.Path() / "out");
      if (failing >= 0)
        SyncWatch::failPart = "_" + std::to_string(failing) + ext + ".part";
      else
        SyncWatch::failFileSystem = true;
      int closed = -1;
      {
        CExportParts parts(out.tool, out.table);
        ASSERT_EQ(parts.OpenFirstPart(), 1);
        for (int r = 0; r < 12001; ++r) parts.WriteExportRow({u"x", u"y"});
        closed = parts.CloseLastPart();
        EXPECT_EQ(parts.Failure(), platform::ErrorText(EIO));
      }
      EXPECT_EQ(closed, 0);
      EXPECT_EQ(out.Files(), std::vector<std::string>{"dbo.T_0" + ext});
      EXPECT_EQ(ReadFile(out.folder.Path() / "out" / ("dbo.T_0" + ext)), earlier);
      EXPECT_NE(SyncWatch::syncs.back().what, "folder");
      const std::string folder = text::Utf16ToUtf8(out.app.m_strExportFolder);
      const std::string reason = " (" + text::Utf16ToUtf8(platform::ErrorText(EIO)) + ")";
      ASSERT_EQ(events.logLines.size(), 1u);
      EXPECT_EQ(text::Utf16ToUtf8(events.logLines[0]),
                failing >= 0 ? "Writing the export part failed: " + folder + "dbo.T_" + std::to_string(failing) + ext + reason
                             : "The export parts could not be synced to the disk: " + folder + reason);
    }
  }
}

// The folder's sync comes after the parts were synced and named: when it fails, the parts
// are complete all the same, so they stay and the table is saved; the log says it.
TEST(ExportParts, AFolderThatCannotBeSyncedKeepsTheCompleteParts) {
  for (uint8_t format : {SAVE_FORMAT_CSV, SAVE_FORMAT_HTML, SAVE_FORMAT_XLS}) {
    SCOPED_TRACE(static_cast<int>(format));
    const std::string ext = Extension(format);
    SyntheticTable out(u"dbo.T", format);
    RecordingEvents events;
    out.tool.m_hWndNotify = &events;
    SyncWatch watch(out.folder.Path() / "out");
    SyncWatch::failFolder = true;
    out.Export(5001, {u"x", u"y"});  // CloseLastPart returns 1
    EXPECT_EQ(out.Files(), (std::vector<std::string>{"dbo.T_0" + ext, "dbo.T_1" + ext}));
    EXPECT_EQ(SyncWatch::syncs.back().what, "folder");
    ASSERT_EQ(events.logLines.size(), 1u);
    EXPECT_EQ(text::Utf16ToUtf8(events.logLines[0]),
              "The export folder could not be synced to the disk: " + text::Utf16ToUtf8(out.app.m_strExportFolder) +
                  " (" + text::Utf16ToUtf8(platform::ErrorText(EIO)) + "); the parts of dbo.T are complete and stay.");
  }
}

// `pattern` with "{F}" as the export folder and "{e}" as the parts' extension.
std::string Filled(std::string pattern, const std::string& folder, const std::string& ext) {
  for (size_t at; (at = pattern.find("{F}")) != std::string::npos;) pattern.replace(at, 3, folder);
  for (size_t at; (at = pattern.find("{e}")) != std::string::npos;) pattern.replace(at, 3, ext);
  return pattern;
}

std::vector<std::string> Filled(const std::vector<const char*>& patterns, const std::string& folder,
                                const std::string& ext) {
  std::vector<std::string> filled;
  for (const char* pattern : patterns) filled.push_back(Filled(pattern, folder, ext));
  std::sort(filled.begin(), filled.end());
  return filled;
}

// Every point where a table of three parts can fail, in every format, and a stop: whether
// the table is saved, the log, and what the folder holds afterwards, when the clean-up can
// remove files and when it cannot (EACCES, as in a folder made read-only). A table not
// saved leaves nothing, neither temporary nor named, or, when removal fails, exactly what
// stays, each file under the name it has, and one log line says so.
TEST(ExportParts, EveryFailurePointLeavesAnExactFolder) {
  enum class Fault { kNone, kCreate, kWrite, kWritten, kFileSystem, kRename, kRenameDone, kFolder, kStop };
  struct Case {
    const char* what;
    Fault fault;
    int part;                           // the part that fails
    int closed;                         // what CloseLastPart returns; -1 stopped
    const char* failure;                // the first log line, or none
    std::vector<const char*> removed;   // the folder afterwards
    std::vector<const char*> stay;      // the same when no file can be removed
    const char* stayLine;
    std::vector<const char*> xlsStay;   // for XLS, when it differs
    const char* xlsStayLine = nullptr;
  };
  const Case cases[] = {
      {"no failure", Fault::kNone, 0, 1, nullptr, {"dbo.T_0{e}", "dbo.T_1{e}", "dbo.T_2{e}"},
       {"dbo.T_0{e}", "dbo.T_1{e}", "dbo.T_2{e}"}, nullptr, {}},
      // A directory stands where part 1 is to be created; it is not the table's, so it stays.
      {"part 1 cannot be created", Fault::kCreate, 1, 0,
       "The export part could not be created: {F}dbo.T_1{e} (Is a directory)", {"dbo.T_1{e}.part"},
       {"dbo.T_0{e}.part", "dbo.T_1{e}.part"},
       "1 temporary file of dbo.T stays in {F}: dbo.T_0{e}.part (it could not be removed: Permission denied).", {}},
      // Rows from the failing part on are long, and a file may hold 1 MB: that part's write fails.
      {"the disk is full in part 0", Fault::kWrite, 0, 0,
       "Writing the export part failed: {F}dbo.T_0{e} (File too large)", {}, {"dbo.T_0{e}.part"},
       "1 temporary file of dbo.T stays in {F}: dbo.T_0{e}.part (it could not be removed: Permission denied).", {}},
      {"the disk is full in part 1", Fault::kWrite, 1, 0,
       "Writing the export part failed: {F}dbo.T_1{e} (File too large)", {}, {"dbo.T_0{e}.part", "dbo.T_1{e}.part"},
       "2 temporary files of dbo.T stay in {F}: dbo.T_0{e}.part, dbo.T_1{e}.part (they could not be removed: "
       "Permission denied).", {}},
      {"part 0's bytes were lost", Fault::kWritten, 0, 0,
       "Writing the export part failed: {F}dbo.T_0{e} (Input/output error)", {},
       {"dbo.T_0{e}.part", "dbo.T_1{e}.part", "dbo.T_2{e}.part"},
       "3 temporary files of dbo.T stay in {F}: dbo.T_0{e}.part to dbo.T_2{e}.part (they could not be removed: "
       "Permission denied).", {}},
      {"part 2's bytes were lost", Fault::kWritten, 2, 0,
       "Writing the export part failed: {F}dbo.T_2{e} (Input/output error)", {},
       {"dbo.T_0{e}.part", "dbo.T_1{e}.part", "dbo.T_2{e}.part"},
       "3 temporary files of dbo.T stay in {F}: dbo.T_0{e}.part to dbo.T_2{e}.part (they could not be removed: "
       "Permission denied).", {}},
      {"the file system cannot be synced", Fault::kFileSystem, 0, 0,
       "The export parts could not be synced to the disk: {F} (Input/output error)", {},
       {"dbo.T_0{e}.part", "dbo.T_1{e}.part", "dbo.T_2{e}.part"},
       "3 temporary files of dbo.T stay in {F}: dbo.T_0{e}.part to dbo.T_2{e}.part (they could not be removed: "
       "Permission denied).", {}},
      {"the first rename fails", Fault::kRename, 0, 0,
       "The export part could not be named: {F}dbo.T_0{e} (Input/output error)", {},
       {"dbo.T_0{e}.part", "dbo.T_1{e}.part", "dbo.T_2{e}.part"},
       "3 temporary files of dbo.T stay in {F}: dbo.T_0{e}.part to dbo.T_2{e}.part (they could not be removed: "
       "Permission denied).", {}},
      // Parts named already go too: nothing of a table not saved passes for complete.
      {"a middle rename fails", Fault::kRename, 1, 0,
       "The export part could not be named: {F}dbo.T_1{e} (Input/output error)", {},
       {"dbo.T_0{e}", "dbo.T_1{e}.part", "dbo.T_2{e}.part"},
       "3 files of dbo.T stay in {F}, though the table was not saved: dbo.T_0{e}, dbo.T_1{e}.part, "
       "dbo.T_2{e}.part (they could not be removed: Permission denied).", {}},
      {"the last rename fails", Fault::kRename, 2, 0,
       "The export part could not be named: {F}dbo.T_2{e} (Input/output error)", {},
       {"dbo.T_0{e}", "dbo.T_1{e}", "dbo.T_2{e}.part"},
       "3 files of dbo.T stay in {F}, though the table was not saved: dbo.T_0{e}, dbo.T_1{e}, dbo.T_2{e}.part "
       "(they could not be removed: Permission denied).", {}},
      // The rename was done though it said it failed: the part is found under its new name.
      {"a rename fails after it was done", Fault::kRenameDone, 1, 0,
       "The export part could not be named: {F}dbo.T_1{e} (Input/output error)", {},
       {"dbo.T_0{e}", "dbo.T_1{e}", "dbo.T_2{e}.part"},
       "3 files of dbo.T stay in {F}, though the table was not saved: dbo.T_0{e}, dbo.T_1{e}, dbo.T_2{e}.part "
       "(they could not be removed: Permission denied).", {}},
      // The parts are complete and named before the folder's sync: the table is saved.
      {"the folder cannot be synced", Fault::kFolder, 0, 1,
       "The export folder could not be synced to the disk: {F} (Input/output error); the parts of dbo.T are "
       "complete and stay.", {"dbo.T_0{e}", "dbo.T_1{e}", "dbo.T_2{e}"}, {"dbo.T_0{e}", "dbo.T_1{e}", "dbo.T_2{e}"},
       nullptr, {}},
      // Stopped in part 2: the CSV and HTML parts 0 and 1 are closed and 2 open; an XLS part
      // is written only when it is full.
      {"a stop", Fault::kStop, 2, -1, nullptr, {}, {"dbo.T_0{e}.part", "dbo.T_1{e}.part", "dbo.T_2{e}.part"},
       "3 temporary files of dbo.T stay in {F}: dbo.T_0{e}.part to dbo.T_2{e}.part (they could not be removed: "
       "Permission denied).",
       {"dbo.T_0{e}.part", "dbo.T_1{e}.part"},
       "2 temporary files of dbo.T stay in {F}: dbo.T_0{e}.part, dbo.T_1{e}.part (they could not be removed: "
       "Permission denied)."},
  };
  for (const Case& c : cases) {
    for (uint8_t format : {SAVE_FORMAT_CSV, SAVE_FORMAT_HTML, SAVE_FORMAT_XLS}) {
      for (bool removable : {true, false}) {
        SCOPED_TRACE(std::string(c.what) + " " + Extension(format) + (removable ? "" : ", nothing can be removed"));
        const std::string ext = Extension(format);
        SyntheticTable out(u"dbo.T", format);
        const std::string folder = text::Utf16ToUtf8(out.app.m_strExportFolder);
        RecordingEvents events;
        out.tool.m_hWndNotify = &events;
        SyncWatch watch(out.folder.Path() / "out");
        const std::string failing = "_" + std::to_string(c.part) + ext + ".part";
        if (c.fault == Fault::kCreate) fs::create_directory(out.folder.Path() / "out" / ("dbo.T" + failing));
        if (c.fault == Fault::kWritten) SyncWatch::failPart = failing;
        if (c.fault == Fault::kFileSystem) SyncWatch::failFileSystem = true;
        if (c.fault == Fault::kFolder) SyncWatch::failFolder = true;
        if (c.fault == Fault::kRename || c.fault == Fault::kRenameDone) SyncWatch::failRename = failing;
        SyncWatch::renameDone = c.fault == Fault::kRenameDone;
        if (!removable) SyncWatch::removeError = EACCES;
        int closed = -1;
        size_t left = 0;
        {
          std::optional<testing_support::FileSizeLimit> full;
          if (c.fault == Fault::kWrite) full.emplace(1 << 20);
          CExportParts parts(out.tool, out.table);
          parts.OpenFirstPart();
          for (int r = 0; r < (c.fault == Fault::kStop ? 10001 : 12001); ++r) {
            // Each long value differs: an XLS part keeps one copy of equal texts.
            if (c.fault == Fault::kWrite && r >= c.part * EXPORT_ROWS_PER_PART)
              parts.WriteExportRow({std::u16string(400, u'v') + text::Format("%d", r), u"y"});
            else
              parts.WriteExportRow({u"x", u"y"});
          }
          if (c.fault == Fault::kStop)
            parts.DiscardParts();
          else
            closed = parts.CloseLastPart();
          left = parts.FilesLeft();
        }
        EXPECT_EQ(closed, c.closed);
        bool xls = format == SAVE_FORMAT_XLS && c.xlsStayLine;
        const std::vector<const char*>& stay = xls ? c.xlsStay : c.stay;
        std::vector<std::string> expected = Filled(removable ? c.removed : stay, folder, ext);
        EXPECT_EQ(out.Files(), expected);
        std::vector<std::string> log;
        for (const std::u16string& line : events.logLines) log.push_back(text::Utf16ToUtf8(line));
        std::vector<std::string> expectedLog;
        if (c.failure) expectedLog.push_back(Filled(c.failure, folder, ext));
        const char* stayLine = xls ? c.xlsStayLine : c.stayLine;
        if (!removable && stayLine) expectedLog.push_back(Filled(stayLine, folder, ext));
        EXPECT_EQ(log, expectedLog);
        EXPECT_EQ(left, !removable && stayLine ? (xls ? c.xlsStay : c.stay).size() - (c.fault == Fault::kCreate) : 0u);
        if (c.fault == Fault::kCreate) fs::remove(out.folder.Path() / "out" / ("dbo.T" + failing));
      }
    }
  }
}

// However many parts stay, the line stays readable: runs of parts are named by their first
// and last, and past ten runs the rest is counted with the names' pattern; every reason
// is given once.
TEST(ExportParts, HundredsOfPartsThatStayAreNamedInOneLine) {
  struct Case {
    int rows;
    bool evenOnly;
    int error;
    const char* line;
  } cases[] = {
      {1500001, false, EACCES,
       "301 temporary files of dbo.T stay in {F}: dbo.T_0.csv.part to dbo.T_300.csv.part (they could not be "
       "removed: Permission denied)."},
      {150001, true, EROFS,
       "16 temporary files of dbo.T stay in {F}: dbo.T_0.csv.part, dbo.T_2.csv.part, dbo.T_4.csv.part, "
       "dbo.T_6.csv.part, dbo.T_8.csv.part, dbo.T_10.csv.part, dbo.T_12.csv.part, dbo.T_14.csv.part, "
       "dbo.T_16.csv.part, dbo.T_18.csv.part, and 6 more named dbo.T_*.csv.part (they could not be removed: "
       "Read-only file system)."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rows);
    SyntheticTable out(u"dbo.T", SAVE_FORMAT_CSV);
    RecordingEvents events;
    out.tool.m_hWndNotify = &events;
    SyncWatch watch(out.folder.Path() / "out");
    SyncWatch::failRename = "_0.csv.part";
    SyncWatch::removeError = c.error;
    SyncWatch::removeEvenOnly = c.evenOnly;
    CExportParts parts(out.tool, out.table);
    ASSERT_EQ(parts.OpenFirstPart(), 1);
    for (int r = 0; r < c.rows; ++r) parts.WriteExportRow({u"x", u"y"});
    EXPECT_EQ(parts.CloseLastPart(), 0);
    ASSERT_EQ(events.logLines.size(), 2u);
    EXPECT_EQ(text::Utf16ToUtf8(events.logLines[1]), Filled(c.line, text::Utf16ToUtf8(out.app.m_strExportFolder), ""));
    EXPECT_EQ(out.Files().size(), parts.FilesLeft());
  }
}

// A folder made read-only while a table is exported (the program can no longer create or
// remove files there): the table is not saved, the parts written so far stay as
// temporaries, and the log names them and the folder. Root is not kept from writing by a
// folder's mode; EveryFailurePointLeavesAnExactFolder makes the removal fail instead.
TEST(ExportParts, AFolderMadeReadOnlyKeepsItsTemporariesAndSaysSo) {
  if (geteuid() == 0) GTEST_SKIP() << "runs as root, whom a read-only folder does not keep from writing in it";
  for (uint8_t format : {SAVE_FORMAT_CSV, SAVE_FORMAT_HTML, SAVE_FORMAT_XLS}) {
    const std::string ext = Extension(format);
    SCOPED_TRACE(ext);
    SyntheticTable out(u"dbo.T", format);
    const fs::path folder = out.folder.Path() / "out";
    RecordingEvents events;
    out.tool.m_hWndNotify = &events;
    int closed = -1;
    {
      CExportParts parts(out.tool, out.table);
      ASSERT_EQ(parts.OpenFirstPart(), 1);
      for (int r = 0; r < 7000; ++r) parts.WriteExportRow({u"x", u"y"});
      fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
      for (int r = 7000; r < 12001; ++r) parts.WriteExportRow({u"x", u"y"});
      closed = parts.CloseLastPart();
    }
    std::vector<std::string> files = out.Files();
    fs::permissions(folder, fs::perms::owner_all);
    EXPECT_EQ(closed, 0);
    // CSV and HTML parts 0 and 1 were created before; part 2 could not be. An XLS part is
    // created when it is full: part 0 before, part 1 not.
    const std::string path = folder.string() + "/";
    const std::string reason = " (" + text::Utf16ToUtf8(platform::ErrorText(EACCES)) + ")";
    const int refused = format == SAVE_FORMAT_XLS ? 1 : 2;
    std::vector<std::string> expectedLog = {"The export part could not be created: " + path + "dbo.T_" +
                                            std::to_string(refused) + ext + reason};
    if (format == SAVE_FORMAT_XLS) {
      EXPECT_EQ(files, std::vector<std::string>{"dbo.T_0.xls.part"});
      expectedLog.push_back("1 temporary file of dbo.T stays in " + path +
                            ": dbo.T_0.xls.part (it could not be removed: Permission denied).");
    } else {
      EXPECT_EQ(files, (std::vector<std::string>{"dbo.T_0" + ext + ".part", "dbo.T_1" + ext + ".part"}));
      expectedLog.push_back("2 temporary files of dbo.T stay in " + path + ": dbo.T_0" + ext + ".part, dbo.T_1" +
                            ext + ".part (they could not be removed: Permission denied).");
    }
    std::vector<std::string> log;
    for (const std::u16string& line : events.logLines) log.push_back(text::Utf16ToUtf8(line));
    EXPECT_EQ(log, expectedLog);
  }
}

// Part files are the user's documents: created as the umask says, like any other file.
TEST(ExportParts, PartFilesFollowTheUmask) {
  for (mode_t mask : {mode_t{022}, mode_t{077}, mode_t{002}}) {
    for (uint8_t format : {SAVE_FORMAT_CSV, SAVE_FORMAT_XLS}) {
      mode_t before = umask(mask);
      SyntheticTable out(u"dbo.T", format);
      out.Export(1, {u"1", u"2"});
      umask(before);
      ASSERT_EQ(out.Files().size(), 1u);
      fs::perms perms = fs::status(out.folder.Path() / "out" / out.Files()[0]).permissions();
      EXPECT_EQ(static_cast<mode_t>(perms) & 0777, 0666 & ~mask) << std::oct << mask;
    }
  }
}

// A link planted under a part's name in the export folder is not followed: what it points
// at stays as it was, and the table is not saved.
TEST(ExportParts, ALinkUnderAPartsNameIsNotFollowed) {
  for (const char* planted : {"dbo.T_0.csv.part", "dbo.T_0.xls.part"}) {
    SCOPED_TRACE(planted);
    SyntheticTable out(u"dbo.T", std::string(planted).find(".xls") != std::string::npos ? SAVE_FORMAT_XLS : SAVE_FORMAT_CSV);
    WriteFile(out.folder.Path() / "victim", "keep me");
    fs::create_symlink(out.folder.Path() / "victim", out.folder.Path() / "out" / planted);
    RecordingEvents events;
    out.tool.m_hWndNotify = &events;
    CExportParts parts(out.tool, out.table);
    parts.OpenFirstPart();
    parts.WriteExportRow({u"1", u"2"});
    EXPECT_EQ(parts.CloseLastPart(), 0);
    EXPECT_EQ(ReadFile(out.folder.Path() / "victim"), "keep me");
    EXPECT_NE(parts.Failure().find(u"symbolic link"), std::u16string::npos) << text::Utf16ToUtf8(parts.Failure());
  }
}

// An XLS sheet holds 256 columns and texts of 65,535 characters: what the format cannot
// hold is said once per table, with the columns.
TEST(ExportParts, WhatTheXlsFormatCannotHoldIsLogged) {
  SyntheticTable wide(u"dbo.W", SAVE_FORMAT_XLS);
  for (uint16_t id = 3; id <= 258; ++id) {
    StructColumnInfo& c = wide.table.InsertColumn(id);
    c.m_nColumnId = id;
    c.m_strName = text::Format("c%u", id);
  }
  RecordingEvents events;
  wide.tool.m_hWndNotify = &events;
  std::vector<std::u16string> row(258);  // empty cells cost nothing
  std::vector<std::u16string> longRow = row;
  longRow[1] = std::u16string(70000, u'L');
  CExportParts parts(wide.tool, wide.table);
  ASSERT_EQ(parts.OpenFirstPart(), 1);
  // Two parts, a long text in each: each limit is said once.
  for (int r = 0; r < 5002; ++r) parts.WriteExportRow(r == 0 || r == 5001 ? longRow : row);
  EXPECT_EQ(parts.CloseLastPart(), 1);
  ASSERT_EQ(events.logLines.size(), 2u) << text::Utf16ToUtf8(events.logLines.back());
  EXPECT_EQ(events.logLines[0], u"The XLS parts of dbo.W hold 256 columns; these columns are left out: c257, c258");
  EXPECT_EQ(events.logLines[1],
            u"The XLS parts of dbo.W cut the texts of the column b longer than 65,535 characters.");
}

TEST(ExportParts, APartThatCannotBeCreatedIsLogged) {
  SyntheticTable csv(u"dbo.T", SAVE_FORMAT_CSV);
  csv.app.m_strExportFolder += u"missing/";
  RecordingEvents events;
  csv.tool.m_hWndNotify = &events;
  CExportParts parts(csv.tool, csv.table);
  EXPECT_EQ(parts.OpenFirstPart(), 0);
  parts.WriteExportRow({u"1", u"2"});  // counted, nothing written, no crash
  ASSERT_EQ(events.logLines.size(), 1u);
  EXPECT_NE(events.logLines[0].find(u"dbo.T_0.csv"), std::u16string::npos);
}

// The BIFF records of the "Workbook" stream of a compound file written by the exporter:
// the stream starts at sector 0, right after the 512-byte header.
std::map<uint16_t, int> RecordCounts(const std::string& file, std::vector<std::u16string>* strings = nullptr) {
  std::map<uint16_t, int> counts;
  size_t at = 512;
  for (;;) {
    uint16_t type = static_cast<uint8_t>(file[at]) | static_cast<uint8_t>(file[at + 1]) << 8;
    uint16_t length = static_cast<uint8_t>(file[at + 2]) | static_cast<uint8_t>(file[at + 3]) << 8;
    ++counts[type];
    at += 4 + length;
    if (type == 0x000A && counts[0x000A] == 2) break;
  }
  return counts;
}

TEST(ExportParts, XlsPartsAreCompoundFilesWithOneCellPerValue) {
  SyntheticTable xls(u"dbo.T", SAVE_FORMAT_XLS);
  xls.Export(5001, {u"42", u""});
  ASSERT_EQ(xls.Files(), (std::vector<std::string>{"dbo.T_0.xls", "dbo.T_1.xls"}));
  std::string first = ReadFile(xls.folder.Path() / "out" / "dbo.T_0.xls");
  EXPECT_EQ(first.substr(0, 8), "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1");
  EXPECT_EQ(first.size() % 512, 0u);
  std::map<uint16_t, int> counts = RecordCounts(first);
  EXPECT_EQ(counts[0x00FD], 2 + 5000);  // two header cells, one cell per non-empty value
  EXPECT_EQ(counts[0x007D], 2);         // a width for each column
  EXPECT_EQ(RecordCounts(ReadFile(xls.folder.Path() / "out" / "dbo.T_1.xls"))[0x00FD], 2 + 1);

  SyntheticTable wide(u"dbo.W", SAVE_FORMAT_XLS);
  for (uint16_t id = 3; id <= 300; ++id) {
    StructColumnInfo& c = wide.table.InsertColumn(id);
    c.m_nColumnId = id;
    c.m_strName = u"c";
  }
  wide.Export(0, {});
  EXPECT_EQ(RecordCounts(ReadFile(wide.folder.Path() / "out" / "dbo.W_0.xls"))[0x00FD], 256);
}

// The texts a type exports in place of its value, in each of the three formats.
TEST(ExportParts, PubsExportsTheTypesTextsInEveryFormat) {
  auto contains = [](const std::string& file, const std::u16string& wanted) {
    std::string utf16, utf8 = text::Utf16ToUtf8(wanted);
    for (char16_t c : wanted) utf16 += {static_cast<char>(c & 0xFF), static_cast<char>(c >> 8)};
    return file.find(utf8) != std::string::npos || file.find(utf16) != std::string::npos;
  };
  struct Case {
    uint8_t format;
    const char* extension;
    const char16_t* image;
  } cases[] = {{SAVE_FORMAT_CSV, ".csv", u"\"Image\""},
               {SAVE_FORMAT_HTML, ".html", u"<td>Image</td>"},
               {SAVE_FORMAT_XLS, ".xls", u"<Image>"}};
  for (const Case& c : cases) {
    ExportDatabase db("v655-pubs.mdf", c.format);
    ASSERT_TRUE(db.read);
    db.Export(db.Table(u"dbo.pub_info"));
    db.Export(db.Table(u"dbo.authors"));
    std::string info = db.Out(std::string("dbo.pub_info_0") + c.extension);
    std::string authors = db.Out(std::string("dbo.authors_0") + c.extension);
    EXPECT_TRUE(contains(info, c.image)) << c.extension;
    // authors.contract is a bit: 19 authors hold a contract, 4 do not.
    EXPECT_TRUE(contains(authors, u"TRUE")) << c.extension;
    EXPECT_TRUE(contains(authors, u"FALSE")) << c.extension;
  }
}

TEST(ExportParts, BinaryTimestampAndAbsentValuesExportTheirTexts) {
  auto column = [](uint8_t type, bool notNull = false) {
    StructColumnInfo c;
    c.m_nTypeId = type;
    c.m_byStatus = notNull ? 1 : 0;
    return c;
  };
  ColumnValue present;
  present.bytes = {1, 2};
  present.text = u"1";
  ColumnValue absent;
  absent.kind = ValueKind::kAbsent;
  ColumnValue empty;
  empty.kind = ValueKind::kEmpty;
  struct Case {
    StructColumnInfo column;
    const ColumnValue& value;
    uint8_t format;
    const char* text;
  } cases[] = {
      {column(sqltype::kBit), present, SAVE_FORMAT_CSV, "TRUE"},
      {column(sqltype::kImage), present, SAVE_FORMAT_HTML, "Image"},
      {column(sqltype::kImage), present, SAVE_FORMAT_XLS, "<Image>"},
      {column(sqltype::kVarBinary), present, SAVE_FORMAT_CSV, "VarBinaryData"},
      {column(sqltype::kBinary), present, SAVE_FORMAT_CSV, "BinaryData"},
      {column(sqltype::kTimestamp), present, SAVE_FORMAT_XLS, "TimeStamp"},
      {column(sqltype::kInt, true), absent, SAVE_FORMAT_CSV, "0"},
      {column(sqltype::kInt), absent, SAVE_FORMAT_CSV, "NULL"},
      {column(sqltype::kBit, true), absent, SAVE_FORMAT_CSV, "NULL"},
      {column(sqltype::kBigInt, true), absent, SAVE_FORMAT_CSV, ""},
      {column(sqltype::kTimestamp, true), absent, SAVE_FORMAT_CSV, "0"},
      {column(sqltype::kVarBinary, true), absent, SAVE_FORMAT_CSV, "VarBinaryData"},
      {column(sqltype::kBinary, true), absent, SAVE_FORMAT_CSV, ""},
      {column(sqltype::kUniqueIdentifier, true), absent, SAVE_FORMAT_CSV, "00000000-0000-0000-0000-000000000000"},
      {column(sqltype::kDecimal, true), absent, SAVE_FORMAT_CSV, "0"},
      // A nullable column added after the record is NULL whatever its type.
      {column(sqltype::kVarBinary), absent, SAVE_FORMAT_CSV, "NULL"},
      {column(sqltype::kBinary), absent, SAVE_FORMAT_CSV, "NULL"},
      {column(sqltype::kUniqueIdentifier), absent, SAVE_FORMAT_CSV, "NULL"},
      {column(sqltype::kVarChar), absent, SAVE_FORMAT_HTML, "NULL"},
      {column(sqltype::kDecimal), absent, SAVE_FORMAT_XLS, "NULL"},
      // A variable-length value the record leaves out exports empty.
      {column(sqltype::kVarChar), empty, SAVE_FORMAT_CSV, ""},
      {column(sqltype::kVarBinary), empty, SAVE_FORMAT_CSV, ""},
      {column(sqltype::kImage), empty, SAVE_FORMAT_XLS, ""},
      {column(sqltype::kUdt), empty, SAVE_FORMAT_HTML, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(text::Utf16ToUtf8(ExportText(c.column, c.value, c.format)), c.text)
        << int(c.column.m_nTypeId) << " " << int(c.format);
}

}  // namespace
