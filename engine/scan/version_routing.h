// From the on-disk version numbers of the boot page to the catalogue layout and the
// version flags every later reader follows; and the profiles of the manual chooser.
#pragma once

#include <cstdint>
#include <string>

#include "engine/prompts.h"

struct AppState;

// The server version named for display ("None" for a number it does not know).
std::u16string ServerVersionText(uint16_t currentVersion);

// Why the version is asked for by hand, as the chooser says it: the boot page is lost, or
// its versions (given) name no catalogue layout.
std::u16string VersionChoiceReason(bool bootPageLost, uint16_t currentVersion, uint16_t createdVersion);

// The creation version as the routing uses it: a database whose pages show the 2000
// layout (layout mode 1) counts as created on 2000, one with the later layout (mode 2)
// that claims 7.0 or 2000 counts as created with its current version.
uint16_t AdjustCreatedVersion(uint16_t currentVersion, uint16_t createdVersion, uint8_t pageLayoutMode);

// The outcome of the routing table, 'A' to 'I', for a current and an (adjusted) creation
// version; 0 when no row matches and the user must choose.
char RouteVersions(uint16_t currentVersion, uint16_t createdVersion);

// Sets the catalogue format and the version flags of an outcome; flags the outcome does
// not name keep their values.
void ApplyRouteOutcome(AppState& app, char outcome);

// Writes the version profile of a choice of the manual chooser (nothing for a cancel or
// for OK without a choice).
void ApplyVersionChoice(AppState& app, VersionChoice choice);

// The chooser's choices by the keys that name them wherever no radio button is clicked
// (the radio buttons' own names, the probe's --version): "v70" ... "c2005to2008".
// kCancelled for a text that is no key.
VersionChoice VersionChoiceOfKey(const std::string& key);
// Every key, in the chooser's order, separated by ", ".
std::string VersionChoiceKeys();
