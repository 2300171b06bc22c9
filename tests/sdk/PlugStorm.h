#pragma once
// A plug storm: another thread pulls the given cameras out and plugs them in again, back to
// back, until the storm is stopped (at the latest after a fixed number of rounds). Only the
// simulated SDK's control interface, so that tests with and without Qt make the same storm.

#include <KstSim/KstSim.h>

#include <atomic>
#include <string>
#include <thread>
#include <utility>
#include <vector>

class PlugStorm
{
public:
    explicit PlugStorm(std::vector<std::string> cameraIds) : ids(std::move(cameraIds))
    {
        // The storm yields after each change, so that the camera system's other callers are not
        // starved of its lock.
        stormer = std::thread([this] {
            for (int round = 0; round < kMaxRounds && !done; ++round) {
                for (const bool plugged : {false, true}) {
                    for (const std::string& id : ids) {
                        plugged ? KstSim::Plug(id) : KstSim::Unplug(id);
                        std::this_thread::yield();
                    }
                }
            }
        });
    }
    ~PlugStorm() { stop(); }
    PlugStorm(const PlugStorm&) = delete;
    PlugStorm& operator=(const PlugStorm&) = delete;

    // Ends the storm after its current round; the cameras are plugged in again.
    void stop()
    {
        done = true;
        if (stormer.joinable())
            stormer.join();
    }

private:
    static constexpr int kMaxRounds = 1000000;
    const std::vector<std::string> ids;
    std::atomic<bool> done{false};
    std::thread stormer;
};
