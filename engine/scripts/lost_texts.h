// Definitions whose texts the catalogue's reading found lost or cut (recorded in the
// ledger): the writers say them so and send nothing of them, never calling them anything
// else ("not a CREATE VIEW" of a text that was lost would be false).
#pragma once

#include <string>
#include <string_view>

struct AppState;

namespace scripts {

// The name a definition's loss is recorded under: schema and name as the tree and the
// save's lines give them ("dbo.titleview"; the name alone with no schema).
std::u16string DefinitionSubject(std::u16string_view schema, std::u16string_view name);

// Why the definition recorded under `subject` is not sent: its text is lost (with the page
// where known), or ends at a NUL character. Empty when its text was read whole.
std::u16string LostTextReason(const AppState& app, std::u16string_view subject);

}  // namespace scripts
