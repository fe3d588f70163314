// The Win32 platform's tests: GoogleTest's own main, after the console's output is set to
// UTF-8 so that a failure's texts read as they are.
#include <gtest/gtest.h>
#include <windows.h>

int main(int argc, char* argv[])
{
    SetConsoleOutputCP(CP_UTF8);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
