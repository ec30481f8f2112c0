#pragma once
#include <cstddef>
#include <cstring>
#include <memory>

namespace lines {

// Bytes read from a file, their room not cleared before the read: a resize that grows leaves
// the new bytes as they are (a search or a count per display step would otherwise clear up to a
// megabyte it is about to overwrite). Not a vector with an allocator that skips the clearing:
// in an unoptimised build that still constructs and destroys each byte by a call, a megabyte
// buffer costing about 150 ms under the sanitizers.
class ByteBuffer {
public:
    ByteBuffer() = default;
    explicit ByteBuffer(std::size_t size) { resize(size); }
    ByteBuffer(const ByteBuffer& other) : ByteBuffer(other.size_) { copyFrom(other); }
    ByteBuffer& operator=(const ByteBuffer& other)
    {
        if (this != &other) {
            resize(other.size_);
            copyFrom(other);
        }
        return *this;
    }
    ByteBuffer(ByteBuffer&& other) noexcept
        : bytes_(std::move(other.bytes_)), size_(other.size_), capacity_(other.capacity_)
    {
        other.size_ = other.capacity_ = 0;
    }
    ByteBuffer& operator=(ByteBuffer&& other) noexcept
    {
        bytes_ = std::move(other.bytes_);
        size_ = other.size_;
        capacity_ = other.capacity_;
        other.size_ = other.capacity_ = 0;
        return *this;
    }

    // Keeps the first bytes, as a vector does; grown bytes are left as they are.
    void resize(std::size_t size)
    {
        if (size > capacity_) {
            std::unique_ptr<char[]> grown(new char[size]);
            if (size_ > 0)
                std::memcpy(grown.get(), bytes_.get(), size_);
            bytes_ = std::move(grown);
            capacity_ = size;
        }
        size_ = size;
    }
    void clear() { size_ = 0; }
    char* data() { return bytes_.get(); }
    const char* data() const { return bytes_.get(); }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }

private:
    void copyFrom(const ByteBuffer& other)
    {
        if (size_ > 0)
            std::memcpy(bytes_.get(), other.bytes_.get(), size_);
    }

    std::unique_ptr<char[]> bytes_;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

} // namespace lines
