// The main of every test executable: GoogleTest's, with a fault report that names the test a
// trap, an assertion or a crash stopped.
#include "hostkit/FaultReport.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {
void Append(char* text, std::size_t size, const char* part) {
    const std::size_t length = std::strlen(text);
    if (length + 1 < size)
        std::strncat(text, part, size - length - 1);
}

void DescribeTest(char* text, std::size_t size) {
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    if (test == nullptr) {
        Append(text, size, "no test (before the first or after the last: start or exit)");
        return;
    }
    Append(text, size, "test ");
    Append(text, size, test->test_suite_name());
    Append(text, size, ".");
    Append(text, size, test->name());
}
} // namespace

int main(int argc, char** argv) {
    const FaultReport report(&DescribeTest);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
