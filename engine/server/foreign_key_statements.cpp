/*
 * Writes the SQL text that adds a foreign key, and rewrites kept check-constraint statements for
 * another table or constraint name. A foreign key takes one of two paths by its layout flag; each
 * looks its status byte up in a table of known forms, which decides the clauses after REFERENCES
 * and the statement that follows. Check statements are edited in place by text search, so the
 * spacing and brackets searched for must match the stored text exactly. Nothing is kept between
 * calls, so a caller can ask again with another suffix after a refusal.
 */
#include "engine/server/foreign_key_statements.h"

#include "engine/server/table_names.h"
#include "engine/values/quoting.h"

namespace {

// Columns by id, each bracketed after `before`, separated by ","; an id that matches no
// column keeps its separator.
std::u16string ColumnList(const StructTableInfo& table, const std::vector<uint32_t>& ids, const char16_t* before) {
  std::u16string list;
  for (size_t i = 0; i < ids.size(); ++i) {
    if (const StructColumnInfo* column = ColumnOfId(table, ids[i])) list += before + QuoteName(column->m_strName);
    if (i + 1 < ids.size()) list += u",";
  }
  return list;
}

// The head and the ending are independent: 0x14 adds the key WITH NOCHECK and then writes CHECK
// CONSTRAINT, while 0x04 has the same head and no second statement.
struct Form2005 {
  uint8_t bits;
  bool noCheckHead;
  const char16_t* actions;
  enum { kNone, kCheck, kNoCheck } ending;
};

// The status bits of a 2005-and-later key as the catalogue sets them.
constexpr Form2005 kForms2005[] = {
    {0x00, false, u"", Form2005::kNone},
    {0x10, false, u" ON UPDATE CASCADE ", Form2005::kCheck},
    {0x40, false, u" ON DELETE CASCADE ", Form2005::kCheck},
    {0x50, false, u" ON DELETE CASCADE ON UPDATE CASCADE ", Form2005::kCheck},
    {0x04, true, u"", Form2005::kNone},
    {0x05, true, u"", Form2005::kNone},
    {0x15, true, u"", Form2005::kNone},
    {0x45, true, u"", Form2005::kNone},
    {0x14, true, u" ON UPDATE CASCADE ", Form2005::kCheck},
    {0x44, true, u" ON DELETE CASCADE ", Form2005::kCheck},
    {0x54, true, u" ON DELETE CASCADE ON UPDATE CASCADE", Form2005::kCheck},
    {0x55, true, u" ON DELETE CASCADE ON UPDATE CASCADE", Form2005::kNoCheck},
    {0x06, true, u" NOT FOR REPLICATION ", Form2005::kCheck},
    {0x16, true, u" ON UPDATE CASCADE NOT FOR REPLICATION ", Form2005::kCheck},
    {0x46, true, u" ON DELETE CASCADE  NOT FOR REPLICATION ", Form2005::kCheck},
    {0x56, true, u" ON DELETE CASCADE ON UPDATE CASCADE NOT FOR REPLICATION ", Form2005::kCheck},
    {0x07, true, u"", Form2005::kNoCheck},
    {0x17, true, u" ON UPDATE CASCADE NOT FOR REPLICATION", Form2005::kNoCheck},
    {0x47, true, u" ON DELETE CASCADE NOT FOR REPLICATION", Form2005::kNoCheck},
    {0x57, true, u" ON DELETE CASCADE ON UPDATE CASCADE NOT FOR REPLICATION", Form2005::kNoCheck},
};

// 7.0/2000 status bits: the actions after the REFERENCES clause and the statement after it.
struct Form2000 {
  uint8_t bits;
  const char16_t* actions;
  // False still writes a second statement, CHECK CONSTRAINT; this layout has no form that leaves
  // it out.
  bool noCheck;
};
constexpr Form2000 kForms2000[] = {
    {0x00, u"", false},
    {0x0C, u" NOT FOR REPLICATION ", false},
    {0x10, u" ON DELETE CASCADE", false},
    {0x1C, u" ON DELETE CASCADE NOT FOR REPLICATION ", false},
    {0x20, u" ON UPDATE CASCADE", false},
    {0x2C, u" ON UPDATE CASCADE NOT FOR REPLICATION ", false},
    {0x30, u" ON UPDATE CASCADE ON DELETE CASCADE", false},
    {0x3C, u" ON UPDATE CASCADE ON DELETE CASCADE NOT FOR REPLICATION ", false},
    {0x18, u" ON DELETE CASCADE", false},
    {0x28, u" ON UPDATE CASCADE", false},
    {0x38, u" ON DELETE CASCADE ON UPDATE CASCADE", false},
    {0x09, u"", true},
    {0x0D, u" NOT FOR REPLICATION ", true},
};

}  // namespace

// In the older layout a key without m_bKnown is written unnamed, so `suffix` changes nothing
// there.
std::u16string ForeignKeyStatement(const ForeignKeyScript& key, const StructTableInfo& table,
                                   const std::u16string& tableName, const StructTableInfo& ref,
                                   const std::u16string& refName, const std::u16string& suffix) {
  // The suffix is joined before quoting so that it lands inside the brackets: FK_a with _$$dup1
  // becomes [FK_a_$$dup1].
  const std::u16string name = QuoteName(key.m_strName + suffix);
  if (!key.m_bLayout2005) {
    std::u16string s = u"ALTER TABLE  " + tableName;
    // A key whose object is missing is added without a name, which the server gives it.
    if (key.m_bKnown)
      s += std::u16string(key.m_nStatus == 2 ? u" WITH CHECK ADD CONSTRAINT" : u" WITH NOCHECK ADD CONSTRAINT") + u" " +
           name;
    else
      s += u" ADD";
    s += u" FOREIGN KEY ( " + ColumnList(table, key.m_arrColumns, u" ") + u" ) REFERENCES " + refName + u"(" +
         ColumnList(ref, key.m_arrRefColumns, u" ") + u")";
    const Form2000* form = nullptr;
    for (const Form2000& f : kForms2000)
      if (f.bits == key.m_byStatusBits) form = &f;
    // An unnamed key cannot be addressed by a CHECK CONSTRAINT statement, and bits outside the
    // table, such as 0x08, give no actions, so both end after the column list.
    if (!form || !key.m_bKnown) return s;
    return s + form->actions + u"\r\n\r\n ALTER TABLE " + tableName +
           (form->noCheck ? u" NOCHECK CONSTRAINT " : u" CHECK CONSTRAINT") + name + u" ";
  }
  const uint8_t c = key.m_byStatusBits;
  // The fallback for unlisted bits has an ending in every case. For example, 0x11 gives WITH
  // CHECK, ON UPDATE CASCADE and then NOCHECK CONSTRAINT.
  Form2005 composed{c, (c & 0x04) != 0, u"", (c & 0x01) ? Form2005::kNoCheck : Form2005::kCheck};
  // Bits outside the known forms: the key is still written whole, from the bits it has.
  std::u16string actions;
  if (c & 0x40) actions += u" ON DELETE CASCADE";
  if (c & 0x10) actions += u" ON UPDATE CASCADE";
  if (c & 0x02) actions += u" NOT FOR REPLICATION";
  if (!actions.empty()) actions += u" ";
  const Form2005* form = &composed;
  // A listed form replaces the composed one entirely: 0x15 is written without actions or ending,
  // although its single bits would compose both.
  for (const Form2005& f : kForms2005)
    if (f.bits == c) form = &f;
  std::u16string s = u"ALTER TABLE " + tableName + (form->noCheckHead ? u" WITH NOCHECK " : u" WITH CHECK ") +
                     u"ADD CONSTRAINT " + name + u" FOREIGN KEY (" + ColumnList(table, key.m_arrColumns, u"") +
                     u") REFERENCES " + refName + u"(" + ColumnList(ref, key.m_arrRefColumns, u"") + u")" +
                     (form == &composed ? actions.c_str() : form->actions);
  if (form->ending == Form2005::kCheck) s += u" ALTER TABLE " + tableName + u" CHECK CONSTRAINT" + name + u" ";
  if (form->ending == Form2005::kNoCheck) s += u" ALTER TABLE " + tableName + u" NOCHECK CONSTRAINT" + name + u" ";
  return s;
}

std::u16string CheckStatementFor(const std::u16string& statement, const std::u16string& stored,
                                 const std::u16string& target, const std::u16string& suffix) {
  std::u16string s = statement;
  if (target != stored) {
    // The table is named after "ALTER TABLE " (one or two blanks) in both statements.
    for (const std::u16string head : {u"ALTER TABLE  ", u"ALTER TABLE "}) {
      // The blank after the name makes the match cover the whole name, so a stored [a] does not
      // match the start of [a].[b].
      std::u16string from = head + stored + u" ", to = head + target + u" ";
      // The search resumes behind the inserted text, so a target that contains the stored name is
      // not replaced again.
      for (size_t at = s.find(from); at != std::u16string::npos; at = s.find(from, at + to.size()))
        s.replace(at, from.size(), to);
    }
  }
  if (suffix.empty()) return s;
  // Without a readable constraint name the suffix is dropped, but the new table name stays.
  std::u16string name = CheckConstraintName(s);
  if (name.empty()) return s;
  return CheckStatementRenamed(s, name + suffix);
}

std::u16string CheckStatementRenamed(const std::u16string& statement, const std::u16string& newName) {
  std::u16string s = statement;
  std::u16string name = CheckConstraintName(s);
  if (name.empty()) return s;
  // Quoting doubles the "]" that CheckConstraintName reduced, which the search needs to find the
  // name as it stands in the statement.
  const std::u16string quoted = QuoteName(name), renamed = QuoteName(newName);
  // The adding statement has a blank before the bracket, while the one that follows may have none;
  // both must change or the second would name a constraint that was not added. The closing bracket
  // keeps [CK_a] from matching [CK_ab].
  for (const std::u16string head : {u"CONSTRAINT ", u"CONSTRAINT"}) {
    std::u16string from = head + quoted, to = head + renamed;
    for (size_t p = s.find(from); p != std::u16string::npos; p = s.find(from, p + to.size())) s.replace(p, from.size(), to);
  }
  return s;
}

std::u16string CheckConstraintName(const std::u16string& statement) {
  // The bracketed name follows "ADD CONSTRAINT "; a "]" inside it is doubled.
  size_t at = statement.find(u"ADD CONSTRAINT [");
  if (at == std::u16string::npos) return {};
  std::u16string name;
  // 16 is the length of "ADD CONSTRAINT [", so reading starts at the first character of the name.
  for (size_t i = at + 16; i < statement.size(); ++i) {
    if (statement[i] == u']') {
      // A doubled bracket is one character of the name and a single one ends it: "[a]]b]" gives
      // "a]b".
      if (i + 1 < statement.size() && statement[i + 1] == u']') {
        name.push_back(u']');
        ++i;
        continue;
      }
      return name;
    }
    name.push_back(statement[i]);
  }
  // A name whose bracket never closes counts as none, so the renaming functions leave the
  // constraint as it was.
  return {};
}
