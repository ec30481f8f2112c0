#pragma once
#include <QString>
#include <cstdint>

namespace textlist {

// How much of a big log some work has got through, as the user reads it: "4.1 of 9.8 GB",
// "3 of 12 MB" (in the unit of the whole).
QString sizeOfTotal(std::int64_t part, std::int64_t total);
// A count as the user reads it: 1204 -> "1,204".
QString grouped(std::int64_t n);

} // namespace textlist
