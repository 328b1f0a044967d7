// The small textual JSON readers and the string writer of the control port.
// They are not a parser: a member is found by searching the request line's
// text for the quoted key followed by a colon, wherever it stands (inside a
// string value too), and the first such place wins.
#pragma once
#include <cstddef>

// A JSON string literal of the text in out: quotation marks around it, a
// line feed, quotation mark or backslash escaped with a backslash, other
// characters below 0x20 as \u00xx, every other byte unchanged. A text that
// does not fit is cut, and the closing mark is always written. A size of 2
// or less gives the empty text; a size below 9, or no text, gives "".
void cyc_json_quote(const char* text, char* out, size_t size);

// Where the key's value starts (after the colon and any spaces or tabs),
// or null.
const char* cyc_json_find(const char* line, const char* key);

// A string value: the characters after its opening quotation mark up to the
// next unescaped one (or the line's end), at most size - 1 of them. The
// JSON escapes are decoded (\n \t \r \b \f \/ \" \\ and \uXXXX, written as
// UTF-8, a surrogate pair as one character); a backslash before any other
// character keeps that character. False when the key is missing, the size
// is 0, the value is not a string, or it holds \u0000 (no text can carry
// it).
bool cyc_json_get_string(const char* line, const char* key, char* out, size_t size);

// An integer value, one leading quotation mark skipped, read like strtol
// with base 0 (decimal, 0x hexadecimal, leading-0 octal) and held to int's
// range. False, with out unchanged, when nothing could be read.
bool cyc_json_get_int(const char* line, const char* key, int* out);

// A value beginning "true" or '1' is true, "false" or '0' false; false is
// returned for anything else or a missing key.
bool cyc_json_get_bool(const char* line, const char* key, bool* out);
