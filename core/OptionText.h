// Options in command-line text: finding an option, reading the value after it,
// and cutting both out of the text that goes on to the launcher.
//
// Option names match in any case (they are searched in a lower-cased copy; the
// text itself keeps its case, and so do values). The search is by substring: an
// option may stand inside a longer word, a quoted string or another option's
// value. Launch-key overrides alone (GetOverrideValue) match whole names.
#pragma once

#include <string>

namespace core {

// Blank, tab, carriage return, line feed, vertical tab, form feed.
inline constexpr char kWhiteSpace[] = " \t\r\n\v\f";

// Strips white space from both ends.
void TrimWhiteSpace(std::string& text);

// True when text occurs anywhere in cmdLine, exactly (case matters).
bool HasText(const std::string& cmdLine, const std::string& text);

// Position of the first occurrence of option in the lower-cased cmdLine, or
// npos. With consume, those characters are cut from cmdLine (only this
// occurrence) and white space is stripped from both of its ends.
std::string::size_type FindOption(std::string& cmdLine, const std::string& option, bool consume);

// The value after the first occurrence of option, or empty when option is
// absent. Blanks (spaces only) after the option are skipped; a value that opens
// with a double quote runs up to and including the next one, any other up to and
// including the next blank, and without that closing character to the end. The
// value is returned without double quotes and blanks at its ends. With consume,
// option, blanks and value are cut from cmdLine and white space is stripped from
// both of its ends (the blank before the option stays until then).
std::string GetOptionValue(std::string& cmdLine, const std::string& option, bool consume);

// As GetOptionValue, but option matches only a whole name: it starts at the
// start of cmdLine or after a blank or tab, and ends at a blank, a tab or the end
// of cmdLine. So "-jre" is not found in "-jretarget rt", nor "-copy1" in
// "-copy10 y". Launch-key overrides ("-" and the key) are read this way.
std::string GetOverrideValue(std::string& cmdLine, const std::string& option, bool consume);

} // namespace core
