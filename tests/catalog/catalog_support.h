// A fixture database read with the catalogue readers of the 2005-and-later layout.
#pragma once

#include <string>

#include "engine/recovery_tool.h"
#include "platform/text.h"
#include "support/fixtures.h"
#include "support/recording_events.h"

namespace catalog_test {

struct CatalogDatabase {
  explicit CatalogDatabase(const std::string& fixture);

  // Version flags of the fixture's boot page, files and page lists.
  void Prepare();
  // Roles, schemas, object rows and columns (with rowsets and stored layouts), then the
  // layout derived from the types.
  void ReadCatalogue();

  const StructTableInfo* Table(std::u16string_view displayName) const;
  // The path of the database copy.
  std::string Path() const { return text::Utf16ToUtf8(app.m_strDatabasePath); }

  testing_support::ScratchFolder folder;
  AppState app;
  RecordingEvents events;
  CSqlRecoveryTool tool{app, &events};
};

// The catalogue of a tool as text, one item per line, as the probe prints it.
std::string CatalogueText(CSqlRecoveryTool& tool);

}  // namespace catalog_test

namespace catalog_test {

// Overwrites bytes of a database copy in place.
void PatchFile(const std::string& path, int64_t offset, const std::vector<uint8_t>& bytes);
// The file offset of the name of the object row named `name` on the object pages.
int64_t ObjectNameOffset(CSqlRecoveryTool& tool, std::u16string_view name);
// The UTF-16LE bytes of a name.
std::vector<uint8_t> Utf16Bytes(std::u16string_view name);

}  // namespace catalog_test
