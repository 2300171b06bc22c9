#pragma once
// Notes between processes (device resets, open and close), as lines in the state folder.
//
// The lines go into numbered segments "events.<n>"; a writer starts the next segment once the
// newest one holds kSegmentLimit bytes and deletes the old segments that no running reader
// holds. A reader keeps a shared flock on the segment it reads, so a segment is deleted only
// after every running program has read it to the end. All writers and the deletion take
// "events.lock"; a line is one write, so lines never interleave.

#include <cstdint>
#include <string>

namespace kstsim {

class EventBus {
public:
    static constexpr long long kSegmentLimit = 64 * 1024;

    EventBus() = default;
    ~EventBus() { close(); }
    EventBus(const EventBus&) = delete;
    EventBus& operator=(const EventBus&) = delete;

    // Joins the bus of a state folder at its end: what was written before is not read.
    void open(const std::string& stateDir);
    void close();
    // Appends one line (without its newline).
    void post(const std::string& line);
    // The whole lines written since the last call, oldest first, each ended by a newline.
    std::string take();

private:
    std::string segmentPath(uint64_t n) const;
    uint64_t newestSegment() const;
    // Opens segment n with a shared lock; false when it does not exist.
    bool follow(uint64_t n);
    void readToEnd(std::string& out);
    void prune(uint64_t newest) const;

    std::string m_dir;
    int m_fd = -1;
    uint64_t m_segment = 0;
    long long m_offset = 0;
    std::string m_partial;  // a line whose end has not been read yet
};

}  // namespace kstsim
