#pragma once

#include "Application.h"

#include <QTest>

// A test program's main: the forms layer's application, then the test class.
#define PLENVAR_TEST_MAIN(TestClass)                                                               \
    int main(int argc, char *argv[])                                                               \
    {                                                                                              \
        forms::Application application(argc, argv);                                                \
        TestClass test;                                                                            \
        return QTest::qExec(&test, argc, argv);                                                    \
    }
