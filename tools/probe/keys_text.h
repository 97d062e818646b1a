#pragma once

#include <functional>
#include <string>
#include <vector>

class CSqlRecoveryTool;
struct StructTableInfo;

// The primary key, XML indexes, indexes and unique constraints of a table, one per line.
void AppendTableKeyLines(const StructTableInfo& table, std::vector<std::u16string>& lines);
// The key names, statistics objects with their columns and extended properties, in list
// order; `objectName` gives the display name of an object id.
void AppendKeyCatalogueLines(const CSqlRecoveryTool& tool, const std::function<std::u16string(uint32_t)>& objectName,
                             std::vector<std::u16string>& lines);
