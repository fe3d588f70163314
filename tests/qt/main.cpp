// The Qt tests run GoogleTest inside a QApplication, so that event loops, timers,
// serial ports and widgets work as in the program. Offscreen unless told otherwise, also
// when CTest lists the tests at build time without its ENVIRONMENT property.
#include <gtest/gtest.h>

#include <QApplication>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
