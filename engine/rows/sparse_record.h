// Records of tables with sparse columns: the plain layout, with or without a null bitmap,
// whose last variable-length value may be the sparse vector. The vector holds the values of
// the record's non-NULL sparse columns: its complex column id (5), their count n, their
// column ids, their end offsets (from the vector's start) and the values.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/rows/plain_record.h"
#include "engine/rows/row_values.h"

// Status byte A of the records the sparse decoder takes: those of plain records, and
// records without a null bitmap (0x00, 0x20), which a table of only sparse columns writes.
bool IsSparseDataStatus(uint8_t statusA);

// Reads the header at `record`; false when the record yields no values (fixed part ending
// below 4). A record without a null bitmap has no column count (`columnCount` 0) and its
// variable part, when status bit 0x20 says it has one, starts right after the fixed data.
bool ReadSparseRecordHeader(const Page& page, size_t record, PlainRecordHeader& header,
                            const VariableColumns& variable);

// The sparse vector of a record whose variable values were read: the 1-based ordinal of the
// last variable-length value when it is a complex value with the vector's id, else 0.
size_t SparseVectorOrdinal(const Page& page, const VariableColumns& variable);

// Where the value of the sparse column with partition column id `columnId` lies in the
// vector at page offset `vector`: false when the vector does not hold the column (the value
// is NULL). End offsets that do not pass the value's start give length 0.
bool FindSparseValue(const Page& page, size_t vector, uint16_t columnId, size_t& start, size_t& length);

// Whether the record's own structure, its variable values and its sparse vector stay inside
// the page and agree with their counts.
bool SparseRecordFitsPage(const Page& page, size_t record);

// Records of a table with sparse columns number their null bits by each column's leaf null
// bit (on the 2012-and-later format a bit above 1024 by its partition column id); sparse
// columns have none.
void UseSparseNullBits(RecordPlan& plan, bool format2012);
