// The type rules of uncompressed records, given where the value lies in the page: the
// plain decoder finds it by the column's place, the sparse decoder also in the record's
// sparse vector.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/rows/row_values.h"

class CSqlRecoveryTool;
class Page;
struct PlainRecordHeader;

// A value of a fixed-length type at page offset `at`; the type reads its own width there.
void ReadFixedColumnValue(const CSqlRecoveryTool& tool, const Page& page, size_t at, const ColumnPlace& place,
                          ColumnValue& value);
// A value of a variable-length type: `length` bytes from page offset `start`; `flags` are
// the four flag bits of its end-offset entry (bit 3: kept outside the record).
// Values kept outside the record are read through `tool`.
void ReadVariableColumnValue(CSqlRecoveryTool& tool, const Page& page, size_t start, uint64_t length, uint16_t flags,
                             const ColumnPlace& place, ColumnValue& value);
// A column that the record stores by its place: NULL by the record's null bitmap, absent
// when the record ends before its place (it was added after the record was written), else
// the value its type rule reads through the variable-column entries of the tool.
void ReadPlainColumnValue(CSqlRecoveryTool& tool, const Page& page, const PlainRecordHeader& header,
                          const ColumnPlace& place, ColumnValue& value);
