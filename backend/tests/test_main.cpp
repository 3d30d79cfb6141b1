// The suite's main. A fatal assertion ends its whole test, also when it sits
// in a helper that answers a value (a session, a payload): without this the
// helper would only return early, and the test would go on to read what never
// arrived and crash the run.
#include <gtest/gtest.h>

#include <thread>

namespace {

class StopTestOnFatalFailure : public ::testing::EmptyTestEventListener {
 public:
  void OnTestStart(const ::testing::TestInfo&) override {
    test_thread_ = std::this_thread::get_id();
  }
  void OnTestPartResult(const ::testing::TestPartResult& result) override {
    // Only on the test's own thread: an exception in a thread the test started
    // would end the process; there the failure is recorded as usual.
    if (result.fatally_failed() && std::this_thread::get_id() == test_thread_) {
      throw ::testing::AssertionException(result);
    }
  }

 private:
  std::thread::id test_thread_;
};

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // Appended last, so that the printers have reported the failure first.
  ::testing::UnitTest::GetInstance()->listeners().Append(new StopTestOnFatalFailure);
  return RUN_ALL_TESTS();
}
