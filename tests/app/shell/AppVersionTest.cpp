/*
 * Checks that the tests run under a QApplication and that the application's version is not empty.
 */
#include "app/shell/AppVersion.h"

#include <QApplication>
#include <gtest/gtest.h>

#include <gtest/gtest.h>

#include <gtest/gtest.h>

TEST(AppProgram, RunsWithAWidgetsApplication)
{
    EXPECT_NE(qobject_cast<QApplication*>(QCoreApplication::instance()), nullptr);
    EXPECT_FALSE(zaltroApplicationVersion().isEmpty());
}
