// Small text rules shared by the settings reader and the binding names.
#pragma once
#include <string_view>

// Equal under tolower, character by character, and of the same length.
bool host_str_ieq(std::string_view a, std::string_view b);

// A base-10 integer (leading white space and a sign allowed) that takes at
// least one character and is followed only by white space. On success the
// value is stored; out of long's range it is stored as LONG_MIN or LONG_MAX.
bool host_parse_int(const char* text, long* out);

// The text without white space (isspace) at either end.
std::string_view host_trim(std::string_view text);
