// What the task thread tells the main window beyond the engine's own messages: the tree,
// the counting dialog, bold table nodes and the script pane.
#pragma once

#include <string>
#include <vector>

#include "desktop/tasks/tree_nodes.h"
#include "engine/engine_events.h"

enum TreeItemKind : int {
  TREE_ITEM_RESET = 1,         // empty the tree, build root and categories
  TREE_ITEM_TABLE = 2,         // a table with its folders
  TREE_ITEM_PROCEDURE = 3,
  TREE_ITEM_FUNCTION = 4,
  TREE_ITEM_VIEW = 5,
  TREE_ITEM_SYNONYM = 6,
  TREE_ITEM_TRIGGER = 7,
  TREE_ITEM_SEQUENCE = 8,
  TREE_ITEM_DEFAULT = 9,
  TREE_ITEM_RULE = 10,
  TREE_ITEM_DATA_TYPE = 11,
  TREE_ITEM_COLLECT_TABLES = 12,  // the tree hands back its table names in tree order
  TREE_ITEM_DONE = 13,            // expand and select the root
};

// The "Counting Table Records" dialog: open, close unless stopped, close.
enum CountingDialogAction : int { COUNTING_OPEN = 1, COUNTING_CLOSE_UNLESS_STOPPED = 2, COUNTING_CLOSE = 3 };

class DesktopEvents : public EngineEvents {
 public:
  // Sent: one node of the object tree with all its texts.
  virtual void TreeItem(const TreeNode& node) {}
  // Sent with TREE_ITEM_COLLECT_TABLES: the table names in the order the tree shows them.
  // Empty when no tree keeps an order of its own: the list order then holds.
  virtual std::vector<std::u16string> TreeTables() { return {}; }
  // Sent: a table node appended under "Tables" while the repair counts (a deleted-rows
  // twin); the tree keeps its order and puts the node last.
  virtual void TreeAppendTable(const TreeNode& node) {}
  virtual void CountingDialog(int action) {}
  // Sent: the table's node is drawn bold (it holds records).
  virtual void TableNodeBold(const std::u16string& displayName) {}
  // Sent: the script of `object` (the node text the request named) for the script pane.
  virtual void ScriptReady(const std::u16string& object, const std::u16string& script) {}
  // Sent: the table of save row `row` has been written; its node is unchecked.
  virtual void TableSaved(int row) {}
};
