/*
 * Turns a database's current and created version numbers into the flags and catalogue format that
 * the rest of the engine reads from AppState. The created number is first corrected by the
 * surveyed page layout, then the pair is looked up in a routing table whose one-letter outcome
 * selects a row of flags. When no row matches, the user's choice selects a profile that writes the
 * flags and also replaces both version numbers. The survey must have set the page layout mode
 * before either path runs. Everything is table-driven, and a value of -1 in a table leaves the
 * member as it was.
 */
#include "engine/scan/version_routing.h"

#include <algorithm>
#include <vector>

#include "engine/app_state.h"
#include "platform/text.h"

namespace {

struct ServerVersionName {
  uint16_t version;
  const char16_t* text;
};

// Matched by exact number, so a version between two entries, such as 860, has no name.
const ServerVersionName kServerVersions[] = {
    {515, u"MSSQL Server 2000"},       {539, u"MSSQL Server 2000"},       {611, u"MSSQL Server 2005"},
    {655, u"MSSQL Server 2008"},       {661, u"MSSQL Server 2008R2"},     {662, u"MSSQL Server 2008SP2"},
    {679, u"MSSQL Server 2008R2 x64"}, {684, u"MSSQL Server 2011CTP1"},   {700, u"MSSQL Server Denali"},
    {705, u"MSSQL Server 2012RC0"},    {706, u"MSSQL Server 2012"},       {782, u"MSSQL Server 2014"},
    {826, u"MSSQL Server 2016"},       {852, u"MSSQL Server 2016"},       {869, u"MSSQL Server 2017"},
    {895, u"MSSQL Server 2019"},       {904, u"MSSQL Server 2019"},       {957, u"MSSQL Server 2022"},
    {998, u"MSSQL Server 2025"},
};

// One row of the routing table; an empty version list matches any version. First match wins.
struct RouteRow {
  std::vector<uint16_t> current;
  std::vector<uint16_t> created;
  char outcome;
};

// The order matters where rows overlap. Current 661 with created 515 must reach 'D'; if the last
// row, which takes any current version created as 515, stood first, the pair would become 'I' and
// be read with catalogue format 1.
const std::vector<RouteRow>& RouteTable() {
  static const std::vector<RouteRow> rows = {
      {{643, 655}, {643, 655}, 'A'},
      {{661}, {611, 643, 655, 661}, 'A'},
      {{705, 706, 782, 826, 852, 869, 895, 904},
       {611, 655, 661, 679, 705, 706, 782, 817, 826, 852, 862, 869, 895, 904},
       'C'},
      {{957}, {957}, 'C'},
      {{998}, {998}, 'C'},
      {{700}, {611, 655, 661, 700}, 'C'},
      {{661}, {515, 539}, 'D'},
      {{705}, {515, 539}, 'E'},
      {{706, 782, 826, 852, 869, 895, 904}, {515, 539, 839}, 'E'},
      {{700}, {515, 539}, 'E'},
      {{655}, {611}, 'A'},
      {{655}, {515, 539}, 'D'},
      {{611}, {587, 611}, 'F'},
      {{611}, {515, 539}, 'G'},
      {{539}, {515, 539}, 'H'},
      {{515}, {}, 'I'},
      {{}, {515}, 'I'},
  };
  return rows;
}

bool Matches(const std::vector<uint16_t>& versions, uint16_t version) {
  return versions.empty() || std::find(versions.begin(), versions.end(), version) != versions.end();
}

constexpr int kKeep = -1;  // the member is not written

// Outcomes of the routing table: catalogue format and flags.
struct RouteOutcome {
  char name;
  // Format 2 leads to ReadCatalogue2005, any other to ReadCatalogue2000; it is written for every
  // outcome, so it has no "keep" value.
  uint8_t catalogFormat;
  // Plain ints, so that -1 can stand beside 0 and 1.
  int version2005, version2008, version2012, createdOn2000, version70, tornPageDetection;
};

// A kept flag holds whatever AppState had before: 'A' does not clear version2012 or createdOn2000.
// 'D' differs from 'A' only in setting createdOn2000 and torn-page detection.
const RouteOutcome kOutcomes[] = {
    // name format 2005 2008  2012   created2000 7.0 torn
    {'A', 2, 1, 1, kKeep, kKeep, 0, 0},
    {'C', 2, 1, 1, 1, kKeep, 0, 0},
    {'D', 2, 1, 1, kKeep, 1, 0, 1},
    {'E', 2, 1, 1, 1, 1, 0, 1},
    {'F', 2, 1, 0, kKeep, kKeep, 0, 0},
    {'G', 2, 1, 0, kKeep, 1, 0, 1},
    {'H', 1, 0, 0, kKeep, kKeep, 0, 1},
    {'I', 1, 0, 0, kKeep, kKeep, 1, 1},
};

// The comparison is made on the int, before the cast, so -1 never reaches an unsigned member as a
// large number.
template <class T>
void Write(T& member, int value) {
  if (value != kKeep) member = static_cast<T>(value);
}

// A value of the chooser's profiles that may depend on the page layout mode: layout mode 1
// and 2 write their own value, any other mode writes nothing.
struct LayoutValue {
  int layout1;
  int layout2;
  bool byLayout;
  // ByLayout(539, 611) gives 539 in mode 1, 611 in mode 2 and -1 in mode 0; a fixed value ignores
  // the mode.
  int For(uint8_t mode) const {
    if (!byLayout) return layout1;
    return mode == 1 ? layout1 : mode == 2 ? layout2 : kKeep;
  }
};
constexpr LayoutValue Fixed(int value) { return {value, value, false}; }
constexpr LayoutValue ByLayout(int layout1, int layout2) { return {layout1, layout2, true}; }

// The profiles are filled by position, and several neighbours are ints: swapping two members here
// would still compile and write the wrong flags.
struct ChoiceProfile {
  VersionChoice choice;
  const char16_t* label;
  int version70, version2005, version2008, version2012;
  LayoutValue createdOn2000;
  int catalog2005;
  LayoutValue tornPageDetection;
  // One number serves a whole choice: 705 is written for everything from 2012 to 2025.
  int currentVersion;
  LayoutValue createdVersion;
};

// In layout mode 1, plain 2005 writes the same values as "Created on 2000, converted to 2005"
// (created 539, torn-page detection on), and only the label differs. In mode 2 it writes created
// 611 and detection off, and keeps createdOn2000.
const ChoiceProfile kChoiceProfiles[] = {
    {VersionChoice::kVersion70, u"MS SQL Server 7.0", 1, 0, 0, 0, Fixed(kKeep), 0, Fixed(1), 515, Fixed(515)},
    {VersionChoice::kVersion2000, u"MS SQL Server 2000", 0, 0, 0, 0, Fixed(kKeep), 0, Fixed(1), 539, Fixed(539)},
    {VersionChoice::kVersion2005, u"MS SQL Server 2005", 0, 1, 0, 0, ByLayout(1, kKeep), 1, ByLayout(1, 0), 611,
     ByLayout(539, 611)},
    {VersionChoice::kVersion2008, u"MS SQL Server 2008 or 2008r2", 0, 1, 1, 0, ByLayout(1, kKeep), 1, ByLayout(1, 0),
     655, ByLayout(539, 655)},
    {VersionChoice::kVersion2012, u"MS SQL Server 2012 or 2014 or 2016 or 2017 or 2019 or 2022 or 2025 ", 0, 1, 1, 1,
     ByLayout(1, kKeep), 1, ByLayout(1, 0), 705, ByLayout(539, 705)},
    {VersionChoice::kConverted2000To2005, u"Created on MS SQL Server 2000. Converted to 2005", 0, 1, 0, 0, Fixed(1), 1,
     Fixed(1), 611, Fixed(539)},
    {VersionChoice::kConverted2000To2008, u"Created on MS SQL Server 2000. Converted to 2008", 0, 1, 1, 0, Fixed(1), 1,
     Fixed(1), 655, Fixed(539)},
    {VersionChoice::kConverted2005To2008, u"Created on MS SQL Server 2005. Converted to 2008", 0, 1, 1, 0,
     Fixed(kKeep), 1, Fixed(0), 655, Fixed(611)},
    {VersionChoice::kConverted2000To2012,
     u"Created on MS SQL Server 2000. Converted to 2012/ 2014/ 2016/ 2017/ 2019/ 2022/ 2025", 0, 1, 1, 1, Fixed(1), 1,
     Fixed(1), 705, Fixed(539)},
};

struct ChoiceKey {
  const char* key;
  VersionChoice choice;
};

// In the chooser's order, top to bottom.
const ChoiceKey kChoiceKeys[] = {
    {"v70", VersionChoice::kVersion70},
    {"v2000", VersionChoice::kVersion2000},
    {"v2005", VersionChoice::kVersion2005},
    {"v2008", VersionChoice::kVersion2008},
    {"v2012", VersionChoice::kVersion2012},
    {"c2000to2005", VersionChoice::kConverted2000To2005},
    {"c2000to2008", VersionChoice::kConverted2000To2008},
    {"c2000to2012", VersionChoice::kConverted2000To2012},
    {"c2005to2008", VersionChoice::kConverted2005To2008},
};

}  // namespace

std::u16string ServerVersionText(uint16_t currentVersion) {
  for (const ServerVersionName& name : kServerVersions)
    if (name.version == currentVersion) return name.text;
  // ReadServerVersion compares with this exact text to decide whether the 2000 flag may be
  // cleared, so the two must change together.
  return u"None";
}

// The page layout outweighs the stored created version when they disagree. Current 661, created
// 611 in mode 1 becomes 539, which routes to 'D' instead of 'A'; current 661, created 539 in mode
// 2 becomes 661 and routes to 'A'. A created version of 515 in mode 1 stays 515.
uint16_t AdjustCreatedVersion(uint16_t currentVersion, uint16_t createdVersion, uint8_t pageLayoutMode) {
  bool createdOn2000OrEarlier = createdVersion == 515 || createdVersion == 539;
  if (pageLayoutMode == 1 && !createdOn2000OrEarlier) return 539;
  if (pageLayoutMode == 2 && createdOn2000OrEarlier) return currentVersion;
  return createdVersion;
}

char RouteVersions(uint16_t currentVersion, uint16_t createdVersion) {
  for (const RouteRow& row : RouteTable())
    if (Matches(row.current, currentVersion) && Matches(row.created, createdVersion)) return row.outcome;
  // No row fits, and the caller then asks the user. Zeros from a lost boot page end here too, even
  // when mode 1 has turned the created version into 539.
  return 0;
}

// An outcome without a row, 0 included, changes nothing.
void ApplyRouteOutcome(AppState& app, char outcome) {
  for (const RouteOutcome& o : kOutcomes) {
    if (o.name != outcome) continue;
    app.m_nCatalogFormat = o.catalogFormat;
    Write(app.m_bVersion2005, o.version2005);
    Write(app.m_bVersion2008, o.version2008);
    Write(app.m_bVersion2012, o.version2012);
    Write(app.m_bCreatedOn2000, o.createdOn2000);
    Write(app.m_bVersion70, o.version70);
    Write(app.m_bTornPageDetection, o.tornPageDetection);
    return;
  }
}

// kCancelled has no profile, so it writes nothing. The catalogue format is not set here: the
// caller derives it from m_bCatalog2005Chosen afterwards.
void ApplyVersionChoice(AppState& app, VersionChoice choice) {
  uint8_t mode = app.m_nPageLayoutMode;
  for (const ChoiceProfile& p : kChoiceProfiles) {
    if (p.choice != choice) continue;
    Write(app.m_bVersion70, p.version70);
    Write(app.m_bVersion2005, p.version2005);
    Write(app.m_bVersion2008, p.version2008);
    Write(app.m_bVersion2012, p.version2012);
    Write(app.m_bCreatedOn2000, p.createdOn2000.For(mode));
    Write(app.m_bCatalog2005Chosen, p.catalog2005);
    Write(app.m_bTornPageDetection, p.tornPageDetection.For(mode));
    // The numbers read from the boot page are replaced, so later code sees the chosen version. In
    // a layout mode other than 1 or 2, a created version that depends on the layout stays as it
    // was.
    Write(app.m_nCurrentVersion, p.currentVersion);
    Write(app.m_nCreatedVersion, p.createdVersion.For(mode));
    app.m_strVersionLabel = p.label;
    return;
  }
}

// The comparison is exact and case counts: "v2005" is found, while "V2005" gives kCancelled, as
// does any unknown key.
VersionChoice VersionChoiceOfKey(const std::string& key) {
  for (const ChoiceKey& k : kChoiceKeys)
    if (key == k.key) return k.choice;
  return VersionChoice::kCancelled;
}

std::string VersionChoiceKeys() {
  std::string keys;
  // The separator goes in only once something is in the list, giving "v70, v2000, ..." with no
  // comma at either end.
  for (const ChoiceKey& k : kChoiceKeys) keys += (keys.empty() ? "" : ", ") + std::string(k.key);
  return keys;
}

std::u16string VersionChoiceReason(bool bootPageLost, uint16_t currentVersion, uint16_t createdVersion) {
  // Tested first, because after a lost boot page the two numbers are not what the file held and
  // would mislead in the message.
  if (bootPageLost)
    return u"The boot page (page 9) of this database is damaged, so its version could not be read: choose the "
           u"version of SQL Server that wrote the file.";
  return text::Format("The versions the boot page holds (current %u, created %u) name no layout this program "
                      "knows: choose the version of SQL Server that wrote the file.",
                      currentVersion, createdVersion);
}
