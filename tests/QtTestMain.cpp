// The main of every test program that needs Qt: an application object on the offscreen platform (CTest also
// sets QT_QPA_PLATFORM), then the GoogleTest run.
#include <QApplication>
#include <cstdlib>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
