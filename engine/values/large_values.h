// Large values kept outside their records: a tree of records on text pages (roots,
// internal records with links, data fragments) that a record names by page, file and slot.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

// The address of a record on a text page, as records and link lists store it: page number
// (32 bits), file id and slot (16 bits each), little-endian.
struct LobLink {
  uint32_t page = 0;
  uint16_t fileId = 0;
  uint16_t slot = 0;
  bool operator==(const LobLink&) const = default;
};
constexpr size_t kLobLinkSize = 8;

inline LobLink LobLinkAt(const uint8_t* bytes) {
  LobLink link;
  link.page = static_cast<uint32_t>(bytes[0] | (bytes[1] << 8) | (bytes[2] << 16)) | (static_cast<uint32_t>(bytes[3]) << 24);
  link.fileId = static_cast<uint16_t>(bytes[4] | (bytes[5] << 8));
  link.slot = static_cast<uint16_t>(bytes[6] | (bytes[7] << 8));
  return link;
}

// The fragment addresses of a pointer that a record keeps in place of a value: from byte
// `head` on (16 behind an in-row root's header, 8 behind a text pointer's timestamp), an
// 8-byte address, 4 bytes skipped, the next address, as long as an address fits.
inline std::vector<LobLink> OffRowPointerWalk(const uint8_t* bytes, size_t length, size_t head) {
  std::vector<LobLink> links;
  for (size_t at = head; at + kLobLinkSize <= length; at += kLobLinkSize + 4) links.push_back(LobLinkAt(bytes + at));
  return links;
}

// Record types of text-page records.
namespace lobtype {
constexpr uint16_t kSmallRoot = 0;  // the value itself, length at 14, bytes from 20
constexpr uint16_t kInternal = 2;   // links every 16 bytes from 28
constexpr uint16_t kData = 3;       // a fragment: the bytes from 14 to the record's end
constexpr uint16_t kRoot = 4;       // links every 12 bytes from 28
constexpr uint16_t kRootLater = 5;  // the same
constexpr uint16_t kNull = 8;       // the value is NULL
}  // namespace lobtype

// How a walk over a large value ended.
enum class LobEnd : uint8_t {
  kComplete,  // every part was reached (damaged links are logged and left out)
  kNull,      // the tree holds a NULL marker: the value is NULL
  kCut,       // the walk reached its part limit, or a page past the end of a file when
              // asked to end there; the parts before are kept
  kStopped,   // a stop request
};

// Receives the data bytes of a large value part by part, in value order.
using LobSink = std::function<void(const uint8_t* bytes, size_t count)>;

// What one walk allows: at most `recordLimit` records (0: no limit; the walk visits every
// record once, so it ends on any tree), and whether a page that cannot be read ends it.
struct LobWalkOptions {
  size_t recordLimit = 0;
  bool endAtUnreadablePage = false;
  // A test that the value's start is there, reading no data fragment on another page: the
  // records of links are read, a fragment only on the page in hand, and one whose page lies
  // past its file's end is found without a read. Its bytes are not all given.
  bool startOnly = false;
};

// The most records a text value is read from: values longer than about 200 MB are cut,
// so that one damaged or giant value cannot exhaust memory.
constexpr size_t kLobTextRecordLimit = 25857;
