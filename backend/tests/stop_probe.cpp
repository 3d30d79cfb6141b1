// Run by backend.AFailedPreconditionStopsItsTest, which expects this test to
// fail and the process to end normally: a fatal check inside a helper that
// answers a value (as the fixture's sign-in and payload readers do) has to
// end the test before the caller goes on with the value.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace {

std::string TokenOf(const std::optional<std::string>& answer) {
  std::string token;
  [&] {
    ASSERT_TRUE(answer.has_value()) << "no answer";
    token = *answer;
  }();
  return token;
}

TEST(StopProbe, AFailedCheckInAHelperEndsTheTest) {
  (void)TokenOf(std::nullopt);
  std::abort();  // reached only when the failed check let the test go on
}

}  // namespace
