#pragma once
// An engine with a video area of W x H at (Margin, Margin) inside a parent
// window of its own, and a recorder for the messages it posts: the fixture
// of tests that open inputs and show, play or convert them. Base is
// ::testing::Test or a ::testing::TestWithParam<Case> for a table of cases.
#include "engine/media_engine.h"
#include "platform/x11_window.h"
#include "tests/support/notify_recorder.h"

#include <gtest/gtest.h>

#include <memory>

template <class Base, int W, int H, int Margin = 0>
class EngineWithArea : public Base {
protected:
    static constexpr int kAreaW = W;
    static constexpr int kAreaH = H;

    // The engine is made here, so that a fixture can take what it needs
    // before it exists (SetUp of its own, then this one).
    void SetUp() override
    {
        ASSERT_TRUE(m_parent.Valid());
        m_engine = std::make_unique<CMediaEngine>();
        if (AreaInSetUp()) {
            ASSERT_TRUE(MakeArea());
        }
    }
    void TearDown() override { m_engine.reset(); }
    // Whether SetUp makes the area; a fixture that tests without one (or
    // makes it later with MakeArea) says no.
    virtual bool AreaInSetUp() const { return true; }
    bool MakeArea() { return m_engine->CreateVideoArea(m_parent, WindowRect{Margin, Margin, W, H}, m_notify.Handle()); }

    CX11Parent m_parent{W + 2 * Margin, H + 2 * Margin};
    CNotifyRecorder m_notify;
    // Owned here so that a test can destroy the engine mid-run (reset).
    std::unique_ptr<CMediaEngine> m_engine;
};
