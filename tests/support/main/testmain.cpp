// The main of every unit test program. A failed case fails the program; a program whose cases
// all passed but some could not be made on this machine (GTEST_SKIP) ends with 77, which ctest
// counts as skipped, so a count of passes never hides a case that did not run. A failure always
// wins over a skip.
#include <gtest/gtest.h>

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  const int rc = RUN_ALL_TESTS();
  if (rc != 0) return rc;
  return testing::UnitTest::GetInstance()->skipped_test_count() > 0 ? 77 : 0;
}
