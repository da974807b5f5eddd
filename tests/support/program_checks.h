#pragma once
// Checks and runs the tests share: an expected execution error, a program body run through the
// runner, and a body that a stop signal interrupts.
#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <string>
#include <vector>

#include "runner/run.h"
#include "services/services.h"

namespace testing_support {

// Expects `call` to end the program with execution error `code` (exit status 1).
inline void expectError(int code, const std::function<void()>& call) {
  try {
    call();
    ADD_FAILURE() << "no execution error, expected " << code;
  } catch (const svc::ProgramEnded& ended) {
    EXPECT_EQ(ended.error, code);
    EXPECT_EQ(pc::exitStatus(ended), 1);
  }
}

// Runs `body` through the runner as a program named "test" started with `args`; returns the
// exit status.
inline int runBody(std::vector<std::string> args, const runner::ProgramBody& body) {
  std::vector<char*> argv{const_cast<char*>("test")};
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  return runner::runProgram(static_cast<int>(argv.size() - 1), argv.data(), {"test", "1", "a test"},
                            body);
}

// A program that has printed something when signal `number` arrives, then polls the keyboard
// for ever: only the host's reaction to the signal ends it.
inline runner::ProgramBody signalledBody(int number) {
  return [number](svc::Services& s) {
    s.startProgram();
    s.printText("running");
    std::raise(number);
    for (;;) s.readKey();
  };
}

}  // namespace testing_support
