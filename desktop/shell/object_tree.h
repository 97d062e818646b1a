// The object tree's model: root (the database file), categories, tables with their eight
// folders, and the programmable objects. Items keep what a click needs (the table's place
// in the catalogue's list, its column titles, the script kind of an object), so the window
// never reads the engine's lists. Only the root, "Tables" and the tables carry check
// boxes; they choose what Save writes.
#pragma once

#include <QStandardItemModel>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

#include "desktop/tasks/tree_nodes.h"

class ObjectTreeModel : public QStandardItemModel {
 public:
  enum Role { kKindRole = Qt::UserRole + 1, kTableIndexRole, kColumnsRole, kScriptKindRole };
  // Kinds of items beyond the TreeItemKind of the published nodes.
  enum ItemKind { kRoot = 100, kCategory, kFolder, kLeaf };

  explicit ObjectTreeModel(QObject* parent = nullptr);

  // The bare root (no check box): the application title before a database is chosen.
  void ResetToRoot(const QString& text);
  // Root (checked) with its categories, as a repair starts publishing.
  void ResetWithCategories(const QString& rootText);
  void AddTable(const TreeNode& node);
  // A table appended last under "Tables" (a twin found while counting), not sorted in.
  void AppendTable(const TreeNode& node);
  void AddObject(int kind, const QString& name);

  QStandardItem* Root() const;
  QStandardItem* Tables() const;
  bool HasCatalogue() const;
  // The table names under "Tables" in tree order; the checked ones only.
  QStringList TableNames() const;
  QStringList CheckedTableNames() const;
  // The first table item whose text equals `name` exactly (case-insensitive for bold).
  void UncheckTable(const QString& name);
  void SetTableBold(const QString& name);
  // Takes the tables whose text holds "(delete)" after its start out of the tree, and
  // puts them back, checked, sorted in, as they were drawn.
  void HideDeletedTables();
  void ShowDeletedTables();
  // The ScriptKind of an item under a folder or category of scriptable objects; 0 else.
  static int ScriptKindOf(const QStandardItem* item);

 private:
  QStandardItem* Category(const QString& label) const;
  QStandardItem* MakeTableItem(const TreeNode& node);
  void OnItemChanged(QStandardItem* item);
  void UpdateParentCheck(QStandardItem* item);
  void PropagateCheckDown(QStandardItem* item);

  std::vector<std::unique_ptr<QStandardItem>> hiddenTables_;  // taken out by the twins' toggle
  bool updating_ = false;
};

// One step of the find panel's walk from `start` (the current item) to the next item whose
// text matches, forward or backward, through collapsed items as well; an invalid index
// when none is left. `expanded` tells whether the root shows its children (the forward
// walk from the root takes the first visible item).
QModelIndex SearchTree(const QStandardItemModel& model, const QModelIndex& start, const QString& pattern, bool matchCase,
                       bool forward, bool wholeWord, const std::function<bool(const QModelIndex&)>& expanded);
