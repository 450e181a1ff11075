#pragma once
// An engine with a video area of W x H filling a parent window of its own,
// and a recorder for the messages it posts: the fixture of tests that open
// inputs and show or play them. Base is ::testing::Test or a
// ::testing::TestWithParam<Case> for a table of cases.
#include "engine/media_engine.h"
#include "platform/x11_window.h"
#include "tests/support/notify_recorder.h"

#include <gtest/gtest.h>

template <class Base, int W, int H>
class EngineWithArea : public Base {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_parent.Valid());
        ASSERT_TRUE(m_engine.CreateVideoArea(m_parent, WindowRect{0, 0, W, H}, m_notify.Handle()));
    }
    CX11Parent m_parent{W, H};
    CNotifyRecorder m_notify;
    CMediaEngine m_engine;
};
