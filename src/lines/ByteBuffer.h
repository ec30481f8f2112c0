#pragma once
#include <memory>
#include <vector>

namespace lines {

// An allocator whose resize leaves new bytes as they are: buffers that are read into are not
// zeroed first (a search or a count per display step would otherwise clear up to a megabyte it
// is about to overwrite).
template <class T>
struct LeftAsIs : std::allocator<T> {
    template <class U>
    struct rebind {
        using other = LeftAsIs<U>;
    };
    LeftAsIs() = default;
    template <class U>
    LeftAsIs(const LeftAsIs<U>&) noexcept
    {
    }
    template <class U>
    void construct(U* p) noexcept
    {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... Args>
    void construct(U* p, Args&&... args)
    {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};

// Bytes read from a file, their room not cleared before the read.
using ByteBuffer = std::vector<char, LeftAsIs<char>>;

} // namespace lines
