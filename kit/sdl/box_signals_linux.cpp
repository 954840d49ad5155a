// A message box must not keep the program from ending. SDL shows its box from a process of
// its own and waits for it; SDL's handler for SIGTERM and SIGINT only notes the signal for
// the game's next look at its events, which comes after the OK, so `timeout` or the end of
// a session waited for the player; and a signal that ended the program at once left the box
// on the screen. While a box is up these signals, and SIGHUP, close it at once instead, and
// are raised again once the box has returned, to take their usual course: SDL's handler,
// which ends the game as a closed window does, or the program's end.
#include "internal.h"

#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <new>

namespace kit::sdl {

namespace {

constexpr std::array<int, 3> endingSignals = {SIGTERM, SIGINT, SIGHUP};

// Shared with the processes forked while the box is up, so that a box's process and a
// signal that comes as it starts always meet: the process writes its number and then looks
// for a signal, the handler writes the signal and then looks for the process, so at least
// one of them sees the other.
struct BoxState {
    std::atomic<pid_t> boxProcess;
    std::atomic<int> signalCaught; // 0 for none
};
static_assert(std::atomic<pid_t>::is_always_lock_free && std::atomic<int>::is_always_lock_free,
              "the handler and the forked process need atomics without locks");

BoxState* shared = nullptr;
// The thread showing the box; forks of other threads are no box's.
pthread_t boxThread;
bool boxUp = false;
std::array<struct sigaction, endingSignals.size()> before{};
std::array<bool, endingSignals.size()> caught{};

void closeBox(int signal) {
    // The box's own process, signalled with the rest of the program, only ends; the signal
    // is the program's to take when it comes to the program too.
    if (shared->boxProcess.load() == getpid()) {
        _exit(1);
    }
    int none = 0;
    shared->signalCaught.compare_exchange_strong(none, signal);
    const pid_t box = shared->boxProcess.load();
    if (box > 0) {
        kill(box, SIGKILL);
    }
}

// In the child of every fork: a box's process that starts after the signal ends at once.
void forked() {
    if (!boxUp || !pthread_equal(pthread_self(), boxThread)) {
        return;
    }
    shared->boxProcess.store(getpid());
    if (shared->signalCaught.load() != 0) {
        _exit(1);
    }
}

} // namespace

BoxSignals::BoxSignals() {
    if (shared == nullptr) {
        void* page = mmap(nullptr, sizeof(BoxState), PROT_READ | PROT_WRITE,
                          MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        if (page == MAP_FAILED) {
            return; // the box is shown as it always was
        }
        shared = new (page) BoxState{};
        pthread_atfork(nullptr, nullptr, forked);
    }
    shared->boxProcess.store(0);
    shared->signalCaught.store(0);
    boxThread = pthread_self();
    boxUp = true;
    struct sigaction closing {};
    closing.sa_handler = closeBox;
    closing.sa_flags = SA_RESTART;
    sigemptyset(&closing.sa_mask);
    for (std::size_t i = 0; i < endingSignals.size(); ++i) {
        // A signal the program was started to ignore (nohup) stays ignored.
        caught[i] = sigaction(endingSignals[i], nullptr, &before[i]) == 0 &&
                    before[i].sa_handler != SIG_IGN &&
                    sigaction(endingSignals[i], &closing, nullptr) == 0;
    }
}

BoxSignals::~BoxSignals() {
    if (!boxUp) {
        return;
    }
    for (std::size_t i = 0; i < endingSignals.size(); ++i) {
        if (caught[i]) {
            sigaction(endingSignals[i], &before[i], nullptr);
        }
    }
    boxUp = false;
    if (const int signal = shared->signalCaught.exchange(0); signal != 0) {
        raise(signal);
    }
}

} // namespace kit::sdl
