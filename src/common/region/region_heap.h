/*
 * The process heap as the region allocator sees it: where its regions and its
 * allocator objects come from and where they go back. In production this is
 * malloc and free. Tests install a table of their own to make the heap run
 * dry or to count what is taken; nothing else may call the setter.
 */
#pragma once

#include <cstddef>

namespace zr_alloc {

struct region_heap_ops {
    void* (*take)(size_t size); /* nullptr when the heap has nothing left */
    void (*give_back)(void* block);
};

// The table in use.
const region_heap_ops& region_heap();

// Test-only: installs `ops` (nullptr: malloc and free again) and returns the
// table it replaces. Call it while no allocator is growing or shrinking on
// another thread; blocks taken under one table are given back under whatever
// table is installed then, so every table must hand blocks to malloc's heap.
const region_heap_ops* region_heap_set_for_testing(const region_heap_ops* ops);

}  // namespace zr_alloc
