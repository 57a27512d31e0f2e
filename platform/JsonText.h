#pragma once

#include <string>
#include <string_view>

// The text as a JSON string literal, quotes included: quotes, backslashes and control characters are
// escaped; other bytes (UTF-8 included) pass unchanged.
std::string JsonString(std::string_view text);
