/*
 * Checks the store of notification permissions, which keeps one set of allowed origins and one of
 * denied ones in a JSON file. Load fills the sets; Remember and ForgetRefusal change them and
 * write the file at once, so loading it into a second object shows what a restart would find.
 */
#include "host/notification_answers.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "test_util.h"

namespace host {
namespace {

using testing::ReadAll;
using testing::TempDir;
using testing::WriteAll;

using Origins = std::set<std::string>;

NotificationAnswers Loaded(const std::filesystem::path& file) {
  NotificationAnswers answers;
  answers.Load(file);
  return answers;
}

TEST(NotificationAnswers, ARefusalForgottenIsGoneAfterARestartToo) {
  TempDir tmp;
  const auto file = tmp / "notification-permissions.json";
  WriteAll(file,
           R"({"allowed":["https://a.example"],"denied":["app://localhost","https://b.example"]})");

  NotificationAnswers answers = Loaded(file);
  // True means that a refusal was there and has been removed; the other denied origin must stay.
  EXPECT_TRUE(answers.ForgetRefusal("app://localhost"));
  EXPECT_EQ(answers.denied(), Origins{"https://b.example"});
  // An allowed origin, or one without an answer, has no refusal to forget.
  EXPECT_FALSE(answers.ForgetRefusal("https://a.example"));
  EXPECT_FALSE(answers.ForgetRefusal("app://localhost"));
  EXPECT_EQ(answers.allowed(), Origins{"https://a.example"});

  const NotificationAnswers restarted = Loaded(file);
  EXPECT_EQ(restarted.allowed(), Origins{"https://a.example"});
  EXPECT_EQ(restarted.denied(), Origins{"https://b.example"});
}

TEST(NotificationAnswers, TheNewAnswerReplacesTheOldOne) {
  TempDir tmp;
  const auto file = tmp / "config" / "notification-permissions.json";  // folder made on write
  NotificationAnswers answers = Loaded(file);
  answers.Remember("app://localhost", false);
  EXPECT_EQ(ReadAll(file), R"({"allowed":[],"denied":["app://localhost"]})");
  // The origin moves from one list to the other; left in both, it would have two answers after the
  // next load.
  answers.Remember("app://localhost", true);
  EXPECT_EQ(ReadAll(file), R"({"allowed":["app://localhost"],"denied":[]})");
}

TEST(NotificationAnswers, AnUnreadableFileKeepsNoAnswers) {
  TempDir tmp;
  // The last text is valid JSON with the right keys but wrong types, a string for a list and items
  // that are no strings. Those are dropped without an exception, as is a file that does not parse.
  for (const char* text :
       {"", "not json", "[]", R"({"allowed":"app://localhost","denied":[1,null]})"}) {
    WriteAll(tmp / "answers.json", text);
    const NotificationAnswers answers = Loaded(tmp / "answers.json");
    EXPECT_TRUE(answers.allowed().empty()) << text;
    EXPECT_TRUE(answers.denied().empty()) << text;
  }
}

}  // namespace
}  // namespace host
