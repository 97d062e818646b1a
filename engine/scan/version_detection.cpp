// Version detection: the boot page's version numbers, the page-layout survey, and the
// routing to the catalogue reader of the layout (or to the user's choice).
#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "engine/recovery_tool.h"
#include "engine/scan/boot_page.h"
#include "engine/scan/catalogue_losses.h"
#include "engine/scan/data_file_check.h"
#include "engine/scan/version_routing.h"

namespace {

constexpr int64_t kPagesPerProgressStep = 1000;
constexpr size_t kSurveyChunkBytes = 1 << 20;
constexpr int64_t kSurveyEnoughPages = 1000;
constexpr size_t kSlotZeroOffset = kPageSize - 2;

uint16_t RawU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

}  // namespace

int CSqlRecoveryTool::ReadServerVersion(const std::u16string& path) {
  // A path that is no data file (or a pipe, which an open would wait on) is refused before
  // any byte of it is taken for a version.
  DataFileCheck check = CheckDataFile(path);
  if (check.kind == DataFileKind::kNotRegularFile || check.kind == DataFileKind::kNotDataFile ||
      check.kind == DataFileKind::kCutShort || check.kind == DataFileKind::kDamagedBootPage ||
      check.kind == DataFileKind::kSecondaryFile) {
    m_app.m_dataFileCheck = check;
    return 0;
  }
  platform::ReadOnlyFile file;
  for (int attempt = 0; attempt < 6 && !file.IsOpen(); ++attempt) {
    if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(m_nOpenRetryPauseMs));
    file.Open(path);
  }
  if (!file.IsOpen()) {
    m_app.m_dataFileCheck = CheckDataFile(path);
    return 0;
  }
  // A lost boot page gives no numbers: its fields read as 0, which name no server version
  // and no collation, as for any value that cannot be read.
  BootPageInfo boot;
  if (!ReadBootPage(file, boot) && check.kind != DataFileKind::kBootPageLost) {
    m_app.m_dataFileCheck = CheckDataFile(path);
    return 0;
  }
  m_app.m_dataFileCheck = check;

  m_app.m_strCollationName = CollationNameFromId(boot.collationId);
  m_app.m_strServerVersion = ServerVersionText(boot.currentVersion);
  if (boot.currentVersion == 515 || boot.currentVersion == 539) {
    m_app.m_bServerVersion2000 = 1;
    if (boot.currentVersion == 515) m_app.m_bVersion70 = 1;
  } else if (m_app.m_strServerVersion != u"None") {
    m_app.m_bServerVersion2000 = 0;
  }
  return 1;
}

// Slot 0 of a data page holds 96, the end of the page header. Torn-page protection, the
// 2000 layout's habit, overwrites the low bits of the last byte of every sector, which is
// the high byte of slot 0: there it reads 352 or 608. The bytes are therefore taken as
// they are on disk, without putting the torn bits back.
void CSqlRecoveryTool::SurveySlotZeroOffsets() {
  int64_t newStyle = 0;
  int64_t oldStyle = 0;
  platform::ReadOnlyFile file;
  if (file.Open(m_app.m_strDatabasePath)) {
    int64_t pages = file.Size() / static_cast<int64_t>(kPageSize);
    ProgressStart(pages / kPagesPerProgressStep);
    m_app.m_nRecordCount = 0;
    size_t chunkPages = std::max<size_t>(1, std::min(m_nScanChunkBytes, kSurveyChunkBytes) / kPageSize);
    std::vector<uint8_t> buffer(chunkPages * kPageSize);
    bool enough = false;
    for (int64_t first = 0; first < pages && !enough; first += static_cast<int64_t>(chunkPages)) {
      int64_t count = std::min<int64_t>(static_cast<int64_t>(chunkPages), pages - first);
      size_t got = file.ReadAt(first * static_cast<int64_t>(kPageSize), buffer.data(),
                               static_cast<size_t>(count) * kPageSize);
      for (int64_t i = 0; i < count; ++i) {
        const uint8_t* page = buffer.data() + i * kPageSize;
        // A page the read did not reach reads as zeros: no data page.
        if (static_cast<size_t>(i + 1) * kPageSize <= got) {
          uint16_t word = RawU16(page + kHeaderTypeWord);
          if (word == kDataPageWord || word == kDataPageWordAlt) {
            uint16_t slotZero = RawU16(page + kSlotZeroOffset);
            if (slotZero == 96) ++newStyle;
            else if (slotZero == 352 || slotZero == 608) ++oldStyle;
            if (newStyle + oldStyle > kSurveyEnoughPages) {
              enough = true;
              break;
            }
          }
        }
        if (StopRequested()) return;
        int64_t done = first + i + 1;
        m_app.m_nRecordCount = done;
        if (done % kPagesPerProgressStep == 0) ProgressStep();
      }
    }
    ProgressEnd();
  }
  m_app.m_nPageLayoutMode = oldStyle < newStyle ? 2 : 1;
}

bool CSqlRecoveryTool::SettleDatabaseVersion(char& outcome, bool sayLostBootPage) {
  outcome = 0;
  m_arrCheckCons.clear();
  m_app.m_nCatalogFormat = 0;
  m_app.m_bHasFileStream = 0;
  m_app.m_nCurrentVersion = 0;
  m_app.m_nCreatedVersion = 0;

  // A primary file too short for a boot page, or whose page 9 is no boot page, reads as
  // zeros, which no route matches: the user chooses the version.
  BootPageInfo boot;
  if (!ReadBootPage(m_hFile, boot) && sayLostBootPage) {
    DataFileCheck lost = CheckDataFile(m_app.m_strDatabasePath);
    if (lost.kind == DataFileKind::kBootPageLost) {
      LogLine(lost.message);
      LogLine(kLostBootPageStandIns);
    }
  }
  m_app.m_nCurrentVersion = boot.currentVersion;
  m_app.m_nCreatedVersion = boot.createdVersion;

  SurveySlotZeroOffsets();
  if (m_app.m_bAbortTask.load()) return false;
  m_app.m_nCreatedVersion = AdjustCreatedVersion(boot.currentVersion, boot.createdVersion, m_app.m_nPageLayoutMode);

  outcome = RouteVersions(m_app.m_nCurrentVersion, m_app.m_nCreatedVersion);
  if (outcome) ApplyRouteOutcome(m_app, outcome);
  return true;
}

int CSqlRecoveryTool::ReadDatabaseStructures() {
  bool retrying = false;
  for (;;) {
    // Every attempt starts from an emptied object: what a failed reader appended would
    // otherwise be listed a second time by the next one.
    Clear();
    m_app.m_arrNdfFiles.clear();
    ForgetCatalogueLosses(m_app.m_losses);

    char outcome = 0;
    if (!SettleDatabaseVersion(outcome, !retrying)) return 0;
    if (outcome != 0) {
      if (m_app.m_nCatalogFormat == 2 ? ReadCatalogue2005() : ReadCatalogue2000()) return 1;
      SayCatalogueLost(*this);
      return 0;
    }

    // The numbers do not settle the layout: the user chooses.
    if (m_app.m_bAbortTask.load()) return 0;
    VersionChoice choice = m_pPrompts ? m_pPrompts->ChooseDatabaseVersion() : VersionChoice::kCancelled;
    if (choice == VersionChoice::kCancelled) {
      m_app.m_bVersionChoiceCancelled = 1;
      return 0;
    }
    ApplyVersionChoice(m_app, choice);
    m_app.m_bVersionChoiceCancelled = 0;
    int read = 0;
    if (m_app.m_bCatalog2005Chosen) {
      m_app.m_nCatalogFormat = 2;
      read = ReadCatalogue2005();
    } else {
      m_app.m_nCatalogFormat = 1;
      read = ReadCatalogue2000();
    }
    if (read) {
      if (retrying) m_app.m_bRepairFailed = 0;
      return 1;
    }
    if (m_app.m_bAbortTask.load()) return 0;
    SayCatalogueLost(*this);

    m_app.m_bRepairFailed = 1;
    LogLine(u"Invalid database version.");
    m_app.m_strMessageText = u"\nInvalid database version.\nSelect appropriate database version.";
    m_app.m_nMessageKind = MSG_KIND_INVALID_FILE;
    if (m_pPrompts) m_pPrompts->ShowMessage(m_app.m_strMessageText, m_app.m_nMessageKind);
    m_app.m_nMessageKind = MSG_KIND_DEFAULT;
    retrying = true;
  }
}
