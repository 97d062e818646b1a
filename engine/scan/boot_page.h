// The boot page (page 9 of the primary file): on-disk versions and database collation.
#pragma once

#include <cstdint>
#include <string>

#include "platform/file.h"

constexpr int64_t kBootPageOffset = 9 * 8192;
constexpr int64_t kBootCurrentVersion = kBootPageOffset + 100;
constexpr int64_t kBootCreatedVersion = kBootPageOffset + 102;
constexpr int64_t kBootCollationId = kBootPageOffset + 488;
constexpr uint8_t kBootPageType = 13;

struct BootPageInfo {
  uint16_t currentVersion = 0;
  uint16_t createdVersion = 0;
  uint32_t collationId = 0;
};

class Page;

// False when the file is too short to hold a boot page, or page 9 is no boot page: the
// fields of a page of another type are no versions, so they stay 0, unknown.
bool ReadBootPage(const platform::ReadOnlyFile& file, BootPageInfo& info);
// The same fields of a boot page already read.
BootPageInfo BootPageFields(const Page& page);
// Whether a page read at page 9 is typed as a boot page.
bool IsBootPage(const Page& page);
