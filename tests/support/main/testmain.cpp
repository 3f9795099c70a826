// The main of every unit test program. A failed case fails the program; a program whose cases
// all passed but some could not be made on this machine (GTEST_SKIP) ends with 77, which ctest
// counts as skipped, so a count of passes never hides a case that did not run. A failure always
// wins over a skip.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>

namespace {

// A case that stands still is ended by the run's time-out, which names only the program (the
// programs run in brief mode). A case still running after two minutes, far longer than any
// takes, names itself on the error output then and every two minutes after. Not in the Windows
// builds: under wine their output is shown only once the program has ended, and the emulated
// 32-bit wine's sockets stand still in a program with a second thread waiting.
class TStandStillWatch : public testing::EmptyTestEventListener {
 public:
  TStandStillWatch() : watcher_([this] { Watch(); }) {}
  ~TStandStillWatch() override { Finish(); }
  TStandStillWatch(const TStandStillWatch&) = delete;
  TStandStillWatch& operator=(const TStandStillWatch&) = delete;

  void OnTestStart(const testing::TestInfo& test) override {
    {
      const std::lock_guard<std::mutex> hold(mutex_);
      name_ = std::string(test.test_suite_name()) + "." + test.name();
      started_ = std::chrono::steady_clock::now();
      next_ = started_ + Every;
    }
    wake_.notify_all();
  }
  void OnTestEnd(const testing::TestInfo&) override {
    const std::lock_guard<std::mutex> hold(mutex_);
    name_.clear();
  }
  void OnTestProgramEnd(const testing::UnitTest&) override { Finish(); }

 private:
  static constexpr std::chrono::seconds Every{120};

  void Finish() {
    {
      const std::lock_guard<std::mutex> hold(mutex_);
      done_ = true;
    }
    wake_.notify_all();
    if (watcher_.joinable()) watcher_.join();
  }

  // Asleep but for the moments it has to look: the programs start processes, and an emulator
  // forks a process most safely while its other threads wait.
  void Watch() {
    std::unique_lock<std::mutex> hold(mutex_);
    while (!done_) {
      if (name_.empty()) {
        wake_.wait(hold);
        continue;
      }
      if (wake_.wait_until(hold, next_) == std::cv_status::no_timeout) continue;
      const auto now = std::chrono::steady_clock::now();
      if (done_ || name_.empty() || now < next_) continue;
      next_ = now + Every;
      const auto secs = std::chrono::duration_cast<std::chrono::seconds>(now - started_).count();
      std::fprintf(stderr, "[ STILL RUNNING ] %s, after %lld s\n", name_.c_str(),
                   static_cast<long long>(secs));
      std::fflush(stderr);
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  bool done_ = false;
  std::string name_;
  std::chrono::steady_clock::time_point started_, next_;
  std::thread watcher_;
};

}  // namespace
#endif

#ifdef _WIN32
#include <windows.h>

#include <cstdio>
#include <memory>
#include <string>

namespace {

// GoogleTest's own printer also hands each failure and skip to OutputDebugString, which raises an
// exception for a debugger to catch. Emulated 32-bit wine does not come back from handling that
// exception whole: the program then dies of a smashed stack, a segmentation fault or an illegal
// instruction right after the first failed or skipped case. Without a debugger the copy has no
// reader, so the results are printed here, in the same words, and every other event goes to
// GoogleTest's printer as before.
class TPartResultPrinter : public testing::TestEventListener {
 public:
  explicit TPartResultPrinter(testing::TestEventListener* printer) : printer_(printer) {}

  void OnTestPartResult(const testing::TestPartResult& result) override {
    if (result.type() == testing::TestPartResult::kSuccess) return;
    std::string where = result.file_name() ? result.file_name() : "unknown file";
    if (result.line_number() >= 0) where += ":" + std::to_string(result.line_number());
    std::printf("%s: %s\n%s\n", where.c_str(), result.skipped() ? "Skipped" : "Failure",
                result.message());
    std::fflush(stdout);
  }

  void OnTestProgramStart(const testing::UnitTest& u) override { printer_->OnTestProgramStart(u); }
  void OnTestIterationStart(const testing::UnitTest& u, int i) override {
    printer_->OnTestIterationStart(u, i);
  }
  void OnEnvironmentsSetUpStart(const testing::UnitTest& u) override {
    printer_->OnEnvironmentsSetUpStart(u);
  }
  void OnEnvironmentsSetUpEnd(const testing::UnitTest& u) override {
    printer_->OnEnvironmentsSetUpEnd(u);
  }
  void OnTestSuiteStart(const testing::TestSuite& s) override { printer_->OnTestSuiteStart(s); }
#ifndef GTEST_REMOVE_LEGACY_TEST_CASEAPI_
  void OnTestCaseStart(const testing::TestCase& s) override { printer_->OnTestCaseStart(s); }
#endif
  void OnTestStart(const testing::TestInfo& t) override { printer_->OnTestStart(t); }
  void OnTestDisabled(const testing::TestInfo& t) override { printer_->OnTestDisabled(t); }
  void OnTestEnd(const testing::TestInfo& t) override { printer_->OnTestEnd(t); }
  void OnTestSuiteEnd(const testing::TestSuite& s) override { printer_->OnTestSuiteEnd(s); }
#ifndef GTEST_REMOVE_LEGACY_TEST_CASEAPI_
  void OnTestCaseEnd(const testing::TestCase& s) override { printer_->OnTestCaseEnd(s); }
#endif
  void OnEnvironmentsTearDownStart(const testing::UnitTest& u) override {
    printer_->OnEnvironmentsTearDownStart(u);
  }
  void OnEnvironmentsTearDownEnd(const testing::UnitTest& u) override {
    printer_->OnEnvironmentsTearDownEnd(u);
  }
  void OnTestIterationEnd(const testing::UnitTest& u, int i) override {
    printer_->OnTestIterationEnd(u, i);
  }
  void OnTestProgramEnd(const testing::UnitTest& u) override { printer_->OnTestProgramEnd(u); }

 private:
  std::unique_ptr<testing::TestEventListener> printer_;
};

}  // namespace
#endif

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
#ifdef _WIN32
  testing::TestEventListeners& listeners = testing::UnitTest::GetInstance()->listeners();
  if (!IsDebuggerPresent() && listeners.default_result_printer())
    listeners.Append(
        new TPartResultPrinter(listeners.Release(listeners.default_result_printer())));
#else
  testing::UnitTest::GetInstance()->listeners().Append(new TStandStillWatch);
#endif
  const int rc = RUN_ALL_TESTS();
  if (rc != 0) return rc;
  return testing::UnitTest::GetInstance()->skipped_test_count() > 0 ? 77 : 0;
}
