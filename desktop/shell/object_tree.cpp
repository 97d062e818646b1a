/*
 * Keeps the object tree as a standard item model and searches it. A reset builds the root, with or
 * without the categories, and the add methods then hang tables and objects under the category
 * found by its label; without categories they do nothing. Tick boxes on the root, on Tables and on
 * the tables are kept in step: a change spreads down to the children, and the parents are worked
 * out again from theirs. The shared flag updating_ mutes the change handler while the model edits
 * itself. Tables marked as deleted can be moved out of the tree and back without being rebuilt.
 */
#include "desktop/shell/object_tree.h"

#include <QFont>

#include "desktop/shell/qt_bridge.h"
#include "desktop/tasks/desktop_events.h"
#include "desktop/tasks/tree_search.h"

namespace {

// These labels are also lookup keys: Category compares them letter for letter, so a spelling
// changed here must change in each lookup too, "Programmablity" included.
const char* const kTopCategories[] = {"Tables", "Views", "Synonyms", "Programmablity"};
const char* const kProgrammability[] = {"Stored Procedures", "Functions", "Triggers", "Assemblies",
                                        "Data Types",        "Rules",     "Defaults", "Sequences"};

QStandardItem* Item(const QString& text, int kind) {
  auto* item = new QStandardItem(text);
  item->setEditable(false);
  item->setData(kind, ObjectTreeModel::kKindRole);
  return item;
}

void MakeCheckable(QStandardItem* item, Qt::CheckState state) {
  item->setCheckable(true);
  item->setCheckState(state);
}

// Inserts `item` among the children of `parent` in alphabetical order, ignoring case; the
// children's own children keep their order (a table's columns stay in column order).
void InsertSorted(QStandardItem* parent, QStandardItem* item) {
  // The scan stops at the first greater text, so it relies on the children being sorted already.
  // Equal names go after the existing one: "orders" added to "Accounts", "Orders", "Zones" lands
  // at row 2.
  int row = 0;
  while (row < parent->rowCount() && parent->child(row)->text().compare(item->text(), Qt::CaseInsensitive) <= 0) ++row;
  parent->insertRow(row, item);
}

}  // namespace

ObjectTreeModel::ObjectTreeModel(QObject* parent) : QStandardItemModel(parent) {
  connect(this, &QStandardItemModel::itemChanged, this, [this](QStandardItem* item) { OnItemChanged(item); });
}

void ObjectTreeModel::ResetToRoot(const QString& text) {
  updating_ = true;
  clear();
  // Tables set aside belong to the old tree; kept, they would turn up in the next database's list.
  hiddenTables_.clear();
  appendRow(Item(text, kRoot));
  updating_ = false;
}

void ObjectTreeModel::ResetWithCategories(const QString& rootText) {
  updating_ = true;
  clear();
  hiddenTables_.clear();
  QStandardItem* root = Item(rootText, kRoot);
  MakeCheckable(root, Qt::Checked);
  appendRow(root);
  for (const char* label : kTopCategories) {
    QStandardItem* category = Item(QString::fromUtf8(label), kCategory);
    if (category->text() == QStringLiteral("Tables")) MakeCheckable(category, Qt::Checked);
    root->appendRow(category);
  }
  // The lookup works only once the root and its categories are in the model, since Category starts
  // from Root.
  QStandardItem* programmability = Category(QStringLiteral("Programmablity"));
  for (const char* label : kProgrammability) programmability->appendRow(Item(QString::fromUtf8(label), kCategory));
  updating_ = false;
}

QStandardItem* ObjectTreeModel::Root() const { return invisibleRootItem()->child(0); }

QStandardItem* ObjectTreeModel::Category(const QString& label) const {
  QStandardItem* root = Root();
  if (!root) return nullptr;
  for (int i = 0; i < root->rowCount(); ++i) {
    QStandardItem* child = root->child(i);
    if (child->text() == label) return child;
    // One level deeper only categories count. Tables is searched before Views, so without the kind
    // test a table named "Views" would be returned in place of the category.
    for (int k = 0; k < child->rowCount(); ++k)
      if (child->child(k)->text() == label && child->child(k)->data(kKindRole).toInt() == kCategory)
        return child->child(k);
  }
  return nullptr;
}

QStandardItem* ObjectTreeModel::Tables() const { return Category(QStringLiteral("Tables")); }

bool ObjectTreeModel::HasCatalogue() const { return Root() && Root()->rowCount() > 0; }

QStandardItem* ObjectTreeModel::MakeTableItem(const TreeNode& node) {
  QStandardItem* table = Item(ToQString(node.name), TREE_ITEM_TABLE);
  MakeCheckable(table, Qt::Checked);
  // The index and the column names travel on the item itself, so they survive sorting, hiding and
  // showing again.
  table->setData(node.tableIndex, kTableIndexRole);
  QStringList columns;
  for (const std::u16string& c : node.columnNames) columns << ToQString(c);
  table->setData(columns, kColumnsRole);
  if (node.deletedRows) table->setForeground(QColor(160, 40, 40));
  for (const TreeFolder& folder : node.folders) {
    QStandardItem* f = Item(ToQString(folder.label), kFolder);
    for (const std::u16string& text : folder.items) f->appendRow(Item(ToQString(text), kLeaf));
    table->appendRow(f);
  }
  return table;
}

void ObjectTreeModel::AddTable(const TreeNode& node) {
  QStandardItem* tables = Tables();
  if (!tables) return;
  updating_ = true;
  InsertSorted(tables, MakeTableItem(node));
  updating_ = false;
}

void ObjectTreeModel::AppendTable(const TreeNode& node) {
  QStandardItem* tables = Tables();
  if (!tables) return;
  updating_ = true;
  tables->appendRow(MakeTableItem(node));
  updating_ = false;
  // The new table arrives ticked, so the boxes above may change: if all the others were unticked,
  // Tables goes from unticked to partly ticked, and the root with it.
  UpdateParentCheck(tables);
}

void ObjectTreeModel::AddObject(int kind, const QString& name) {
  const char* label = TreeCategoryOfKind(kind);
  // A kind without a category label, or a tree without categories, drops the object silently.
  QStandardItem* category = label ? Category(QString::fromUtf8(label)) : nullptr;
  if (!category) return;
  InsertSorted(category, Item(name, kind));
}

QStringList ObjectTreeModel::TableNames() const {
  QStringList names;
  if (QStandardItem* tables = Tables())
    for (int i = 0; i < tables->rowCount(); ++i) names << tables->child(i)->text();
  return names;
}

QStringList ObjectTreeModel::CheckedTableNames() const {
  QStringList names;
  QStandardItem* tables = Tables();
  // Partly ticked Tables still goes through the loop, which picks the ticked tables. Hidden tables
  // are not in the tree and so are never listed.
  if (!tables || tables->checkState() == Qt::Unchecked) return names;
  for (int i = 0; i < tables->rowCount(); ++i)
    if (tables->child(i)->checkState() == Qt::Checked) names << tables->child(i)->text();
  return names;
}

void ObjectTreeModel::UncheckTable(const QString& name) {
  QStandardItem* tables = Tables();
  if (!tables) return;
  for (int i = 0; i < tables->rowCount(); ++i) {
    if (tables->child(i)->text() != name) continue;
    tables->child(i)->setCheckState(Qt::Unchecked);  // OnItemChanged brings the parents up to date
    return;
  }
}

void ObjectTreeModel::SetTableBold(const QString& name) {
  QStandardItem* tables = Tables();
  if (!tables) return;
  for (int i = 0; i < tables->rowCount(); ++i) {
    QStandardItem* item = tables->child(i);
    if (item->text().compare(name, Qt::CaseInsensitive) != 0) continue;
    QFont font = item->font();
    font.setBold(true);
    item->setFont(font);
    return;
  }
}

void ObjectTreeModel::HideDeletedTables() {
  QStandardItem* tables = Tables();
  if (!tables) return;
  // Runs from the last row up, because taking a row out shifts the rows below it.
  for (int i = tables->rowCount() - 1; i >= 0; --i) {
    // The mark must follow at least one character: "Orders(delete)" matches at 6 and is hidden,
    // while a name that begins with the mark gives 0 and stays.
    if (tables->child(i)->text().indexOf(QStringLiteral("(delete)")) <= 0) continue;
    // The item itself is kept aside, so that it comes back as it was drawn (red, and bold
    // when it has records) with its folders.
    QList<QStandardItem*> row = tables->takeRow(i);
    // takeRow hands ownership to the caller. Inserting at the front undoes the backward walk, so
    // the list keeps the tree's order.
    hiddenTables_.insert(hiddenTables_.begin(), std::unique_ptr<QStandardItem>(row.value(0)));
  }
  // With the rows gone the remaining tables decide: if the only unticked table was hidden, Tables
  // becomes fully ticked.
  UpdateParentCheck(tables);
}

void ObjectTreeModel::ShowDeletedTables() {
  QStandardItem* tables = Tables();
  if (!tables) return;
  updating_ = true;
  for (std::unique_ptr<QStandardItem>& item : hiddenTables_) {
    // A table comes back ticked even if it was unticked when hidden.
    item->setCheckState(Qt::Checked);
    // release passes ownership back to the tree, so clearing the list afterwards deletes no item.
    InsertSorted(tables, item.release());
  }
  hiddenTables_.clear();
  updating_ = false;
  UpdateParentCheck(tables);
}

int ObjectTreeModel::ScriptKindOf(const QStandardItem* item) {
  // The root has no parent item and gives 0, as do categories, folders and tables below; for the
  // rest the parent's label decides the kind.
  if (!item || !item->parent()) return 0;
  int kind = item->data(kKindRole).toInt();
  if (kind == kCategory || kind == kFolder || kind == TREE_ITEM_TABLE) return 0;
  // The task side's rule, which probe script follows too.
  return ScriptKindOfFolder(FromQString(item->parent()->text()));
}

void ObjectTreeModel::OnItemChanged(QStandardItem* item) {
  // Setting a check state raises itemChanged again, so without this guard the handler would
  // re-enter itself for each box it sets.
  if (updating_ || !item->isCheckable()) return;
  updating_ = true;
  // A partly checked box clicked becomes unchecked; the framework's tristate step is not ours.
  if (item->checkState() == Qt::PartiallyChecked) item->setCheckState(Qt::Checked);
  PropagateCheckDown(item);
  if (item->parent()) UpdateParentCheck(item->parent());
  updating_ = false;
}

void ObjectTreeModel::PropagateCheckDown(QStandardItem* item) {
  Qt::CheckState state = item->checkState();
  for (int i = 0; i < item->rowCount(); ++i) {
    QStandardItem* child = item->child(i);
    if (!child->isCheckable()) continue;
    child->setCheckState(state);
    PropagateCheckDown(child);
  }
}

void ObjectTreeModel::UpdateParentCheck(QStandardItem* item) {
  // The old flag value is put back at the end, since this runs both inside OnItemChanged, where
  // the flag must stay set, and on its own.
  bool was = updating_;
  updating_ = true;
  for (QStandardItem* at = item; at; at = at->parent()) {
    if (!at->isCheckable()) continue;
    int boxed = 0, checked = 0, partly = 0;
    for (int i = 0; i < at->rowCount(); ++i) {
      QStandardItem* child = at->child(i);
      if (!child->isCheckable()) continue;
      ++boxed;
      if (child->checkState() == Qt::Checked) ++checked;
      if (child->checkState() == Qt::PartiallyChecked) ++partly;
    }
    // Three ticked tables of three give ticked, one of three partly ticked, none unticked. A
    // partly ticked child makes its parent partly ticked too, which carries the state from Tables
    // to the root. With no boxed children 0 equals 0, so an empty Tables counts as ticked.
    at->setCheckState(checked == boxed ? Qt::Checked : (checked || partly) ? Qt::PartiallyChecked : Qt::Unchecked);
  }
  updating_ = was;
}

namespace {

// Finds the next or previous sibling of the item, or else that of its nearest ancestor having one.
// From the last column of a table's last folder, forward leads to the next table. An invalid index
// means the tree's edge was reached.
QModelIndex NextSiblingUp(const QStandardItemModel& model, QModelIndex at, bool forward) {
  for (; at.isValid(); at = at.parent()) {
    int row = at.row() + (forward ? 1 : -1);
    if (row >= 0 && row < model.rowCount(at.parent())) return model.index(row, 0, at.parent());
  }
  return {};
}

}  // namespace

QModelIndex SearchTree(const QStandardItemModel& model, const QModelIndex& start, const QString& pattern, bool matchCase,
                       bool forward, bool wholeWord, const std::function<bool(const QModelIndex&)>& expanded) {
  // The start item itself is not tested, so passing the last hit moves on to another one. The
  // search does not wrap round: past the edge it returns an invalid index. Whether items are
  // expanded is asked only for the root, when the search starts there; later steps enter collapsed
  // items too.
  if (pattern.isEmpty() || model.rowCount() == 0) return {};
  QModelIndex root = model.index(0, 0);
  QModelIndex candidate;
  if (!start.isValid() || start == root) {
    // From the root: the first visible item after it forward; nothing before it.
    if (forward && model.rowCount(root) > 0 && expanded(root)) candidate = model.index(0, 0, root);
  } else if (forward) {
    candidate = model.rowCount(start) > 0 ? model.index(0, 0, start) : NextSiblingUp(model, start, true);
  } else {
    candidate = NextSiblingUp(model, start, false);
  }
  const std::u16string needle = FromQString(pattern);
  while (candidate.isValid() && candidate != root) {
    std::u16string haystack = FromQString(model.data(candidate).toString());
    if (SearchTextMatches(haystack, needle, matchCase, wholeWord)) return candidate;
    int children = model.rowCount(candidate);
    if (forward)
      candidate = children > 0 ? model.index(0, 0, candidate) : NextSiblingUp(model, candidate, true);
    else
      candidate = children > 0 ? model.index(children > 1 ? 1 : 0, 0, candidate) : NextSiblingUp(model, candidate, false);
  }
  return {};
}
