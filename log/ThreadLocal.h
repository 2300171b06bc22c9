#pragma once
// A per-thread object that stays usable while its thread is being torn down. At process exit
// the main thread's thread-local objects are destroyed before the static destructors run, and
// a static destructor may still send a record; a plain thread_local would then be used after
// its destruction. Here a use after the teardown gets a fresh object, left to the process's end.

namespace Log {
namespace internal {

template <typename T, typename Tag = T>
class ThreadLocal {
public:
    static T& get()
    {
        if (!t_object) {
            t_object = new T();
            if (!t_reaped)
                registerReaper();
        }
        return *t_object;
    }

private:
    struct Reaper {
        ~Reaper()
        {
            delete t_object;
            t_object = nullptr;
            t_reaped = true;
        }
    };
    static void registerReaper() { static thread_local Reaper reaper; }

    // Trivially destructible, so still readable after the thread's destructors have run.
    static inline thread_local T* t_object = nullptr;
    static inline thread_local bool t_reaped = false;
};

}  // namespace internal
}  // namespace Log
