// The definitions whose texts the reading of the object-value pages lost: an object the
// catalogue lists (view, procedure, function, trigger, check, default, rule) with no row
// of its text, a part of its text on a page that could not be read, or a text that ends at
// a NUL character with more after it. Each is said by name, with the page where it can be
// told, and recorded in the ledger, so that no output calls it anything but lost.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "engine/loss_ledger.h"

class CSqlRecoveryTool;
class CatalogueRow;
class Page;

class DefinitionTexts {
 public:
  explicit DefinitionTexts(CSqlRecoveryTool& tool);

  // A live row of the object-value pages.
  void Row(const Page& page, const CatalogueRow& row);
  // Says and records each definition the catalogue lists whose text was lost or cut.
  void SayLosses();

 private:
  // A row's place in the pages' order: class, object, sub id, value number (the 7.0/2000
  // layout: 0, object, number, piece).
  using Key = std::tuple<uint32_t, uint32_t, uint32_t, uint32_t>;
  struct Where {
    uint16_t fileId = 0;
    int64_t page = -1;
  };
  struct Met {
    std::set<uint32_t> pieces;  // the 7.0/2000 layout's piece numbers
    bool cut = false;           // the text ends at a NUL character, text after it
    Where cutAt;
    Where partLost;             // a page of its large value that could not be read
    bool partMissing = false;
    bool textless = false;      // a row of it holds no text at all
    Where textlessAt;
  };
  struct Definition {
    uint32_t objectId = 0;
    std::u16string named;    // how its lines name it: its kind, name and table
    std::u16string subject;  // what the ledger records it under
  };
  struct LostPage {
    Where where;
    bool fromBelow = false, fromAbove = false;  // the key range is bounded on that side
    Key below{}, above{};                       // the last key before it, the first after it
  };

  Key KeyOf(const CatalogueRow& row) const;
  // False when the row holds no text column (its record is damaged).
  bool CheckText(const Page& page, const CatalogueRow& row, Met& met);
  std::vector<LostPage> LostPages();
  Where PageOf(uint32_t objectId, const std::vector<LostPage>& lost) const;
  std::u16string FileName(uint16_t fileId) const;
  void Say(LossKind kind, const std::u16string& named, const std::u16string& subject, const std::u16string& what,
           Where where);

  CSqlRecoveryTool& tool_;
  const bool layout2005_;
  std::vector<Definition> definitions_;
  std::set<uint32_t> ids_;
  std::map<uint32_t, Met> met_;
};
