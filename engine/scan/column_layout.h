// The record layout that a table's column types imply, for tables whose catalogue holds
// no stored layout.
#pragma once

#include <cstdint>

struct StructTableInfo;

// How a column of a system type takes room in a record.
enum class ColumnClass { kFixed, kVariable, kBit, kNone };
ColumnClass ColumnClassOfType(uint8_t typeId);

// Fixed offsets, bit positions and variable-column indexes of a table whose first column
// has no layout yet; columns that already have one keep it.
void ComputeTableLayout(StructTableInfo& table);
