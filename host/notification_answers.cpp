// The user's answers to the page's notification question.
#include "host/notification_answers.h"

#include <fstream>

#include <nlohmann/json.hpp>

namespace host {

namespace fs = std::filesystem;

// Empties both sets before reading, so a failed read leaves no answers, while file_ still names
// the target of the next Save.
void NotificationAnswers::Load(const fs::path& file) {
  file_ = file;
  allowed_.clear();
  denied_.clear();
  std::ifstream in(file);
  if (!in) return;
  // Parses without exceptions; malformed text gives a discarded value, which the is_object test
  // turns away.
  const auto j = nlohmann::json::parse(in, nullptr, false);
  if (!j.is_object()) return;
  for (const auto& [key, into] : {std::pair{"allowed", &allowed_}, std::pair{"denied", &denied_}}) {
    auto it = j.find(key);
    if (it == j.end() || !it->is_array()) continue;
    for (const auto& o : *it) {
      if (o.is_string()) into->insert(o.get<std::string>());
    }
  }
}

// Inserting into one set and erasing from the other keeps an origin from holding both answers.
void NotificationAnswers::Remember(const std::string& origin, bool allow) {
  (allow ? allowed_ : denied_).insert(origin);
  (allow ? denied_ : allowed_).erase(origin);
  Save();
}

bool NotificationAnswers::ForgetRefusal(const std::string& origin) {
  // With no refusal to drop, the file is not rewritten.
  if (denied_.erase(origin) == 0) return false;
  Save();
  return true;
}

void NotificationAnswers::Save() const {
  // Before Load names a file, answers live in memory only.
  if (file_.empty()) return;
  nlohmann::json j = nlohmann::json::object();
  j["allowed"] = allowed_;
  j["denied"] = denied_;
  std::error_code ec;
  fs::create_directories(file_.parent_path(), ec);
  std::ofstream(file_, std::ios::trunc)
      << j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace host
