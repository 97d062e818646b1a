/*
 * Turns a recorded loss into English. LossWhat maps the kind to a phrase, and LossSaid puts that
 * phrase after "lost: " and adds whatever the record knows of subject, file and page.
 */
#include "engine/loss_texts.h"

#include "platform/text.h"

// These are noun phrases without a closing full stop, because LossSaid continues them with " of "
// and the subject.
std::u16string LossWhat(LossKind kind) {
  switch (kind) {
    case LossKind::kCatalogueRows: return u"catalogue rows of a page that could not be read";
    case LossKind::kColumnRows: return u"the column rows";
    case LossKind::kColumnsCut: return u"the columns past the column list";
    case LossKind::kColumnNames: return u"the column names";
    case LossKind::kDefinition: return u"the definition";
    case LossKind::kDefinitionCut: return u"the end of the definition (cut at a NUL character)";
    case LossKind::kCatalogueLost: return u"the catalogue";
    case LossKind::kFileAbsent: return u"a secondary file (absent)";
    case LossKind::kFileEmpty: return u"a secondary file (empty)";
    case LossKind::kFileShort: return u"a secondary file (shorter than its header page)";
    case LossKind::kFileCut: return u"the end of the file (the database file is cut short)";
    case LossKind::kFileChanged: return u"rows read after the database file changed while it was read";
    case LossKind::kTablePages: return u"rows of damaged pages";
    case LossKind::kTablePagesCut: return u"rows of pages beyond the end of a file cut short";
    case LossKind::kTableInFile: return u"rows of pages in a secondary file that is absent, empty or short";
    case LossKind::kLargeValue: return u"part of a large value";
  }
  // Reached only by a value that is no enumerator, such as 0: the kinds start at 1.
  return u"something the reading met";
}

std::u16string LossSaid(const Loss& loss) {
  std::u16string line = u"lost: " + LossWhat(loss.kind);
  if (!loss.subject.empty()) line += u" of " + loss.subject;
  // A known file takes the page after a colon; without a file the page stands alone, as in ", page
  // 84". Since -1 marks an unknown page, page 0 is still printed.
  if (!loss.file.empty()) {
    line += u", " + loss.file;
    if (loss.page >= 0) line += text::Format(":%lld", static_cast<long long>(loss.page));
  } else if (loss.page >= 0) {
    line += text::Format(", page %lld", static_cast<long long>(loss.page));
  }
  return line;
}
