/*
 * Loads page 9, checks its type byte and only then copies the fields, so info is untouched on
 * failure.
 */
#include "engine/scan/boot_page.h"

#include "engine/scan/page.h"

bool ReadBootPage(const platform::ReadOnlyFile& file, BootPageInfo& info) {
  Page page;
  if (!page.Load(file, kBootPageOffset) || !IsBootPage(page)) return false;
  info = BootPageFields(page);
  return true;
}

BootPageInfo BootPageFields(const Page& page) {
  BootPageInfo info;
  // The constants are file offsets; less the page's start they are offsets in the page: 73828 -
  // 73728 = 100.
  info.currentVersion = page.U16(kBootCurrentVersion - kBootPageOffset);
  info.createdVersion = page.U16(kBootCreatedVersion - kBootPageOffset);
  info.collationId = page.U32(kBootCollationId - kBootPageOffset);
  return info;
}

bool IsBootPage(const Page& page) { return page.U8(kHeaderTypeWord + 1) == kBootPageType; }
