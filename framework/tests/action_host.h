// A host whose input comes as actions, run when the framework polls it or waits
// on it, as the presentation runs the user's clicks.
#pragma once
#include <deque>
#include <functional>
#include <utility>

#include "framework/wnd.h"

class ActionHost : public fw::HostLoop {
 public:
  ActionHost() : prev_(fw::SetHostLoop(this)) {}
  ~ActionHost() override { fw::SetHostLoop(prev_); }
  ActionHost(const ActionHost&) = delete;
  ActionHost& operator=(const ActionHost&) = delete;
  void Poll() override { Run(); }
  void Wait(long) override { Run(); }
  void Then(std::function<void()> action) { actions_.push_back(std::move(action)); }
  bool Idle() const { return actions_.empty(); }

 private:
  void Run() {
    while (!actions_.empty()) {
      std::function<void()> a = std::move(actions_.front());
      actions_.pop_front();
      a();
    }
  }
  fw::HostLoop* prev_;
  std::deque<std::function<void()>> actions_;
};
