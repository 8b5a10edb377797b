// The little JSON that --json prints: quoted strings and numbers.
#ifndef TESSRA_TOOL_JSON_H
#define TESSRA_TOOL_JSON_H

#include <string>

// A UTF-8 text as a JSON string, quotes included.
std::string json_string(const std::string &text);
// A number that reads back as the same double.
std::string json_number(double value);

#endif
