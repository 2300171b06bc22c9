#pragma once
// How long a test waits for something that must happen. Far beyond what the slowest lane on a
// loaded machine takes, so only a hang reaches it; waits end as soon as their condition holds.
// ctest's per-test timeout (cmake/RovikTesting.cmake) lies above it, so a test that fails here
// still says which wait it was.

namespace WaitBound {

constexpr int kMs = 10 * 60 * 1000;

} // namespace WaitBound
