// Helpers shared by the catalogue readers of the 7.0/2000 layout.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

#include "engine/catalogue_records.h"
#include "engine/record_list.h"
#include "engine/scan/page.h"

// The name in a catalogue row's first variable column, UTF-16 up to its first zero
// character; a name longer than `ceilingBytes` counts as damage and is read as empty.
std::u16string CatalogueName2000(const CatalogueRow& row, size_t ceilingBytes);

// The first table of each object id, as a walk of the list from its head finds it.
std::unordered_map<uint32_t, StructTableInfo*> TablesByObjectId(RecordList<StructTableInfo>& tables);
