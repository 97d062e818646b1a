// The reader is written for exactly this document: no DTD, no entity definitions, no
// namespaces. It walks the text once, without recursion, so a hostile argument costs at
// most one pass over itself.
#include "platform/ipc/worker_command_line.h"

#include <climits>
#include <utility>
#include <vector>

#include "platform/text.h"

namespace platform::ipc {

namespace {

bool IsXmlBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

struct Attribute {
  std::u16string_view name;
  std::u16string_view raw;  // the value as written, references not yet decoded
};

struct Tag {
  std::u16string_view name;
  std::vector<Attribute> attributes;
  bool selfClosing = false;
  bool endTag = false;
};

class DocumentReader {
 public:
  explicit DocumentReader(std::u16string_view text) : s_(text) {}

  // The next tag from the current position, passing over text, comments, processing
  // instructions, CDATA sections and declarations. False at the end of the document or at
  // a tag that is not closed.
  bool NextTag(Tag& tag) {
    for (;;) {
      size_t open = s_.find(u'<', pos_);
      if (open == npos) return false;
      pos_ = open;
      std::u16string_view rest = s_.substr(pos_);
      if (rest.starts_with(u"<!--")) {
        if (!SkipPast(u"-->")) return false;
      } else if (rest.starts_with(u"<![CDATA[")) {
        if (!SkipPast(u"]]>")) return false;
      } else if (rest.starts_with(u"<?")) {
        if (!SkipPast(u"?>")) return false;
      } else if (rest.starts_with(u"<!")) {
        if (!SkipPast(u">")) return false;
      } else {
        return ReadTag(tag);
      }
    }
  }

  // Passes over the content of an element whose start tag was just read, up to and
  // including its end tag. False when the document ends first.
  bool SkipContent() {
    size_t depth = 1;
    Tag tag;
    while (NextTag(tag)) {
      if (tag.endTag) {
        if (--depth == 0) return true;
      } else if (!tag.selfClosing) {
        ++depth;
      }
    }
    return false;
  }

 private:
  static constexpr size_t npos = std::u16string_view::npos;

  bool SkipPast(std::u16string_view end) {
    size_t at = s_.find(end, pos_);
    if (at == npos) return false;
    pos_ = at + end.size();
    return true;
  }

  void SkipBlanks() {
    while (pos_ < s_.size() && IsXmlBlank(s_[pos_])) ++pos_;
  }

  std::u16string_view ReadName() {
    size_t start = pos_;
    while (pos_ < s_.size() && !IsXmlBlank(s_[pos_]) && s_[pos_] != u'/' && s_[pos_] != u'>' && s_[pos_] != u'=' &&
           s_[pos_] != u'<')
      ++pos_;
    return s_.substr(start, pos_ - start);
  }

  bool ReadTag(Tag& tag) {
    tag = Tag();
    ++pos_;  // '<'
    if (pos_ < s_.size() && s_[pos_] == u'/') {
      tag.endTag = true;
      ++pos_;
      tag.name = ReadName();
      return SkipPast(u">");
    }
    tag.name = ReadName();
    if (tag.name.empty()) return false;
    for (;;) {
      SkipBlanks();
      if (pos_ >= s_.size()) return false;
      char16_t c = s_[pos_];
      if (c == u'>') {
        ++pos_;
        return true;
      }
      if (c == u'/') {
        if (pos_ + 1 >= s_.size() || s_[pos_ + 1] != u'>') return false;
        pos_ += 2;
        tag.selfClosing = true;
        return true;
      }
      Attribute attribute;
      attribute.name = ReadName();
      if (attribute.name.empty()) return false;
      SkipBlanks();
      if (pos_ >= s_.size() || s_[pos_] != u'=') return false;
      ++pos_;
      SkipBlanks();
      if (pos_ >= s_.size() || (s_[pos_] != u'"' && s_[pos_] != u'\'')) return false;
      char16_t quote = s_[pos_++];
      size_t end = s_.find(quote, pos_);
      if (end == npos) return false;
      attribute.raw = s_.substr(pos_, end - pos_);
      pos_ = end + 1;
      tag.attributes.push_back(attribute);
    }
  }

  std::u16string_view s_;
  size_t pos_ = 0;
};

// A character reference's number ("#94", "#x5E"); false when it is not one.
bool CharacterReference(std::u16string_view body, uint32_t& cp) {
  if (body.size() < 2 || body[0] != u'#') return false;
  body.remove_prefix(1);
  unsigned base = 10;
  if (body[0] == u'x') {
    base = 16;
    body.remove_prefix(1);
  }
  if (body.empty() || body.size() > 8) return false;
  cp = 0;
  for (char16_t c : body) {
    unsigned digit;
    if (c >= u'0' && c <= u'9') digit = c - u'0';
    else if (base == 16 && c >= u'a' && c <= u'f') digit = c - u'a' + 10;
    else if (base == 16 && c >= u'A' && c <= u'F') digit = c - u'A' + 10;
    else return false;
    cp = cp * base + digit;
    if (cp > 0x10FFFF) return false;
  }
  // Every code unit comes back, NUL and a lone surrogate included: a table's name may hold
  // them, and the worker must save the table under the very name the catalogue gives it.
  return true;
}

// The five predefined entities and character references; anything else that starts with
// "&" stays as it is written.
std::u16string DecodeReferences(std::u16string_view raw) {
  static const std::pair<std::u16string_view, char16_t> kEntities[] = {
      {u"amp", u'&'}, {u"lt", u'<'}, {u"gt", u'>'}, {u"quot", u'"'}, {u"apos", u'\''}};
  std::u16string out;
  out.reserve(raw.size());
  for (size_t i = 0; i < raw.size();) {
    if (raw[i] != u'&') {
      out.push_back(raw[i++]);
      continue;
    }
    size_t semicolon = raw.find(u';', i + 1);
    std::u16string_view body =
        semicolon == std::u16string_view::npos ? std::u16string_view() : raw.substr(i + 1, semicolon - i - 1);
    bool decoded = false;
    for (const auto& [name, c] : kEntities) {
      if (body == name) {
        out.push_back(c);
        decoded = true;
        break;
      }
    }
    uint32_t cp;
    if (!decoded && CharacterReference(body, cp)) {
      text::AppendCodePoint(out, cp);
      decoded = true;
    }
    if (decoded) {
      i = semicolon + 1;
    } else {
      out.push_back(raw[i++]);
    }
  }
  return out;
}

// The first attribute of this name (names match exactly, with case).
std::u16string AttributeValue(const Tag& tag, std::u16string_view name) {
  for (const Attribute& a : tag.attributes)
    if (a.name == name) return DecodeReferences(a.raw);
  return {};
}

std::u16string Tabs(int count) { return std::u16string(count > 0 ? static_cast<size_t>(count) : 0, u'\t'); }

}  // namespace

std::u16string EscapeAttributeValue(std::u16string_view value) {
  std::u16string out;
  out.reserve(value.size());
  for (size_t i = 0; i < value.size(); ++i) {
    const char16_t c = value[i];
    // Control characters (NUL, line ends) and surrogates that are not half of a pair go as
    // references: the document stays one line of well-formed text, and the name whole.
    const bool pairStart = c >= 0xD800 && c <= 0xDBFF && i + 1 < value.size() && value[i + 1] >= 0xDC00 &&
                           value[i + 1] <= 0xDFFF;
    if (pairStart) {
      out.push_back(c);
      out.push_back(value[++i]);
      continue;
    }
    if (c < 0x20 || (c >= 0xD800 && c <= 0xDFFF)) {
      out += text::Format("&#x%X;", static_cast<unsigned>(c));
      continue;
    }
    switch (c) {
      case u'&': out += u"&amp;"; break;
      case u'<': out += u"&lt;"; break;
      case u'>': out += u"&gt;"; break;
      case u'"': out += u"&quot;"; break;
      case u'\'': out += u"&apos;"; break;
      case u'^': out += u"&#94;"; break;
      default: out.push_back(c);
    }
  }
  return out;
}

std::u16string BuildWorkerDocument(const WorkerCommandLine& s, int tabs) {
  auto v = [](const std::u16string& value) { return u"^" + EscapeAttributeValue(value) + u"^"; };
  auto n = [](int32_t value) { return text::Format("^%d^", value); };
  std::u16string event = u"<TABLE> <Event Name= " + v(s.eventName);
  if (!s.reportFolder.empty()) event += u" ReportFolder = " + v(s.reportFolder);
  std::u16string doc = event + u"/> <Sqlite DBPath = " + v(s.savedScanPath) +
                       u" TableName = " + v(s.tableName) + u" FileStreamFolder = " + v(s.fileStreamFolder) +
                       u" LogDBpath = " + v(s.logDbPath) + u"/> <SQL Scanmode = " + n(s.scanMode) + Tabs(tabs) +
                       u"Savingoption = " + n(s.savingOption) + u" SaveSpeedOP = " + n(s.saveSpeed) +
                       u" GridIndex = " + n(s.gridIndex) + u"/> <Credentials Id = " + v(s.userId) +
                       u" Password = ^^ " + Tabs(tabs) + u"Server = " + v(s.server) + u" DestDB = " +
                       v(s.destDatabase);
  // The driver settings only when the desktop chose them, so the usual document is unchanged.
  if (!s.odbcDriver.empty()) doc += u" Driver = " + v(s.odbcDriver);
  if (!s.odbcOptions.empty()) doc += u" DriverOptions = " + v(s.odbcOptions);
  return doc + u"/>  </TABLE> ";
}

int32_t ReadDecimalAttribute(std::u16string_view value) {
  size_t i = 0;
  while (i < value.size() && (value[i] == u' ' || (value[i] >= u'\t' && value[i] <= u'\r'))) ++i;
  bool negative = false;
  if (i < value.size() && (value[i] == u'+' || value[i] == u'-')) negative = value[i++] == u'-';
  int64_t magnitude = 0;
  for (; i < value.size() && value[i] >= u'0' && value[i] <= u'9'; ++i) {
    magnitude = magnitude * 10 + (value[i] - u'0');
    if (magnitude > static_cast<int64_t>(INT32_MAX) + 1) magnitude = static_cast<int64_t>(INT32_MAX) + 1;
  }
  int64_t result = negative ? -magnitude : magnitude;
  if (result > INT32_MAX) result = INT32_MAX;
  return static_cast<int32_t>(result);
}

WorkerCommandLine ParseWorkerCommandLine(std::u16string_view argument) {
  WorkerCommandLine settings;
  std::u16string document(argument);
  for (char16_t& c : document)
    if (c == u'^') c = u'"';

  DocumentReader reader(document);
  Tag tag;
  // The TABLE element at the top level; other top-level elements are passed over whole.
  for (;;) {
    if (!reader.NextTag(tag)) return settings;
    if (tag.endTag) continue;
    if (tag.name == u"TABLE") break;
    if (!tag.selfClosing && !reader.SkipContent()) return settings;
  }
  if (tag.selfClosing) return settings;

  // Its children in order; a broken tag ends the list with what came before it.
  std::vector<Tag> children;
  Tag child;
  while (reader.NextTag(child)) {
    if (child.endTag) break;  // the end of TABLE
    bool open = !child.selfClosing;
    children.push_back(std::move(child));
    if (open && !reader.SkipContent()) break;
  }

  size_t from = 0;
  auto find = [&](std::u16string_view name) -> const Tag* {
    for (size_t i = from; i < children.size(); ++i) {
      if (children[i].name == name) {
        from = i + 1;
        return &children[i];
      }
    }
    from = 0;
    return nullptr;
  };
  if (const Tag* event = find(u"Event")) {
    settings.eventName = AttributeValue(*event, u"Name");
    settings.reportFolder = AttributeValue(*event, u"ReportFolder");
  }
  if (const Tag* sqlite = find(u"Sqlite")) {
    settings.savedScanPath = AttributeValue(*sqlite, u"DBPath");
    settings.tableName = AttributeValue(*sqlite, u"TableName");
    settings.fileStreamFolder = AttributeValue(*sqlite, u"FileStreamFolder");
    settings.logDbPath = AttributeValue(*sqlite, u"LogDBpath");
  }
  if (const Tag* sql = find(u"SQL")) {
    settings.scanMode = ReadDecimalAttribute(AttributeValue(*sql, u"Scanmode"));
    settings.savingOption = ReadDecimalAttribute(AttributeValue(*sql, u"Savingoption"));
    settings.saveSpeed = ReadDecimalAttribute(AttributeValue(*sql, u"SaveSpeedOP"));
    settings.gridIndex = ReadDecimalAttribute(AttributeValue(*sql, u"GridIndex"));
  }
  if (const Tag* credentials = find(u"Credentials")) {
    settings.userId = AttributeValue(*credentials, u"Id");
    settings.password = AttributeValue(*credentials, u"Password");
    settings.server = AttributeValue(*credentials, u"Server");
    settings.destDatabase = AttributeValue(*credentials, u"DestDB");
    settings.odbcDriver = AttributeValue(*credentials, u"Driver");
    settings.odbcOptions = AttributeValue(*credentials, u"DriverOptions");
  }
  return settings;
}

}  // namespace platform::ipc
