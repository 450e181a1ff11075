#pragma once
// Dialog tests: the Xvfb of display_main.h plus one QApplication on Qt's
// xcb platform, made after the server is up and gone before it stops, with
// the translation the test's locale asks for.
#include "app/app_translation.h"
#include "tests/support/display_main.h"

#include <QApplication>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

class CQtEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        // SDL adopts the dialog's X windows: Qt must be on X as well.
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        m_app = std::make_unique<QApplication>(m_argc, m_argv);
        // The language of the test's locale, as the program picks it.
        m_translation = std::make_unique<CAppTranslation>(QLocale::system());
    }
    void TearDown() override
    {
        m_translation.reset();
        m_app.reset();
    }

private:
    int m_argc = 1;
    char m_name[16] = "lumatrans-test";
    char* m_argv[2] = {m_name, nullptr};
    std::unique_ptr<QApplication> m_app;
    std::unique_ptr<CAppTranslation> m_translation;
};

// gtest takes ownership of the environment.
#define LUMATRANS_QT_DISPLAY_TEST_MAIN()                                                                        \
    int main(int argc, char** argv)                                                                             \
    {                                                                                                           \
        ::testing::AddGlobalTestEnvironment(new CQtEnvironment);                                                \
        return RunDisplayTests(argc, argv);                                                                     \
    }
