#include "backend/core/phone.h"

namespace backend {

std::string DigitsOf(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c >= '0' && c <= '9') out.push_back(c);
  }
  return out;
}

bool IsPhoneNumber(std::string_view text) {
  return text.size() >= kPhoneMinDigits && text.size() <= kPhoneMaxDigits &&
         DigitsOf(text).size() == text.size();
}

std::string MaskPhone(std::string_view digits) {
  if (digits.size() < 7) return {};
  return std::string(digits.substr(0, 3)) + std::string(digits.size() - 7, '*') +
         std::string(digits.substr(digits.size() - 4));
}

bool SearchFindsNumber(std::string_view phone, std::string_view digits, bool visible) {
  if (digits.empty()) return false;
  if (visible) return phone.find(digits) != std::string_view::npos;
  // The mask's digits stand where they stand in the number; its stars match
  // no digit, so a search never reaches across them.
  return phone == digits || MaskPhone(phone).find(digits) != std::string::npos;
}

std::string SqlSearchFindsHiddenNumber(std::string_view column, std::string_view digits_param) {
  const std::string c(column), p(digits_param);
  // The mask as MaskPhone writes it, one star standing for all of them.
  return "(" + c + " = " + p + " OR (length(" + c + ") >= 7 AND instr(substr(" + c +
         ", 1, 3) || CASE WHEN length(" + c + ") > 7 THEN '*' ELSE '' END || substr(" + c +
         ", -4), " + p + ") > 0))";
}

}  // namespace backend
