// The user's answers to the page's notification question, kept across
// restarts in one small JSON file ({"allowed": [...], "denied": [...]} of
// origins). The window shell hands them to the web view at start and asks
// the user only for an origin with no answer kept.
//
// A refusal is not for ever: the account page can ask again, and the shell
// then forgets the refusal so that the page's next request asks the user.
#pragma once

#include <filesystem>
#include <set>
#include <string>

namespace host {

class NotificationAnswers {
 public:
  // Reads the answers kept in `file`, which later changes rewrite. A missing
  // or unreadable file keeps no answers.
  void Load(const std::filesystem::path& file);

  // Keeps the user's answer for `origin`, replacing an earlier one.
  void Remember(const std::string& origin, bool allow);

  // Drops a refusal kept for `origin`; an allowed origin stays allowed.
  // Whether there was a refusal to drop.
  bool ForgetRefusal(const std::string& origin);

  const std::set<std::string>& allowed() const { return allowed_; }
  const std::set<std::string>& denied() const { return denied_; }

 private:
  void Save() const;

  std::filesystem::path file_;
  std::set<std::string> allowed_, denied_;
};

}  // namespace host
