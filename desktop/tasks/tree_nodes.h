// What the object tree shows of the catalogue, built on the task thread: every node
// carries its own texts, so the window never reads the tool's lists while a task runs.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

class CSqlRecoveryTool;
struct StructTableInfo;

// One folder under a table node ("Columns", "Primary Keys", ...) with its children.
struct TreeFolder {
  std::u16string label;
  std::vector<std::u16string> items;
};

// One node of the object tree, as the task thread sends it.
struct TreeNode {
  int kind = 0;                 // a TreeItemKind
  std::u16string name;          // the node's text
  int tableIndex = -1;          // a table: its place in the tool's table list
  bool deletedRows = false;     // a dropped table or a deleted-rows twin
  std::vector<TreeFolder> folders;  // a table: its eight folders in tree order
  std::vector<std::u16string> columnNames;  // a table: the grid's column titles
};

// The labels of a table's folders, in tree order.
extern const char* const kTableFolderLabels[8];

// The category of the tree that holds the programmable objects of a TreeItemKind
// ("Stored Procedures", "Views", ...); null for the other kinds.
const char* TreeCategoryOfKind(int kind);

// The ScriptKind of the nodes under the folder or category labelled `label`: selected, such
// a node shows its script in the script pane. 0 when they show none (columns, tables).
int ScriptKindOfFolder(std::u16string_view label);

// The table node of `table` (at `tableIndex` in the tool's list): columns with their
// types, primary key, unique keys, foreign keys, check constraints, indexes, the column
// defaults and the statistics of its keys and indexes.
TreeNode TableTreeNode(const CSqlRecoveryTool& tool, const StructTableInfo& table, int tableIndex);
