// Stand-in for libsystemd.so.0 in the journal sink tests: keeps every entry sent and answers
// with a result the test chooses. Built without sd_journal_sendv for the missing-symbol test.

#include <sys/uio.h>

#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

namespace {
std::mutex g_mutex;
std::vector<std::vector<std::string>> g_entries;
int g_result = 0;
}  // namespace

extern "C" {

#ifndef STUB_WITHOUT_SENDV
__attribute__((visibility("default"))) int sd_journal_sendv(const struct iovec* iov, int n)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    std::vector<std::string> fields;
    for (int i = 0; i < n; ++i)
        fields.emplace_back(static_cast<const char*>(iov[i].iov_base), iov[i].iov_len);
    g_entries.push_back(std::move(fields));
    return g_result;
}
#endif

__attribute__((visibility("default"))) void stub_journal_set_result(int result)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_result = result;
}

__attribute__((visibility("default"))) size_t stub_journal_entries()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_entries.size();
}

// Fields of one entry joined by '\n'.
__attribute__((visibility("default"))) const char* stub_journal_entry(size_t index)
{
    static thread_local std::string joined;
    std::lock_guard<std::mutex> lock(g_mutex);
    joined.clear();
    for (const auto& field : g_entries.at(index)) {
        if (!joined.empty())
            joined.push_back('\n');
        joined += field;
    }
    return joined.c_str();
}
}
