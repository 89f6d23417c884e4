#pragma once
#include "support/TestDisplay.h"

#include <QApplication>
#include <QtTest>

// main() of a test that needs the real X server of run-tests.sh, taken before the application object
// exists. Without it the platform stays offscreen and the test skips its cases.
#define RESTOLO_X11_TEST_MAIN(TestClass)                \
    int main(int argc, char* argv[])                    \
    {                                                   \
        useTestDisplay();                               \
        QApplication application(argc, argv);           \
        QApplication::setQuitOnLastWindowClosed(false); \
        TestClass test;                                 \
        return QTest::qExec(&test, argc, argv);         \
    }
