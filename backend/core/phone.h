// Phone numbers as every area keeps them: digits only, one rule for what a
// usable number is, and how a number the caller may not see is masked and
// found by a search.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace backend {

// Fewer digits are no number; more are no phone (a landline with its area
// code and an extension fits).
inline constexpr size_t kPhoneMinDigits = 7;
inline constexpr size_t kPhoneMaxDigits = 16;

std::string DigitsOf(std::string_view text);

// Digits only, kPhoneMinDigits to kPhoneMaxDigits of them.
bool IsPhoneNumber(std::string_view text);

// "138****5678": the first three and last four digits; numbers under 7
// digits are no number and mask to nothing.
std::string MaskPhone(std::string_view digits);

// Whether a search for `digits` finds the number. A number the caller sees
// is found by any part of it; one they may not see only by what its mask
// shows, or when typed in full, so that searching never uncovers it.
bool SearchFindsNumber(std::string_view phone, std::string_view digits, bool visible);

// The same test in SQL for a column of numbers the caller may not see: true
// when the parameter `digits_param` (e.g. "?4") holds the whole number, or
// lies within the number's mask.
std::string SqlSearchFindsHiddenNumber(std::string_view column, std::string_view digits_param);

}  // namespace backend
