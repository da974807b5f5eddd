// The bound on the bytes a terminal has not shown yet: frames held while too many are
// unanswered, a key's screen let through, terminals that never answer left alone.
#include <gtest/gtest.h>

#include <string>

#include "platform/terminal/flow_control.h"

namespace {

using platform::terminal::FlowControl;

constexpr std::size_t kQueryBytes = std::char_traits<char>::length(FlowControl::kQuery);

// A frame of `bytes` as the host sends one: only when allowed, its question after it.
bool frame(FlowControl& flow, std::size_t bytes, double now) {
  if (!flow.mayPaint(now)) return false;
  flow.sent(bytes);
  if (flow.wantsQuery()) {
    flow.sent(kQueryBytes);
    flow.asked(now);
  }
  return true;
}

// Frames of `bytes` every 1/60 s from `start` until one is held; how many went out.
int framesUntilHeld(FlowControl& flow, std::size_t bytes, double start) {
  int frames = 0;
  while (frame(flow, bytes, start + frames / 60.0))
    if (++frames > 10000) break;
  return frames;
}

TEST(FlowControl, FramesWaitWhileMoreThanTheBudgetIsUnanswered) {
  FlowControl flow;
  const int sent = framesUntilHeld(flow, 500, 0);
  // The frame that crossed the budget went out whole; the next one waits.
  EXPECT_EQ(sent, static_cast<int>(FlowControl::kBudget / (500 + kQueryBytes)) + 1);
  EXPECT_GT(flow.unanswered(), FlowControl::kBudget);
  EXPECT_FALSE(flow.mayPaint(1.0)) << "held well before the probe would give up";
  // Each answer covers the bytes up to its question, the oldest first.
  std::size_t before = flow.unanswered();
  while (!flow.mayPaint(1.0)) {
    flow.answered(1.0);
    ASSERT_LT(flow.unanswered(), before);
    before = flow.unanswered();
  }
  EXPECT_LE(flow.unanswered(), FlowControl::kBudget);
  // Long after, still held back by the bytes, not by the clock.
  EXPECT_GT(framesUntilHeld(flow, 500, 100), 0);
  EXPECT_FALSE(flow.mayPaint(1000));
}

TEST(FlowControl, AQuestionFollowsTheFirstFrameThenEveryQuarterBudget) {
  FlowControl flow;
  EXPECT_TRUE(flow.wantsQuery()) << "the first frame is asked about at once";
  frame(flow, 100, 0);
  EXPECT_FALSE(flow.wantsQuery());
  flow.sent(FlowControl::kBudget / 4 - 1);
  EXPECT_FALSE(flow.wantsQuery());
  flow.sent(1);
  EXPECT_TRUE(flow.wantsQuery());
}

TEST(FlowControl, AKeysScreenGoesOutAtOnce) {
  FlowControl flow;
  framesUntilHeld(flow, 500, 0);
  ASSERT_FALSE(flow.mayPaint(0.5));
  flow.keyArrived();
  // One budget more goes out without an answer, then frames wait again.
  const std::size_t before = flow.unanswered();
  framesUntilHeld(flow, 500, 0.5);
  EXPECT_GE(flow.unanswered() - before, FlowControl::kBudget);
  EXPECT_LT(flow.unanswered() - before, FlowControl::kBudget + 500 + 2 * kQueryBytes);
}

TEST(FlowControl, ATerminalThatNeverAnswersIsNotHeldBack) {
  FlowControl flow;
  framesUntilHeld(flow, 500, 0);
  EXPECT_FALSE(flow.mayPaint(FlowControl::kProbeTimeout - 0.01));
  EXPECT_TRUE(flow.mayPaint(FlowControl::kProbeTimeout));
  for (int i = 0; i < 1000; ++i) ASSERT_TRUE(frame(flow, 500, FlowControl::kProbeTimeout + i));
  EXPECT_FALSE(flow.wantsQuery()) << "not asked again";
  EXPECT_EQ(flow.waiting(5000), 0) << "a silent terminal is never stalled";
  // Late answers (to the questions asked before) start the holding back and asking anew.
  flow.answered(2000);
  EXPECT_FALSE(flow.mayPaint(2000)) << "more questions are open";
  for (int i = 0; i < 10 && !flow.mayPaint(2000); ++i) flow.answered(2000);
  EXPECT_GT(framesUntilHeld(flow, 500, 2000), 0);
  EXPECT_FALSE(flow.mayPaint(2001));
}

TEST(FlowControl, AnswersNobodyAskedForCoverNothing) {
  FlowControl flow;
  flow.answered(0);  // typed before anything was asked
  framesUntilHeld(flow, 500, 0);
  const std::size_t unanswered = flow.unanswered();
  for (int i = 0; i < 100; ++i) flow.answered(1);
  EXPECT_LT(flow.unanswered(), unanswered);
  // Without a question open, a frame goes out (its question after it): nothing can wedge.
  flow.sent(3 * FlowControl::kBudget);
  EXPECT_TRUE(flow.mayPaint(1));
}

TEST(FlowControl, WaitingCountsFromTheOldestOpenQuestion) {
  FlowControl flow;
  frame(flow, 100, 0);
  flow.answered(0.1);  // an answering terminal
  EXPECT_EQ(flow.waiting(0.1), 0);
  flow.sent(FlowControl::kBudget / 4);
  frame(flow, 100, 10);
  frame(flow, FlowControl::kBudget, 20);
  EXPECT_DOUBLE_EQ(flow.waiting(70), 60);
  flow.answered(71);
  EXPECT_DOUBLE_EQ(flow.waiting(71), 51);
  flow.answered(72);
  EXPECT_EQ(flow.waiting(72), 0);
}

}  // namespace
