// Object-value rows: the definitions of procedures, functions and views, and the values
// that belong to sequences, synonyms, statistics and filtered indexes. The 2005-and-later
// layout keeps them on the pages of object 60, the 7.0/2000 layout on its comment pages.
#include <unordered_map>
#include <unordered_set>

#include "engine/recovery_tool.h"
#include "engine/scan/lost_definitions.h"
#include "engine/values/collations.h"
#include "engine/values/numbers.h"
#include "platform/text.h"

namespace {

// Object-value rows of the 2005-and-later layout.
constexpr size_t kValueClass = 4;
constexpr size_t kObjectId2005 = 5;
constexpr size_t kSecondValue2005 = 9;  // sub id (low half) and piece number (high half)
constexpr size_t kSequenceTypeId = 13;
constexpr size_t kSequencePrecision = 14;
constexpr size_t kSequenceScale = 15;
constexpr uint8_t kStatisticsClass = 60;
// The value column's own type header in front of a synonym's target name.
constexpr size_t kSynonymNameStart = 8;
// A definition kept on text pages: its in-row root is of this kind, its links from byte 16.
constexpr uint8_t kInlineRootKind = 4;
constexpr size_t kInlineRootHead = 16;
// Byte 2 of the value column says how the definition is encoded.
constexpr size_t kEncodingMarker = 2;
constexpr uint8_t kSingleByteMarker = 2;
constexpr uint8_t kUtf16Marker = 0;

// Comment rows of the 7.0/2000 layout.
constexpr size_t kObjectId2000 = 4;
constexpr size_t kSecondValue2000 = 8;  // number (low half) and piece number (high half)
constexpr size_t kRowStatus2000 = 12;

// Sequence values: four numbers from byte 4 of the value, laid out by the type.
constexpr size_t kSequenceFirst = 4;
constexpr size_t kDecimalSlot = 20;
constexpr size_t kDecimalSign = 3;
constexpr size_t kDecimalMagnitude = 4;
constexpr size_t kDecimalMagnitudeBytes = 16;

enum class OwnerKind { kProcedure, kFunction, kView, kSequence, kSynonym, kStatistics };

// Which catalogue object each object id belongs to, looked up once per row.
class Owners {
 public:
  explicit Owners(CSqlRecoveryTool& tool) {
    // Earlier kinds win: a procedure is found before a function of the same id.
    for (const StructSynonymInfo& s : tool.m_pSynonyms) kinds_[s.m_nObjectId] = OwnerKind::kSynonym;
    for (const StructIndexRow& r : tool.m_pIndexRows) kinds_.try_emplace(r.m_nObjectId, OwnerKind::kStatistics);
    for (const StructSequenceInfo& s : tool.m_pSequences) kinds_[s.m_nObjectId] = OwnerKind::kSequence;
    for (const StructViewInfo& v : tool.m_pViews) kinds_[v.m_nObjectId] = OwnerKind::kView;
    for (const StructNamedObject& f : tool.m_pFunctions) kinds_[f.m_nObjectId] = OwnerKind::kFunction;
    for (const StructNamedObject& p : tool.m_pProcedures) kinds_[p.m_nObjectId] = OwnerKind::kProcedure;
    // Statistics rows come after synonyms and sequences in the order of checks.
    for (const StructIndexRow& r : tool.m_pIndexRows) {
      auto it = kinds_.find(r.m_nObjectId);
      if (it->second == OwnerKind::kSynonym || it->second == OwnerKind::kSequence) continue;
      statistics_.insert(r.m_nObjectId);
    }
    for (StructTableInfo& t : tool.m_pTables) tables_.emplace(t.m_nObjectId, &t);
  }

  // The kind of the row's owner. Functions and views own only rows of sub id 0; a row of
  // theirs with another sub id goes on to the later checks.
  bool Find(uint32_t objectId, uint16_t subId, OwnerKind& kind) const {
    auto it = kinds_.find(objectId);
    if (it == kinds_.end()) return false;
    kind = it->second;
    if ((kind == OwnerKind::kFunction || kind == OwnerKind::kView) && subId != 0) {
      if (!statistics_.count(objectId)) return false;
      kind = OwnerKind::kStatistics;
    }
    return true;
  }
  std::vector<StructTableInfo*> Tables(uint32_t objectId) const {
    std::vector<StructTableInfo*> found;
    auto [first, last] = tables_.equal_range(objectId);
    for (auto it = first; it != last; ++it) found.push_back(it->second);
    return found;
  }

 private:
  std::unordered_map<uint32_t, OwnerKind> kinds_;
  std::unordered_set<uint32_t> statistics_;
  std::unordered_multimap<uint32_t, StructTableInfo*> tables_;
};

std::vector<uint8_t> ColumnBytes(const CatalogueRow& row, size_t column) { return row.VariableBytes(column); }

// Definition bytes kept in the row: 8-bit text unless they look like UTF-16. A function's
// text is taken as UTF-16 only when its second and fourth bytes are both zero.
bool LooksSingleByte(const std::vector<uint8_t>& bytes, bool function) {
  if (function) return bytes.size() < 4 || bytes[1] != 0 || bytes[3] != 0;
  return bytes.size() >= 2 && bytes[1] != 0;
}

class ModuleTextReader {
 public:
  explicit ModuleTextReader(CSqlRecoveryTool& tool)
      : tool_(tool), app_(tool.App()), owners_(tool), layout2005_(app_.m_bVersion2005 != 0),
        codePage_(CollationCodePage(tool.DatabaseCollationId())) {}

  void Row(const CatalogueRow& row);

 private:
  std::u16string Decode(const std::vector<uint8_t>& bytes, bool singleByte) const {
    return singleByte ? text::DecodeCodePageUntilZero(codePage_, bytes.data(), bytes.size())
                      : text::FromUtf16LeUntilZero(bytes.data(), bytes.size());
  }
  std::u16string DefinitionText(const CatalogueRow& row, OwnerKind kind, bool filter) const;
  void AddSequenceValues(const CatalogueRow& row, uint32_t objectId);
  void AddSynonymTarget(const CatalogueRow& row, uint32_t objectId);
  void AddValueText(const CatalogueRow& row, uint32_t objectId, uint32_t second);
  void SetIndexFilters(const CatalogueRow& row, uint32_t objectId, uint32_t second);

  CSqlRecoveryTool& tool_;
  AppState& app_;
  Owners owners_;
  const bool layout2005_;
  const unsigned codePage_;
};

std::u16string ModuleTextReader::DefinitionText(const CatalogueRow& row, OwnerKind kind, bool filter) const {
  bool function = kind == OwnerKind::kFunction && !filter;
  if (!layout2005_) {
    // Comment rows carry their text only in the states that the owner's kind expects.
    uint8_t status = row.U8(kRowStatus2000);
    bool taken = function || (kind == OwnerKind::kView && !filter ? status == 2 : (status & 0xFD) == 0);
    if (!taken || row.VariableCount() < 1) return u"";
    std::vector<uint8_t> bytes = ColumnBytes(row, 0);
    return Decode(bytes, LooksSingleByte(bytes, function));
  }
  if (row.VariableCount() < 2) return u"";
  // The value column names the definition's encoding; rows where it says neither are
  // told by their bytes.
  std::vector<uint8_t> value = ColumnBytes(row, 0);
  int marker = value.size() > kEncodingMarker ? value[kEncodingMarker] : -1;
  std::vector<uint8_t> bytes = ColumnBytes(row, 1);
  if (row.IsComplex(1)) {
    if (bytes.empty() || bytes[0] != kInlineRootKind) return u"";
    std::vector<uint8_t> joined;
    LobWalkOptions options;
    options.recordLimit = kLobTextRecordLimit;
    tool_.WalkLargeValue(OffRowPointerWalk(bytes.data(), bytes.size(), kInlineRootHead),
                         [&](const uint8_t* data, size_t count) { joined.insert(joined.end(), data, data + count); },
                         options);
    return Decode(joined, marker == kSingleByteMarker);
  }
  bool singleByte = marker == kSingleByteMarker || (marker != kUtf16Marker && LooksSingleByte(bytes, function));
  return Decode(bytes, singleByte);
}

void ModuleTextReader::Row(const CatalogueRow& row) {
  uint32_t objectId = row.U32(layout2005_ ? kObjectId2005 : kObjectId2000);
  uint32_t second = row.U32(layout2005_ ? kSecondValue2005 : kSecondValue2000);
  uint16_t subId = static_cast<uint16_t>(second & 0xFFFF);
  OwnerKind kind;
  if (!owners_.Find(objectId, subId, kind)) {
    // A table's statistics streams share its index ids; they are no filter text.
    if (!(layout2005_ && row.U8(kValueClass) == kStatisticsClass)) SetIndexFilters(row, objectId, second);
    return;
  }
  switch (kind) {
    case OwnerKind::kProcedure:
    case OwnerKind::kFunction:
    case OwnerKind::kView: {
      StructModuleText& text = tool_.AddModuleText();
      text.m_nObjectId = objectId;
      text.m_nPiece = static_cast<uint16_t>(second >> 16);
      text.m_strText = DefinitionText(row, kind, false);
      // Members of a procedure group share the object; the first is number 1.
      if (kind == OwnerKind::kProcedure && subId >= 2)
        for (StructNamedObject& procedure : tool_.m_pProcedures)
          if (procedure.m_nObjectId == objectId) procedure.m_bNumbered = true;
      break;
    }
    case OwnerKind::kSequence: AddSequenceValues(row, objectId); break;
    case OwnerKind::kSynonym: AddSynonymTarget(row, objectId); break;
    case OwnerKind::kStatistics: AddValueText(row, objectId, second); break;
  }
}

// A whole number of up to 8 bytes, little-endian, sign-extended when `signedValue`.
int64_t NumberAt(const std::vector<uint8_t>& bytes, size_t at, size_t width, bool signedValue) {
  uint64_t v = 0;
  for (size_t i = 0; i < width; ++i) v |= static_cast<uint64_t>(at + i < bytes.size() ? bytes[at + i] : 0) << (8 * i);
  if (signedValue && width < 8 && (v >> (8 * width - 1)) & 1) v |= ~uint64_t{0} << (8 * width);
  return static_cast<int64_t>(v);
}

std::u16string WithoutLeadingZeros(const std::u16string& digits) {
  size_t sign = !digits.empty() && digits[0] == u'-' ? 1 : 0;
  size_t first = digits.find_first_not_of(u'0', sign);
  if (first == std::u16string::npos) return u"0";
  return digits.substr(0, sign) + digits.substr(first);
}

void ModuleTextReader::AddSequenceValues(const CatalogueRow& row, uint32_t objectId) {
  StructSequenceValues& values = tool_.AddSequenceValues();
  values.m_nObjectId = objectId;
  values.m_nTypeId = row.U8(kSequenceTypeId);
  values.m_nPrecision = row.U8(kSequencePrecision);
  values.m_nScale = row.U8(kSequenceScale);
  int64_t* numbers[4] = {&values.m_nStartValue, &values.m_nIncrement, &values.m_nMinValue, &values.m_nMaxValue};
  std::u16string* signs[4] = {&values.m_strStartSign, &values.m_strIncrementSign, &values.m_strMinSign,
                              &values.m_strMaxSign};
  std::u16string* texts[4] = {&values.m_strStartText, &values.m_strIncrementText, &values.m_strMinText,
                              &values.m_strMaxText};
  if (row.VariableCount() != 1) return;
  std::vector<uint8_t> value = ColumnBytes(row, 0);
  size_t width = 0;
  bool signedValue = true;
  switch (values.m_nTypeId) {
    case 127: width = 8; break;
    case 56: width = 4; break;
    case 52: width = 2; break;
    case 48: width = 1; signedValue = false; break;
    case 106:
    case 108:
      for (size_t k = 0; k < 4; ++k) {
        size_t slot = kSequenceFirst + k * kDecimalSlot;
        bool negative = NumberAt(value, slot + kDecimalSign, 1, false) == 0;
        *numbers[k] = NumberAt(value, slot + kDecimalMagnitude, 8, false);
        if (negative) *signs[k] = u"-";
        uint8_t stored[17] = {static_cast<uint8_t>(negative ? 0 : 1)};
        for (size_t i = 0; i < kDecimalMagnitudeBytes; ++i)
          stored[1 + i] = static_cast<uint8_t>(NumberAt(value, slot + kDecimalMagnitude + i, 1, false));
        *texts[k] = WithoutLeadingZeros(StoredDecimalText(stored, sizeof stored, values.m_nPrecision, 0));
        if (*texts[k] == u"-0") *texts[k] = u"0";
      }
      return;
    default:
      break;
  }
  for (size_t k = 0; k < 4; ++k) {
    if (width != 0) *numbers[k] = NumberAt(value, kSequenceFirst + k * width, width, signedValue);
    *texts[k] = text::Format("%lld", static_cast<long long>(*numbers[k]));
  }
}

void ModuleTextReader::AddSynonymTarget(const CatalogueRow& row, uint32_t objectId) {
  StructSynonymTarget& target = tool_.AddSynonymTarget();
  target.m_nObjectId = objectId;
  if (row.VariableCount() != 1) return;
  std::vector<uint8_t> value = ColumnBytes(row, 0);
  if (value.size() > kSynonymNameStart)
    target.m_strTarget = text::FromUtf16LeUntilZero(value.data() + kSynonymNameStart, value.size() - kSynonymNameStart);
}

void ModuleTextReader::AddValueText(const CatalogueRow& row, uint32_t objectId, uint32_t second) {
  StructValueText& text = tool_.m_pValueTexts.Append();
  text.m_nObjectId = objectId;
  text.m_nSubId = second;
  if (row.VariableCount() == 2) text.m_strText = Decode(ColumnBytes(row, 1), true);
}

void ModuleTextReader::SetIndexFilters(const CatalogueRow& row, uint32_t objectId, uint32_t second) {
  std::vector<StructTableInfo*> tables = owners_.Tables(objectId);
  if (tables.empty()) return;
  std::u16string filter;
  bool read = false;
  for (StructTableInfo* table : tables) {
    for (const std::shared_ptr<structIndex>& index : table->m_listIndexes) {
      if (!index || index->m_nIndexId != second || !index->m_bHasFilter) continue;
      if (!read) {
        filter = DefinitionText(row, OwnerKind::kProcedure, true);
        read = true;
      }
      if (!filter.empty()) index->m_strFilter = filter;
      break;
    }
  }
}

}  // namespace

void CSqlRecoveryTool::ReadModuleText() {
  ModuleTextReader reader(*this);
  DefinitionTexts texts(*this);
  WalkOptions options;
  options.readDeletedRows = false;
  int completed = WalkCataloguePages(
      m_arrObjectValuePages,
      [&](const Page& page, const CatalogueRow& row) {
        reader.Row(row);
        texts.Row(page, row);
        return true;
      },
      options);
  // Kept beside the saved scan: a resumed repair says them again.
  if (completed) texts.SayLosses();
}

std::u16string CSqlRecoveryTool::ReadObjectValueText(uint32_t objectId, uint16_t subId) {
  bool layout2005 = m_app.m_bVersion2005 != 0;
  unsigned codePage = CollationCodePage(DatabaseCollationId());
  std::u16string found;
  WalkOptions options;
  options.resetRecordCount = false;
  options.countRows = false;
  options.readDeletedRows = false;
  options.sendProgress = false;
  int completed = WalkCataloguePages(
      m_arrObjectValuePages,
      [&](const Page&, const CatalogueRow& row) {
        if (layout2005 && row.U8(kValueClass) == kStatisticsClass) return true;
        if (row.U32(layout2005 ? kObjectId2005 : kObjectId2000) != objectId) return true;
        if (row.U16(layout2005 ? kSecondValue2005 : kSecondValue2000) != subId) return true;
        std::vector<uint8_t> bytes = row.VariableBytes(layout2005 ? 1 : 0);
        std::vector<uint8_t> value = layout2005 ? row.VariableBytes(0) : std::vector<uint8_t>();
        bool utf16 = !layout2005 || (value.size() > kEncodingMarker && value[kEncodingMarker] == kUtf16Marker);
        found = utf16 ? text::FromUtf16LeUntilZero(bytes.data(), bytes.size())
                      : text::DecodeCodePageUntilZero(codePage, bytes.data(), bytes.size());
        return false;
      },
      options);
  return completed ? found : u"";
}
