// engine/core Sort: a stable in-place sort for the small, nearly sorted lists the
// frame loop orders every frame (draw batches, interface items). Unlike
// std::stable_sort it takes no buffer from the heap.
#pragma once
#include <utility>

namespace engine {

template <class It, class Less>
void InsertionSort(It first, It last, Less less) {
    if (first == last) return;
    for (It i = first + 1; i != last; ++i)
        for (It j = i; j != first && less(*j, *(j - 1)); --j) std::swap(*j, *(j - 1));
}

}  // namespace engine
