#include "MappedRange.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <mutex>
#include <sys/mman.h>
#include <unistd.h>

namespace platform {

namespace {

// The mappings being read, where the bus-error handler can find them without a lock.
struct Slot {
    std::atomic<bool> taken{false};
    std::atomic<std::uintptr_t> begin{0};
    std::atomic<std::uintptr_t> end{0};
    std::atomic<bool> faulted{false};
    std::atomic<std::uintptr_t> released{0}; // the pages before it were let go
};
constexpr int kSlots = 64;
Slot slots[kSlots];

std::uintptr_t pageSize = 4096;
struct sigaction previousHandler {};

// A read of a mapped page past the file's end raises SIGBUS. For our mappings the page is
// replaced by one of zeros and the read goes on; any other bus error goes where it went before.
void onBusError(int signal, siginfo_t* info, void* context)
{
    const auto at = reinterpret_cast<std::uintptr_t>(info->si_addr);
    for (Slot& s : slots) {
        if (at < s.begin.load(std::memory_order_acquire) || at >= s.end.load(std::memory_order_acquire))
            continue;
        const int saved = errno;
        void* page = reinterpret_cast<void*>(at & ~(pageSize - 1));
        const bool replaced =
            ::mmap(page, pageSize, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) != MAP_FAILED;
        errno = saved;
        if (replaced) {
            s.faulted.store(true, std::memory_order_release);
            return;
        }
        break;
    }
    if (previousHandler.sa_flags & SA_SIGINFO) {
        if (previousHandler.sa_sigaction) {
            previousHandler.sa_sigaction(signal, info, context);
            return;
        }
    } else if (previousHandler.sa_handler != SIG_DFL && previousHandler.sa_handler != SIG_IGN) {
        previousHandler.sa_handler(signal);
        return;
    }
    // The default action: returning makes the read fault again, now to end the program.
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    ::sigemptyset(&fallback.sa_mask);
    ::sigaction(SIGBUS, &fallback, nullptr);
}

bool installHandler()
{
    static const bool installed = [] {
        pageSize = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
        struct sigaction action {};
        action.sa_sigaction = onBusError;
        action.sa_flags = SA_SIGINFO | SA_RESTART;
        ::sigemptyset(&action.sa_mask);
        return ::sigaction(SIGBUS, &action, &previousHandler) == 0;
    }();
    return installed;
}

int takeSlot()
{
    for (int i = 0; i < kSlots; ++i) {
        bool expected = false;
        if (slots[i].taken.compare_exchange_strong(expected, true, std::memory_order_acq_rel))
            return i;
    }
    return -1;
}

} // namespace

std::unique_ptr<MappedRange> MappedRange::map(int fd, std::int64_t offset, std::size_t length)
{
    if (fd < 0 || offset < 0 || length == 0 || !installHandler())
        return nullptr;
    const int slot = takeSlot();
    if (slot < 0)
        return nullptr; // as many mappings as the handler knows are being read: copy instead
    const auto from = static_cast<std::int64_t>(static_cast<std::uintptr_t>(offset) & ~(pageSize - 1));
    const std::size_t baseLength = length + static_cast<std::size_t>(offset - from);
    void* base = ::mmap(nullptr, baseLength, PROT_READ, MAP_SHARED, fd, static_cast<off_t>(from));
    if (base == MAP_FAILED) {
        slots[slot].taken.store(false, std::memory_order_release);
        return nullptr;
    }
    Slot& s = slots[slot];
    s.faulted.store(false, std::memory_order_relaxed);
    s.released.store(0, std::memory_order_relaxed);
    s.begin.store(reinterpret_cast<std::uintptr_t>(base), std::memory_order_release);
    s.end.store(reinterpret_cast<std::uintptr_t>(base) + baseLength, std::memory_order_release);
    const char* bytes = static_cast<const char*>(base);
    return std::unique_ptr<MappedRange>(
        new MappedRange(bytes + (offset - from), offset, length, slot, bytes, baseLength));
}

MappedRange::MappedRange(const char* data, std::int64_t offset, std::size_t length, int slot, const char* base,
                         std::size_t baseLength)
    : data_(data), offset_(offset), length_(length), slot_(slot), base_(base), baseLength_(baseLength)
{
}

MappedRange::~MappedRange()
{
    Slot& s = slots[slot_];
    s.end.store(0, std::memory_order_release);
    s.begin.store(0, std::memory_order_release);
    ::munmap(const_cast<char*>(base_), baseLength_);
    s.taken.store(false, std::memory_order_release);
}

bool MappedRange::faulted() const
{
    return slots[slot_].faulted.load(std::memory_order_acquire);
}

void MappedRange::releaseBefore(const char* p)
{
    const auto at = reinterpret_cast<std::uintptr_t>(p);
    for (Slot& s : slots) {
        const std::uintptr_t begin = s.begin.load(std::memory_order_acquire);
        if (at < begin || at >= s.end.load(std::memory_order_acquire))
            continue;
        // p lies in a mapping that its reader holds: no other thread unmaps it meanwhile.
        const std::uintptr_t from = std::max(begin, s.released.load(std::memory_order_relaxed));
        const std::uintptr_t upTo = at & ~(pageSize - 1);
        if (upTo > from && ::madvise(reinterpret_cast<void*>(from), upTo - from, MADV_DONTNEED) == 0)
            s.released.store(upTo, std::memory_order_relaxed);
        return;
    }
}

} // namespace platform
