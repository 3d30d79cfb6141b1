#include "backend/orders/orders_self.h"

#include <array>
#include <cmath>

#include "backend/auth/accounts.h"
#include "backend/core/phone.h"
#include "backend/orders/orders.h"

namespace backend {

namespace {

constexpr size_t kAnyLength = 256 * 1024;  // the body limit bounds these
constexpr size_t kTextMaxChars = 64;
constexpr size_t kRemarkMaxChars = 500;

struct TextField {
  std::string_view name;
  std::string_view label;  // what the dialog calls it
  std::string SelfOrderInput::*member;
  size_t max_chars;
};

const std::array<TextField, 9>& TextFields() {
  static const std::array<TextField, 9> kFields = {{
      {"contactName", "联系人", &SelfOrderInput::contact_name, kTextMaxChars},
      {"contactPhone", "电话", &SelfOrderInput::contact_phone, kTextMaxChars},
      {"origin", "出发地", &SelfOrderInput::origin, kTextMaxChars},
      {"dest", "目的地", &SelfOrderInput::dest, kTextMaxChars},
      {"cargoName", "货物", &SelfOrderInput::cargo_name, kTextMaxChars},
      {"vehicleType", "车型", &SelfOrderInput::vehicle_type, kTextMaxChars},
      {"vehicleLength", "车长", &SelfOrderInput::vehicle_length, kTextMaxChars},
      {"loadingTime", "装货时间", &SelfOrderInput::loading_time, kTextMaxChars},
      {"remark", "备注", &SelfOrderInput::remark, kRemarkMaxChars},
  }};
  return kFields;
}

// Absent is none. The client leaves out a blank field and sends null for a
// typed one it could not read, so null, like a number outside [min, max]
// (above min when `above`), is refused with the field's text.
std::optional<double> OptionalAmount(const Json& body, std::string_view name, double min,
                                     bool above, double max, std::string_view refused) {
  auto it = body.find(std::string(name));
  if (it == body.end()) return std::nullopt;
  if (it->is_null()) throw ApiError(400, std::string(refused));
  if (!it->is_number()) field::Fail(name);
  const double v = it->get<double>();
  if (!std::isfinite(v) || v < min || (above && v == min) || v > max) {
    throw ApiError(400, std::string(refused));
  }
  return v;
}

struct CityPair {
  std::string_view a;
  std::string_view b;
  double km;
};

// Road distances of the routes the business runs most (the demo's among
// them), rounded to ten kilometres.
// clang-format off
constexpr std::array<CityPair, 30> kCityPairs = {{
    {"寿光", "北京", 490}, {"临沂", "上海", 720}, {"寿光", "上海", 830}, {"兰陵", "广州", 1520},
    {"赣州", "深圳", 420}, {"唐山", "天津", 120}, {"佛山", "武汉", 1000}, {"郑州", "西安", 480},
    {"义乌", "成都", 1780}, {"东莞", "长沙", 720}, {"通海", "成都", 900}, {"合肥", "南京", 180},
    {"石家庄", "太原", 230}, {"武汉", "重庆", 880}, {"五常", "沈阳", 620}, {"南宁", "长沙", 980},
    {"徐州", "杭州", 560}, {"苏州", "郑州", 690}, {"寿光", "天津", 370}, {"青岛", "济南", 360},
    {"临沂", "南京", 430}, {"上海", "广州", 1430}, {"杭州", "成都", 1760}, {"北京", "天津", 130},
    {"临沂", "义乌", 750}, {"唐山", "北京", 180}, {"上海", "杭州", 180}, {"苏州", "广州", 1400},
    {"济南", "徐州", 300}, {"郑州", "武汉", 520},
}};
// clang-format on

// The table's city that the place names: the one written last ("临沂兰陵"
// is 兰陵), the longer name on a tie.
std::string_view CityOf(std::string_view place) {
  std::string_view best;
  size_t best_at = 0;
  auto consider = [&](std::string_view city) {
    size_t at = place.rfind(city);
    if (at == std::string_view::npos) return;
    if (best.empty() || at > best_at || (at == best_at && city.size() > best.size())) {
      best = city;
      best_at = at;
    }
  };
  for (const auto& p : kCityPairs) {
    consider(p.a);
    consider(p.b);
  }
  return best;
}

}  // namespace

SelfOrderInput ReadSelfOrder(const Json& body) {
  SelfOrderInput in;
  for (const auto& f : TextFields()) {
    std::string text = TrimText(field::OptionalText(body, f.name, kAnyLength).value_or(""));
    if (CharCount(text) > f.max_chars) {
      throw ApiError(400, std::string(f.label) + "不能超过" + std::to_string(f.max_chars) + "字");
    }
    in.*f.member = std::move(text);
  }
  if (in.contact_name.empty() || in.origin.empty() || in.dest.empty()) {
    throw ApiError(400, std::string(self_order_msg::kIncomplete));
  }
  if (!IsPhoneNumber(in.contact_phone)) {
    throw ApiError(400, std::string(self_order_msg::kBadPhone));
  }
  in.weight_tons = OptionalAmount(body, "weightTons", 0, true, 200, self_order_msg::kBadWeight);
  in.freight_amount =
      OptionalAmount(body, "freightAmount", 0, false, 1'000'000, self_order_msg::kBadFreight);
  return in;
}

std::optional<double> CityDistanceKm(std::string_view origin, std::string_view dest) {
  const std::string_view from = CityOf(origin);
  const std::string_view to = CityOf(dest);
  if (from.empty() || to.empty()) return std::nullopt;
  for (const auto& p : kCityPairs) {
    if ((p.a == from && p.b == to) || (p.a == to && p.b == from)) return p.km;
  }
  return std::nullopt;
}

}  // namespace backend
