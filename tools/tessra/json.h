// The little JSON that --json prints: quoted strings and numbers.
#ifndef TESSRA_TOOL_JSON_H
#define TESSRA_TOOL_JSON_H

#include <string>

// A text as a JSON string, quotes included. Bytes that are not UTF-8 (a
// file name on Linux may hold any) become U+FFFD, so that the JSON stays
// valid; the text output shows such names as they are.
std::string json_string(const std::string &text);
// A number that reads back as the same double.
std::string json_number(double value);

#endif
