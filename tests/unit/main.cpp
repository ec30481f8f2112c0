#include <QApplication>
#include <gtest/gtest.h>

// The display step lists into the view, a widget: the tests need an application (offscreen).
int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
