// What the object tree shows of the catalogue, built on the task thread: every node
// carries its own texts, so the window never reads the tool's lists while a task runs.
#pragma once

#include <string>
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

// The table node of `table` (at `tableIndex` in the tool's list): columns with their
// types, primary key, unique keys, foreign keys, check constraints, indexes, the column
// defaults and the statistics of its keys and indexes.
TreeNode TableTreeNode(const CSqlRecoveryTool& tool, const StructTableInfo& table, int tableIndex);
