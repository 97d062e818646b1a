// Texts the destination side shows or looks for, and small tests on server texts.
#pragma once

#include <string>
#include <string_view>

inline constexpr const char16_t* kTextEstablishingConnection = u"Establishing connection...";
inline constexpr const char16_t* kTextCompleted = u"Completed";
inline constexpr const char16_t* kTextFailed = u"Failed";
inline constexpr const char16_t* kTextUnableToConnect = u"Unable to establish the connection.";

// What a refusal says when the name of a new object is taken.
inline constexpr std::u16string_view kObjectNameTaken = u"There is already an object named ";

// True when `errorText` (a four-line failure text) holds `phrase` after its first character.
inline bool ErrorSays(const std::u16string& errorText, std::u16string_view phrase) {
  size_t at = errorText.find(phrase);
  return at != std::u16string::npos && at > 0;
}

// A lost connection: the driver's "Connection failure", or an ODBC state of class 08
// (communication link failure and its kin), which the driver reports in its own words.
inline bool IsConnectionFailure(const std::u16string& errorText) {
  return ErrorSays(errorText, u"Connection failure") || ErrorSays(errorText, u"SQLSTATE 08");
}

// A collation name as the collation tables write them: letters, digits and "_" only, so
// that it can stand unquoted after COLLATE.
inline bool IsCollationName(std::u16string_view name) {
  if (name.empty()) return false;
  for (char16_t c : name)
    if (!((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_')) return false;
  return true;
}
