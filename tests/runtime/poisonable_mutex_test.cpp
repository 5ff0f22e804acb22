#include "runtime/poisonable_mutex.hpp"

#include <gtest/gtest.h>

#include <future>
#include <stdexcept>
#include <string>

namespace kovix::runtime {
namespace {

TEST(PoisonableMutex, GuardGivesTheValueAndReleasesOnScopeEnd) {
  PoisonableMutex<std::string> m("start");
  {
    auto g = m.lock();
    ASSERT_TRUE(g.ok());
    **g += "+1";
  }
  auto g = m.try_lock();
  ASSERT_TRUE(g.ok());
  EXPECT_EQ(**g, "start+1");
}

TEST(PoisonableMutex, TryLockReportsABusyMutex) {
  PoisonableMutex<int> m(0);
  auto held = m.lock();
  ASSERT_TRUE(held.ok());
  auto other = std::async(std::launch::async, [&] {
    auto g = m.try_lock();
    return g.ok() ? std::string("ok") : g.error() == LockError::kWouldBlock ? "busy" : "poisoned";
  });
  EXPECT_EQ(other.get(), "busy");
}

TEST(PoisonableMutex, AnExceptionEscapingWhileHeldPoisonsIt) {
  PoisonableMutex<int> m(1);
  try {
    auto g = m.lock();
    **g = 2;
    throw std::runtime_error("half-way");
  } catch (const std::runtime_error&) {
  }
  EXPECT_TRUE(m.is_poisoned());
  auto again = m.lock();
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error(), LockError::kPoisoned);
  auto tried = m.try_lock();
  ASSERT_FALSE(tried.ok());
  EXPECT_EQ(tried.error(), LockError::kPoisoned);
}

TEST(PoisonableMutex, AnExceptionCaughtInsideTheHoldDoesNotPoison) {
  PoisonableMutex<int> m(1);
  {
    auto g = m.lock();
    try {
      throw std::runtime_error("handled");
    } catch (const std::runtime_error&) {
    }
  }
  // Taking the lock while an unrelated exception unwinds does not poison either.
  try {
    struct Probe {
      PoisonableMutex<int>& m;
      ~Probe() { auto g = m.lock(); }
    } probe{m};
    throw std::runtime_error("unrelated");
  } catch (const std::runtime_error&) {
  }
  EXPECT_FALSE(m.is_poisoned());
}

}  // namespace
}  // namespace kovix::runtime
