#include "game/Lists.hpp"

#include <gtest/gtest.h>
#include <utility>
#include <vector>

namespace {

struct Cell {
    int x;
    int y;
    bool operator==(Cell const&) const = default;
};

using Cells = SmallList<Cell, 3>;

std::vector<Cell> cellsUpTo(int count) {
    std::vector<Cell> cells;
    for (int i = 0; i < count; ++i)
        cells.push_back({i, -i});
    return cells;
}

} // namespace

// Up to its size in place, and beyond it on the heap: the elements read the same either way,
// and copies are equal to what they were copied from.
TEST(SmallList, HoldsItsElementsInPlaceAndBeyond) {
    for (int count : {0, 1, 3, 4, 9}) {
        SCOPED_TRACE(count);
        Cells list;
        for (Cell const& cell : cellsUpTo(count))
            list.push_back(cell);
        EXPECT_EQ(list.size(), static_cast<std::size_t>(count));
        EXPECT_EQ(list, cellsUpTo(count));
        Cells const copy = list;
        EXPECT_EQ(copy, list);
        EXPECT_EQ(std::vector<Cell>(copy.begin(), copy.end()), cellsUpTo(count));
        list.clear();
        EXPECT_TRUE(list.empty());
        list.push_back({7, 7});
        EXPECT_EQ(list, (std::vector<Cell>{{7, 7}}));
        EXPECT_EQ(copy, cellsUpTo(count));
    }
}

// Copies share their elements; changing one copy leaves every other as it was.
TEST(SharedList, AChangedCopyLeavesTheOthersAsTheyWere) {
    SharedList<Cell> const original(cellsUpTo(5));
    SharedList<Cell> edited = original;
    EXPECT_EQ(edited, original);
    edited[1].x = 40;
    edited.erase(edited.begin() + 3);
    EXPECT_EQ(original, cellsUpTo(5));
    EXPECT_EQ(edited, (std::vector<Cell>{{0, 0}, {40, -1}, {2, -2}, {4, -4}}));
    EXPECT_FALSE(edited == original);
    std::vector<Cell> const& asVector = original;
    EXPECT_EQ(asVector, cellsUpTo(5));
    EXPECT_TRUE(SharedList<Cell>().empty());
    EXPECT_EQ(SharedList<Cell>(), SharedList<Cell>(std::vector<Cell>{}));
}

// A reference into a list stays valid across writes through the list, whether its elements
// were shared before the first write or not.
TEST(SharedList, AReferenceOutlivesAWriteThroughTheList) {
    for (bool shared : {false, true}) {
        SCOPED_TRACE(shared ? "shared with a copy" : "held alone");
        SharedList<Cell> list(cellsUpTo(3));
        SharedList<Cell> const copy = shared ? list : SharedList<Cell>();
        Cell& first = list[0];
        list[1] = list[2];
        std::swap(list[1], list[2]);
        first = {7, 7};
        EXPECT_EQ(list, (std::vector<Cell>{{7, 7}, {2, -2}, {2, -2}}));
        list[0] = list[1];
        EXPECT_EQ(first, (Cell{2, -2}));
        if (shared) {
            EXPECT_EQ(copy, cellsUpTo(3));
        }
    }
}
