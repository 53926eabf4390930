// Options in command-line text: finding an option, reading the value after it,
// and cutting both out of the text that goes on to the launcher.
//
// Option names match in any case (they are searched in a lower-cased copy; the
// text itself keeps its case, and so do values) and only as whole names: a name
// starts at the start of the text or after a blank or tab, and ends at a blank,
// a tab or the end of the text. So "-wait" is not found in "Z:\fleet-wait\x",
// "-console" not in "-Dlog.target=no-console", "-quiet" not in "-quietly", and
// "-jre" not in "-jretarget rt". A name between a double quote and the next one
// (or the end of the text, when no quote closes) is part of a quoted value,
// not an option: "-wait" is not found in -applogloc "C:\my -wait logs\x.log".
// Options and launch-key overrides ("-" and the key) follow the same rules.
#pragma once

#include <string>

namespace core {

// Blank, tab, carriage return, line feed, vertical tab, form feed.
inline constexpr char kWhiteSpace[] = " \t\r\n\v\f";

// Strips white space from both ends.
void TrimWhiteSpace(std::string& text);

// True when text occurs anywhere in cmdLine, exactly (case matters).
bool HasText(const std::string& cmdLine, const std::string& text);

// Position of the first whole-name occurrence of option outside double quotes in
// the lower-cased cmdLine, or npos. With consume, those characters are cut from cmdLine (only this
// occurrence) and white space is stripped from both of its ends.
std::string::size_type FindOption(std::string& cmdLine, const std::string& option, bool consume);

// The value after the first occurrence of option that FindOption finds, or empty when
// option is absent. Blanks (spaces only) after the option are skipped; a value that opens
// with a double quote runs up to and including the next one, any other up to and
// including the next blank, and without that closing character to the end. The
// value is returned without double quotes and blanks at its ends. With consume,
// option, blanks and value are cut from cmdLine and white space is stripped from
// both of its ends (the blank before the option stays until then).
std::string GetOptionValue(std::string& cmdLine, const std::string& option, bool consume);

} // namespace core
