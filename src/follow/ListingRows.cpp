/*
 * Presents a Listing to a row-based list: queries go straight to the listing, and its signals are
 * turned into calls on a single lines::RowsListener. A replacement of the part held arrives as
 * partAboutToReplace, rowsCleared and partReplaced, in the order Listing::replaceShown emits them.
 * Row sizes and copy plans are worked out here from the line spans and a snapshot of the lines.
 */
#include "ListingRows.h"

#include "lines/CopyPlan.h"
#include "lines/GoneMark.h"

namespace follow {

ListingRows::ListingRows(Listing* listing) : listing_(listing)
{
    // Makes a slot that calls one listener method without arguments. listener_ is read when the
    // signal comes, so a listener may be set after construction, and with none set the signal is
    // dropped.
    const auto tell = [this](auto call) {
        return [this, call] {
            if (listener_)
                (listener_->*call)();
        };
    };
    using L = lines::RowsListener;
    connect(listing, &Listing::cleared, this, tell(&L::rowsCleared));
    connect(listing, &Listing::appendFinished, this, tell(&L::rowsAppended));
    connect(listing, &Listing::partGrown, this, tell(&L::rowsGrown));
    connect(listing, &Listing::aboutToReplace, this, tell(&L::partAboutToReplace));
    connect(listing, &Listing::replaced, this, [this](Listing::Sight sight, std::int64_t shift) {
        if (listener_)
            listener_->partReplaced(static_cast<L::Sight>(sight), shift);
    });
    connect(listing, &Listing::indexingStarted, this, tell(&L::partStarted));
    // Polls come often, so a repaint is asked for only once the indexing has run long enough for
    // its progress to show.
    connect(listing, &Listing::indexingProgressed, this, [this] {
        if (listener_ && listing_->showsProgress())
            listener_->rowsRepaint();
    });
    connect(listing, &Listing::indexingFinished, this, tell(&L::rowsRepaint));
    connect(listing, &Listing::listingProgressed, this, tell(&L::rowsGrown));
    connect(listing, &Listing::clearDeferred, this, tell(&L::rowsRepaint));
    connect(listing, &Listing::goneFound, this, tell(&L::rowsRepaint));
}

// The replaced handler casts Sight by number, so values that drift apart must stop the build.
static_assert(static_cast<int>(Listing::Sight::Shifted) == static_cast<int>(lines::RowsListener::Sight::Shifted) &&
              static_cast<int>(Listing::Sight::Start) == static_cast<int>(lines::RowsListener::Sight::Start) &&
              static_cast<int>(Listing::Sight::End) == static_cast<int>(lines::RowsListener::Sight::End) &&
              static_cast<int>(Listing::Sight::Row) == static_cast<int>(lines::RowsListener::Sight::Row));

std::int64_t ListingRows::rowBytes(std::int64_t row)
{
    const std::optional<lines::LineSpan> s = listing_->span(row);
    return s ? s->stop - s->start : lines::goneLineMark().size();
}

// Sized from the offsets of the end rows alone, with no walk over the rows between. Spans 0-5 and
// 7-10 give 10 - 0 + 1 = 11: the break between them counts, and the last line gets one byte for
// its own.
std::int64_t ListingRows::bytesOfRows(std::int64_t first, std::int64_t last)
{
    if (first == last)
        return rowBytes(first) + 1;
    const std::optional<lines::LineSpan> from = listing_->span(first);
    const std::optional<lines::LineSpan> to = listing_->span(last);
    if (from && to)
        return to->stop - from->start + 1;
    // Gone lines at either end: the whole listing bounds what they can hold.
    return listing_->lines().end() - listing_->lines().first();
}

bool ListingRows::planRows(std::int64_t first, std::int64_t last, lines::CopyPlan& plan)
{
    if (!listing_->lines().file())
        return false; // nothing a worker could read (an empty listing)
    plan.add(plan.sourceFor(this, [this] { return listing_->lines().snapshot(); }), first, last);
    return true;
}

lines::ListingPart::Progress ListingRows::progress() const
{
    const Listing::Progress& p = listing_->progress();
    return {p.from, p.at, p.to};
}

} // namespace follow
