// Columns rebuilt from the rowset columns (2008 and later) for a table whose rows of the
// column table are lost: the rowset columns keep each stored column's id, type, collation
// and nullability beside its place in the record, though not its name.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class Page;
struct StructColumnInfo;

// What the type information of a rowset-column row tells of its column.
enum class RebuiltType {
  kSystem,   // a system type, whole
  kClr,      // a CLR type, which the row does not name: its values can only be shown as bytes
  kUnknown,  // no system type this program reads
};

// Sets the type id, lengths, precision, scale and collation of `column` from the type
// information of a rowset-column row (type id in the low byte; then the maximum length, or
// the precision and scale of decimals, or the scale of the time types) and its in-row
// length (a (max) column keeps its value in the row up to that length).
RebuiltType TypeFromRowsetColumn(uint32_t typeInfo, uint16_t inRowLength, uint32_t collationId,
                                 StructColumnInfo& column);

// The pages of the column table as their headers link them, with the first and last object
// id of the rows read on each. A page that a neighbour links to but that was not read is
// lost; the column table is kept in object-id order, so the ids on its neighbours bound
// the objects whose column rows it held.
class ColumnPageChain {
 public:
  // One readable row of the column table, in the page's slot order.
  void AddRow(const Page& page, uint32_t objectId);
  // The lost pages (file id, page number) that may have held column rows of `objectId`.
  std::vector<std::pair<uint16_t, uint32_t>> LostPagesOf(uint32_t objectId) const;
  // The pages read (file id, page number) whose rows' object ids reach from below to above
  // `objectId`, or to it: those that may hold column rows of it.
  std::vector<std::pair<uint16_t, uint32_t>> PagesAround(uint32_t objectId) const;

 private:
  struct Links {
    uint64_t prev = 0;  // file id << 32 | page number; 0: none
    uint64_t next = 0;
    uint32_t firstId = 0;
    uint32_t lastId = 0;
  };
  std::map<uint64_t, Links> pages_;
};
