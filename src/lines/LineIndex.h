#pragma once
#include "LineEnds.h"
#include "platform/Encoding.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace lines {

// Bytes of the file the index describes, read on demand (through a cache, from a fake in tests).
class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Reads up to n bytes at offset; fewer (or none) where the bytes cannot be had (they are no
    // longer the listed ones, or cannot be read now).
    virtual std::size_t read(std::int64_t offset, char* buffer, std::size_t n) = 0;
};

// Where one line's text lies: [start, stop), line end not included. A trailing CR of a line
// ended by LF is outside the span, and so is a final CR of the open last line, which may be
// the first half of a CR LF still being written.
struct LineSpan {
    std::int64_t start = 0;
    std::int64_t stop = 0;
};

// A compact index of the lines in the byte range [first, end) of a file. A line ends at LF
// (a CR before it belongs to the line end); the last line may be open, with no LF yet, and
// grows in place as bytes are appended. In UTF-16 text the LF and CR are 16-bit code units at
// even offsets: an append may end inside one, and a line never holds half of one.
//
// Only a checkpoint (line number, offset) every few lines is kept: a new one at the first line
// start that is kCheckpointLines lines or kCheckpointBytes bytes past the previous one. Finding
// a line therefore reads less than kCheckpointBytes plus that line, and a line longer than
// kCheckpointBytes is always followed by a checkpoint, so its end is known without reading it.
class LineIndex {
    struct Checkpoint {
        std::int64_t line;
        std::int64_t offset;
    };

public:
    static constexpr std::int64_t kCheckpointLines = 128;
    static constexpr std::int64_t kCheckpointBytes = 32 * 1024;

    explicit LineIndex(std::int64_t first = 0, platform::Encoding encoding = platform::Encoding::Ansi)
    {
        reset(first, encoding);
    }

    // Empties the index; it starts again at offset first, with the line ends of encoding.
    void reset(std::int64_t first, platform::Encoding encoding = platform::Encoding::Ansi);
    const LineEnds& ends() const { return ends_; }

    // Indexes size bytes that follow end().
    void append(const char* data, std::size_t size);
    // Indexes size NUL bytes (a hole of a sparse file) without reading them: they hold no LF.
    void appendZeros(std::int64_t size)
    {
        if (size > 0)
            lastByte_ = 0;
        end_ += size;
    }

    // Room for the checkpoints of `bytes` more bytes, projected from the last `scanned` bytes
    // indexed, which added `added` checkpoints: a big listing then grows its checkpoints once,
    // never holding a vector and its doubled copy at the same time.
    void expectMore(std::int64_t bytes, std::int64_t scanned, std::size_t added);
    std::size_t checkpointCount() const { return checkpoints_->size(); }

    std::int64_t first() const { return first_; }
    std::int64_t end() const { return end_; }
    std::int64_t lineCount() const { return lfCount_ + (end_ > lastLineStart_ ? 1 : 0); }
    bool lastLineOpen() const { return end_ > lastLineStart_; }
    std::int64_t lastLineStart() const { return lastLineStart_; }

    // The same index with only the checkpoints that lines [fromLine, lineCount()) need: what a
    // background search of those lines takes along, small when it searches appended lines.
    LineIndex tail(std::int64_t fromLine) const;
    // Where line n starts when a checkpoint holds it (none otherwise), and the offset of the
    // checkpoint that line n is found from.
    std::optional<std::int64_t> checkpointStart(std::int64_t n) const;
    std::int64_t checkpointBefore(std::int64_t n) const;
    // The first checkpoint whose line starts at or after offset (none past the last): a line
    // start of known number, where a search can be cut in two.
    struct LineStart {
        std::int64_t line;
        std::int64_t offset;
    };
    std::optional<LineStart> checkpointFrom(std::int64_t offset) const;
    // The checkpoint line n is found from, and the first one past line n (none past the last):
    // the stretch of whole lines around line n whose bounds are known without reading.
    LineStart checkpointOf(std::int64_t n) const;
    std::optional<LineStart> checkpointAfter(std::int64_t n) const;

    // How many lines start before offset, a line start of the index (first() or just after a
    // line end); none when offset is no line start or the bytes needed cannot be had. Reads
    // less than kCheckpointBytes plus one line.
    std::optional<std::int64_t> linesBefore(std::int64_t offset, ByteSource& source) const;

    // Span of line n (0 <= n < lineCount()); none when bytes needed to find it cannot be had.
    std::optional<LineSpan> line(std::int64_t n, ByteSource& source) const;

    // Bytes the index itself holds.
    std::size_t memoryBytes() const { return checkpoints_->capacity() * sizeof(Checkpoint) + sizeof *this; }

    // A listing carried on elsewhere (a worker) indexes into a continuation of this index, which
    // holds only its last checkpoint, and hands back what it added in pieces, each spliced in
    // here at this index's end: the index then stands exactly as if it had indexed the bytes
    // itself, however they were cut into pieces.
    struct Piece {
        std::vector<Checkpoint> checkpoints; // added since the piece before
        std::int64_t end = 0;
        std::int64_t lfCount = 0;
        std::int64_t lastLineStart = 0;
        char lastByte = 0;
    };
    LineIndex continuation() const;
    // What this continuation added after its first `sent` checkpoints; moves sent past them.
    Piece piece(std::size_t& sent) const;
    // Takes in a piece of a continuation made at this index's end; false (and nothing changed)
    // when it does not continue it.
    bool splice(const Piece& piece);

private:
    // Counts the line end whose last byte is at lfOffset, adding a checkpoint after it when one
    // is due.
    void lineEnd(std::int64_t lfOffset);
    void appendWide(const char* data, std::size_t size);
    // The same for each LF of a 64-byte chunk (a mask of them), and the loops that make the
    // masks; they return how many bytes they took, a multiple of 64.
    void addLineEnds(std::uint64_t mask, std::int64_t base);
    std::size_t scanChunksSse2(const char* data, std::size_t size);
    std::size_t scanChunksAvx2(const char* data, std::size_t size);
    // Offset of the start of line n, scanning forward from its checkpoint; -1 if the bytes
    // between cannot be had.
    std::int64_t lineStart(std::int64_t n, std::size_t checkpoint, ByteSource& source) const;

    LineEnds ends_;
    std::int64_t first_ = 0;
    std::int64_t end_ = 0;
    char lastByte_ = 0; // the last byte appended, half of a code unit when end_ is odd
    std::int64_t lfCount_ = 0;
    std::int64_t lastLineStart_ = 0;
    // Copies of the index share its checkpoints until one of them appends (a snapshot of the
    // whole list for a search costs no copy of them).
    std::shared_ptr<std::vector<Checkpoint>> checkpoints_;
    const std::vector<Checkpoint>& cps() const { return *checkpoints_; }
    std::vector<Checkpoint>& own();
};

} // namespace lines
