/*
 * Builds the tree node of a table from the recovery tool's lists and translates between item
 * kinds, folder labels and script kinds. The label text is the link between these parts:
 * ScriptKindOfFolder finds a script kind by comparing the label with kScriptFolders, so a label
 * changed in one place and not in the other gives 0. TableTreeNode copies the strings it needs, so
 * the finished node does not refer back to the tool.
 */
#include "desktop/tasks/tree_nodes.h"

#include <algorithm>
#include <iterator>

#include "desktop/tasks/desktop_events.h"
#include "engine/recovery_tool.h"

// TableTreeNode fills the folders by fixed positions 0 to 7, so a change of order here must be
// made there as well.
const char* const kTableFolderLabels[8] = {"Columns",      "Table Defaults", "Primary Keys", "Unique Keys",
                                           "Foreign Keys", "Constraints",    "Indexes",      "Statistics"};

namespace {

// The folders whose children have scripts, in ScriptKind order from 1.
const char* const kScriptFolders[] = {"Views",       "Functions",    "Stored Procedures", "Rules",
                                      "Data Types",  "Defaults",     "Triggers",          "Primary Keys",
                                      "Unique Keys", "Foreign Keys", "Constraints",       "Indexes",
                                      "Table Defaults", "Sequences", "Synonyms",          "Statistics"};

}  // namespace

const char* TreeCategoryOfKind(int kind) {
  switch (kind) {
    case TREE_ITEM_PROCEDURE: return "Stored Procedures";
    case TREE_ITEM_FUNCTION: return "Functions";
    case TREE_ITEM_VIEW: return "Views";
    case TREE_ITEM_SYNONYM: return "Synonyms";
    case TREE_ITEM_TRIGGER: return "Triggers";
    case TREE_ITEM_SEQUENCE: return "Sequences";
    case TREE_ITEM_DEFAULT: return "Defaults";
    case TREE_ITEM_RULE: return "Rules";
    case TREE_ITEM_DATA_TYPE: return "Data Types";
    default: return nullptr;
  }
}

// The result is the position in kScriptFolders plus one: "Views" gives 1, "Statistics" gives 16,
// and "Columns", which is not listed, gives 0. Moving an entry renumbers the kinds behind it.
int ScriptKindOfFolder(std::u16string_view label) {
  for (size_t i = 0; i < std::size(kScriptFolders); ++i) {
    std::string_view folder = kScriptFolders[i];
    // The sizes are compared first because std::equal would otherwise read past a shorter label.
    // Comparing char with char16_t works since the labels are plain ASCII.
    if (label.size() == folder.size() && std::equal(folder.begin(), folder.end(), label.begin()))
      return static_cast<int>(i) + 1;
  }
  return 0;
}

TreeNode TableTreeNode(const CSqlRecoveryTool& tool, const StructTableInfo& table, int tableIndex) {
  const AppState& app = tool.App();
  // Chooses between the older and the later catalogue fields for the defaults, the primary key and
  // the foreign keys below.
  const bool later = app.m_bVersion2005 || app.m_bVersion2008;
  TreeNode node;
  node.kind = TREE_ITEM_TABLE;
  node.name = table.m_strDisplayName;
  node.tableIndex = tableIndex;
  node.deletedRows = table.m_byKind == 1 || table.m_byKind == 2;
  // The folders get their full size before the references below are taken; resizing the vector
  // afterwards would leave those references dangling.
  node.folders.resize(8);
  for (size_t i = 0; i < 8; ++i) {
    const char* label = kTableFolderLabels[i];
    node.folders[i].label.assign(label, label + std::char_traits<char>::length(label));
  }
  auto& columns = node.folders[0].items;
  auto& defaults = node.folders[1].items;
  auto& primary = node.folders[2].items;
  auto& unique = node.folders[3].items;
  auto& foreign = node.folders[4].items;
  auto& constraints = node.folders[5].items;
  auto& indexes = node.folders[6].items;
  auto& statistics = node.folders[7].items;

  // Both lists grow together, so item i of the folder and columnNames[i] are the same column. A
  // column Id of type int shows as "Id(int)", while the grid title stays "Id".
  for (const StructColumnInfo& column : table.m_pColumns) {
    columns.push_back(column.m_strName + u"(" + column.m_strTypeText + u")");
    node.columnNames.push_back(column.m_strName);
  }
  // A status of 2 is accepted for every version; 0 counts only when neither later-version flag is
  // set.
  for (const StructDefaultInfo& d : tool.m_pDefaults)
    if (d.m_nParentId == table.m_nObjectId && (d.m_nStatusHigh == 2 || (!later && d.m_nStatusHigh == 0)))
      defaults.push_back(d.m_strName);
  const std::u16string& pk = later ? table.m_strPkName : table.m_strPkName2000;
  if (!pk.empty()) primary.push_back(pk);
  for (const auto& key : table.m_listUniqueKeys)
    if (key) unique.push_back(key->m_strName);
  // The 2008 layout without rows of its own keeps its foreign keys in the older list.
  bool olderList = !later || (app.m_bVersion2008 && tool.m_arrFkey2005.empty());
  // Just one of the two lists is read, so a key present in both is not shown twice. With the 2005
  // flag alone, an empty newer list means no foreign keys.
  if (olderList) {
    for (const structFkey& key : tool.m_arrFkey)
      if (key.m_nTableId == table.m_nObjectId) foreign.push_back(key.m_strName);
  } else {
    for (const Fkey2005& key : tool.m_arrFkey2005)
      if (key.m_nTableId == table.m_nObjectId) foreign.push_back(key.m_strName);
  }
  for (const structCheckCons& check : tool.m_arrCheckCons)
    if (check.m_nTableId == table.m_nObjectId) constraints.push_back(check.m_strName);
  for (const auto& index : table.m_listIndexes)
    if (index) indexes.push_back(index->m_strName);
  // XML keys share the Indexes folder, and so also reach the statistics copied from it below.
  for (const StructXmlkey& key : table.m_arrXmlKeys) indexes.push_back(key.m_strName);
  // Every key and index keeps statistics of the same name.
  statistics = primary;
  // These are copies, so the primary, unique and index lists must be complete by now. PK_A, UQ_A
  // and IX_A give three statistics in that order.
  statistics.insert(statistics.end(), unique.begin(), unique.end());
  statistics.insert(statistics.end(), indexes.begin(), indexes.end());
  return node;
}
