// The clean-up after the columns are read: tables that ended up with one display name, and
// repeated column names inside a table.
//
// Two records of one display name are either the same object read twice (merged into the
// first) or two objects: a table filed under "dbo" because its own schema was a built-in
// one, or, in the 7.0/2000 layout, whose names carry no owner, the tables of two owners.
// Every object keeps its record and rows; the one to yield gets "_$$dup" and a number.
#include <iterator>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/recovery_tool.h"
#include "platform/text.h"

namespace {

using TableIterator = RecordList<StructTableInfo>::iterator;

void RenameDuplicate(StructTableInfo& table, int number) {
  std::u16string suffix = u"_$$dup" + text::Format("%d", number);
  table.m_strDisplayName += suffix;
  // The bracketed name gets the suffix inside its closing bracket; a "]" of the name
  // itself is doubled there, so exactly one bracket closes it.
  if (table.m_strName.empty()) return;
  if (table.m_strName.back() == u']') {
    table.m_strName.pop_back();
    table.m_strName += suffix + u"]";
  } else {
    table.m_strName += suffix;
  }
}

bool SameObject(const StructTableInfo& a, const StructTableInfo& b) {
  return a.m_nObjectId == b.m_nObjectId && a.m_byKind == b.m_byKind;
}

// The first record of an object takes from a second reading of it what it lacks.
void MergeInto(StructTableInfo& kept, StructTableInfo& other) {
  if (kept.m_pColumns.empty() && !other.m_pColumns.empty()) {
    kept.m_pColumns = std::move(other.m_pColumns);  // the records keep their addresses
    kept.m_pColumnCursor = other.m_pColumnCursor;
    kept.m_nColumnCount = other.m_nColumnCount;
  }
  if (kept.m_arrIamPages.empty()) kept.m_arrIamPages = std::move(other.m_arrIamPages);
  if (kept.m_pRowsetIds.empty()) kept.m_pRowsetIds = std::move(other.m_pRowsetIds);
  if (kept.m_nPageCount == 0) kept.m_nPageCount = other.m_nPageCount;
}

// Tables by their display name folded for comparison, each with the list positions that
// carry it, so that a table meets only its namesakes instead of every later table.
class NameIndex {
 public:
  void Add(const StructTableInfo& table, size_t position) { positions_[text::ToLower(table.m_strDisplayName)].insert(position); }
  void Remove(const std::u16string& folded, size_t position) {
    auto it = positions_.find(folded);
    if (it != positions_.end()) it->second.erase(position);
  }
  // The first position at or after `from` that carries the folded name, or npos.
  size_t Next(const std::u16string& folded, size_t from) const {
    auto it = positions_.find(folded);
    if (it == positions_.end()) return npos;
    auto at = it->second.lower_bound(from);
    return at == it->second.end() ? npos : *at;
  }
  static constexpr size_t npos = static_cast<size_t>(-1);

 private:
  std::unordered_map<std::u16string, std::set<size_t>> positions_;
};

}  // namespace

// Each table E meets the later tables of its name in list order; a rename of E changes the
// name it looks for from the table it had reached on. This gives the renames, their
// numbers and the merges of a walk that compares every table with every later one.
void CSqlRecoveryTool::RenameDuplicateTables() {
  std::vector<TableIterator> tables;
  for (auto it = m_pTables.begin(); it != m_pTables.end(); ++it) tables.push_back(it);
  std::vector<bool> removed(tables.size(), false);
  NameIndex index;
  for (size_t i = 0; i < tables.size(); ++i) index.Add(*tables[i], i);

  auto rename = [&](size_t position, int number) {
    StructTableInfo& table = *tables[position];
    index.Remove(text::ToLower(table.m_strDisplayName), position);
    RenameDuplicate(table, number);
    index.Add(table, position);
  };

  int counter = 0;
  for (size_t e = 0; e < tables.size(); ++e) {
    if (removed[e]) continue;
    StructTableInfo& first = *tables[e];
    std::u16string key = text::ToLower(first.m_strDisplayName);
    size_t from = e + 1;
    for (size_t t; (t = index.Next(key, from)) != NameIndex::npos; from = t) {
      StructTableInfo& later = *tables[t];
      if (SameObject(first, later)) {
        MergeInto(first, later);
        index.Remove(key, t);
        removed[t] = true;
        m_pTables.erase(tables[t]);
        if (App().m_nTableCount) --App().m_nTableCount;
      } else if (later.m_bSchemaMappedToDbo || !first.m_bSchemaMappedToDbo) {
        rename(t, ++counter);
      } else {
        rename(e, ++counter);
        key = text::ToLower(first.m_strDisplayName);
      }
    }
  }
}

// Keeps the first column of each name (compared without regard to case); the count of
// columns stays as read.
void CSqlRecoveryTool::RemoveDuplicateColumns() {
  for (StructTableInfo& table : m_pTables) {
    std::unordered_set<std::u16string> seen;
    auto& columns = table.m_pColumns;
    for (auto it = columns.begin(); it != columns.end();) {
      if (seen.insert(text::ToLower(it->m_strName)).second) {
        ++it;
        continue;
      }
      if (table.m_pColumnCursor == &*it) table.m_pColumnCursor = &*std::prev(it);
      it = columns.erase(it);
    }
  }
}
